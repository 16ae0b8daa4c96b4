#pragma once
// Records by the time they are next due, as a calendar: what falls due in the current block of
// 1,024 ms sits in one bucket per millisecond, what falls due in the 1,024 blocks after it in one
// bucket per block, and only what lies further ahead (over 17 minutes) in a heap. Taking what is
// due and queueing a record again cost the same whatever the number of records; a record moves
// from its block's bucket to its millisecond's bucket once, when its block begins.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace ambiora {

class DueQueue {
 public:
  static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
  // Whether the queue must be built for a list of this many records: it was invalidated, or the
  // list has another length than when it was built.
  bool stale(size_t records) const { return !built_ || records_ != records; }
  // Forgets every record; the next use builds the queue again.
  void invalidate();
  void mark_built(size_t records) {
    built_ = true;
    records_ = records;
  }
  void push(int64_t due, uint32_t position);
  // Takes out the positions due by now, in list order. The answer stays until the next call.
  const std::vector<uint32_t>& take_due(int64_t now);
  // When the next record is due (kNever when there is none).
  int64_t next_due() const;
  // The positions due in the first millisecond after the last look (the next frame's), so that
  // their records can be fetched into the cache before they are needed.
  std::span<const uint32_t> coming() const;

 private:
  static constexpr int kBlockBits = 10;
  static constexpr int64_t kSlots = int64_t(1) << kBlockBits;  // buckets per wheel
  static constexpr int64_t kSlotMask = kSlots - 1;
  struct Entry {
    int64_t due;
    uint32_t position;
  };
  // Which buckets of a wheel hold records.
  class Occupied {
   public:
    void set(int64_t slot) { words_[slot >> 6] |= uint64_t(1) << (slot & 63); }
    void clear(int64_t slot) { words_[slot >> 6] &= ~(uint64_t(1) << (slot & 63)); }
    // The first occupied slot at or after from, up to last (kSlots when there is none).
    int64_t first(int64_t from, int64_t last) const;

   private:
    std::array<uint64_t, kSlots / 64> words_{};
  };

  void place(const Entry& entry);
  void take_block_up_to(int64_t last);
  void turn_block(int64_t now);

  bool started_ = false;  // the first look fixed the cursor
  int64_t cursor_ = 0;    // the first millisecond not yet taken
  int64_t block_ = 0;     // cursor_'s block: the one the millisecond buckets hold
  // Records queued due before the cursor (or before the first look), taken with the next look.
  std::vector<Entry> waiting_;
  int64_t waiting_min_ = kNever;
  std::vector<std::vector<uint32_t>> near_;  // by millisecond of the current block
  std::vector<std::vector<Entry>> far_;      // by block, the 1,024 blocks after the current one
  std::vector<int64_t> far_min_;             // the earliest due of each block bucket
  Occupied near_used_, far_used_;
  size_t far_count_ = 0;
  std::vector<Entry> later_;  // a heap, earliest first: everything further ahead
  std::vector<uint32_t> due_;
  bool built_ = false;
  size_t records_ = 0;
};

}  // namespace ambiora
