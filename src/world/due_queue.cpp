#include "world/due_queue.h"

#include <algorithm>
#include <bit>

namespace ambiora {

namespace {

// The heap's order: the earliest due on top.
constexpr auto later_first = [](const auto& a, const auto& b) { return a.due > b.due; };

}  // namespace

int64_t DueQueue::Occupied::first(int64_t from, int64_t last) const {
  for (int64_t word = from >> 6; word <= last >> 6; ++word) {
    uint64_t bits = words_[word];
    if (word == from >> 6) bits &= ~uint64_t(0) << (from & 63);
    if (bits == 0) continue;
    const int64_t slot = (word << 6) + std::countr_zero(bits);
    return slot <= last ? slot : kSlots;
  }
  return kSlots;
}

void DueQueue::invalidate() {
  // The buckets keep their memory for the next build.
  for (int64_t slot = near_used_.first(0, kSlotMask); slot < kSlots;
       slot = near_used_.first(slot + 1, kSlotMask)) {
    near_[slot].clear();
    near_used_.clear(slot);
  }
  for (int64_t slot = far_used_.first(0, kSlotMask); slot < kSlots;
       slot = far_used_.first(slot + 1, kSlotMask)) {
    far_[slot].clear();
    far_used_.clear(slot);
  }
  far_count_ = 0;
  waiting_.clear();
  waiting_min_ = kNever;
  later_.clear();
  started_ = false;
  built_ = false;
}

void DueQueue::push(int64_t due, uint32_t position) {
  if (!started_ || due < cursor_) {
    waiting_.push_back({due, position});
    waiting_min_ = std::min(waiting_min_, due);
    return;
  }
  place({due, position});
}

// Puts a record due at or after the cursor into its bucket.
void DueQueue::place(const Entry& entry) {
  const int64_t block = entry.due >> kBlockBits;
  if (block == block_) {
    const int64_t slot = entry.due & kSlotMask;
    near_[slot].push_back(entry.position);
    near_used_.set(slot);
  } else if (block - block_ <= kSlots) {
    const int64_t slot = block & kSlotMask;
    std::vector<Entry>& bucket = far_[slot];
    far_min_[slot] = bucket.empty() ? entry.due : std::min(far_min_[slot], entry.due);
    bucket.push_back(entry);
    far_used_.set(slot);
    ++far_count_;
  } else {
    later_.push_back(entry);
    std::push_heap(later_.begin(), later_.end(), later_first);
  }
}

// Takes the millisecond buckets from the cursor to last, within the current block.
void DueQueue::take_block_up_to(int64_t last) {
  const int64_t to = last & kSlotMask;
  for (int64_t slot = near_used_.first(cursor_ & kSlotMask, to); slot < kSlots;
       slot = near_used_.first(slot + 1, to)) {
    due_.insert(due_.end(), near_[slot].begin(), near_[slot].end());
    near_[slot].clear();
    near_used_.clear(slot);
  }
}

// Moves on to the next block that can hold anything up to now (the millisecond buckets are
// empty): its records go to their millisecond buckets, and the blocks now within reach of the
// block buckets come out of the heap.
void DueQueue::turn_block(int64_t now) {
  int64_t next = block_ + 1;
  if (far_count_ == 0) {
    // Nothing in the next 1,024 blocks: go straight to the block of now or of the heap's first.
    int64_t target = now >> kBlockBits;
    if (!later_.empty()) target = std::min(target, later_.front().due >> kBlockBits);
    next = std::max(next, target);
  }
  block_ = next;
  cursor_ = block_ << kBlockBits;
  const int64_t slot = block_ & kSlotMask;
  std::vector<Entry>& bucket = far_[slot];
  if (!bucket.empty()) {  // the records of block_
    for (const Entry& entry : bucket) {
      near_[entry.due & kSlotMask].push_back(entry.position);
      near_used_.set(entry.due & kSlotMask);
    }
    far_count_ -= bucket.size();
    bucket.clear();
    far_used_.clear(slot);
  }
  while (!later_.empty() && (later_.front().due >> kBlockBits) - block_ <= kSlots) {
    std::pop_heap(later_.begin(), later_.end(), later_first);
    const Entry entry = later_.back();
    later_.pop_back();
    place(entry);
  }
}

const std::vector<uint32_t>& DueQueue::take_due(int64_t now) {
  due_.clear();
  if (!started_) {
    if (near_.empty()) {
      near_.resize(kSlots);
      far_.resize(kSlots);
      far_min_.resize(kSlots);
    }
    started_ = true;
    cursor_ = now == kNever ? now : now + 1;
    block_ = cursor_ >> kBlockBits;
  }
  while (cursor_ <= now) {
    const int64_t block_last = (block_ << kBlockBits) + kSlotMask;
    const int64_t last = std::min(now, block_last);
    take_block_up_to(last);
    if (last < block_last) {
      cursor_ = last + 1;
      break;
    }
    if (block_last == kNever) {  // the end of time: nothing comes after it
      cursor_ = kNever;
      break;
    }
    turn_block(now);
  }
  if (!waiting_.empty()) {
    // What waited is due now, or finds its bucket now that the cursor is set, or (the clock went
    // back) waits on.
    size_t kept = 0;
    waiting_min_ = kNever;
    for (const Entry& entry : waiting_) {
      if (entry.due <= now) {
        due_.push_back(entry.position);
      } else if (entry.due >= cursor_) {
        place(entry);
      } else {
        waiting_[kept++] = entry;
        waiting_min_ = std::min(waiting_min_, entry.due);
      }
    }
    waiting_.resize(kept);
  }
  std::sort(due_.begin(), due_.end());
  return due_;
}

int64_t DueQueue::next_due() const {
  // What waits is due before the cursor, so before anything in a bucket.
  if (!waiting_.empty()) return waiting_min_;
  if (!started_) return kNever;
  const int64_t near = near_used_.first(cursor_ & kSlotMask, kSlotMask);
  if (near < kSlots) return (block_ << kBlockBits) + near;
  if (far_count_ > 0) {
    // The block buckets in time order: from the block after the current one round the wheel.
    const int64_t from = (block_ + 1) & kSlotMask;
    int64_t slot = far_used_.first(from, kSlotMask);
    if (slot == kSlots) slot = far_used_.first(0, kSlotMask);
    return far_min_[slot];
  }
  return later_.empty() ? kNever : later_.front().due;
}

std::span<const uint32_t> DueQueue::coming() const {
  if (!started_ || cursor_ >> kBlockBits != block_) return {};
  return near_[cursor_ & kSlotMask];
}

}  // namespace ambiora
