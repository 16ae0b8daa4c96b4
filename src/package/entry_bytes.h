#pragma once
// The bytes of a package entry as they are read: a vector whose growth leaves new bytes as they
// are (the read fills them at once, so zeroing them first would only touch the memory twice),
// and whose big buffers are mapped on their own and offered huge pages, which the system then
// fills with far fewer faults.
#if !defined(_WIN32)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace ambiora {

template <typename T>
struct EntryAllocator {
  using value_type = T;
  // From this size on, a buffer is a mapping of its own in whole huge pages.
  static constexpr size_t kMappedFrom = size_t(4) << 20;
  static constexpr size_t kHugePage = size_t(2) << 20;

  EntryAllocator() = default;
  template <typename U>
  EntryAllocator(const EntryAllocator<U>&) {}

  static size_t mapped_size(size_t bytes) {
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
  }

  // Whether a buffer of this many elements is a mapping of its own.
  static bool mapped(size_t n) {
#if defined(_WIN32)
    (void)n;
    return false;
#else
    return n * sizeof(T) >= kMappedFrom;
#endif
  }

  T* allocate(size_t n) {
    if (n > size_t(-1) / sizeof(T)) throw std::bad_alloc();
    const size_t bytes = n * sizeof(T);
    if (!mapped(n)) return static_cast<T*>(::operator new(bytes));
#if !defined(_WIN32)
    // A huge page must start on a huge-page boundary: map one page more than needed and give
    // back the unaligned head and the tail, so that the whole buffer can be huge pages.
    const size_t size = mapped_size(bytes);
    void* mapping = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapping);
    const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) ::munmap(mapping, aligned - start);
    if (const size_t tail = kHugePage - (aligned - start); tail > 0) {
      ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    }
    void* p = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    ::madvise(p, size, MADV_HUGEPAGE);
#endif
    return static_cast<T*>(p);
#endif
  }
  void deallocate(T* p, size_t n) {
    if (!mapped(n)) {
      ::operator delete(p);
      return;
    }
#if !defined(_WIN32)
    ::munmap(p, mapped_size(n * sizeof(T)));
#endif
  }
  // New elements are left unset; explicit values are set as usual.
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <typename U>
  bool operator==(const EntryAllocator<U>&) const {
    return true;
  }
};

using EntryBytes = std::vector<uint8_t, EntryAllocator<uint8_t>>;

// Gives the memory of the bytes before up_to back to the system, in whole huge pages, when the
// bytes are a mapping of their own: what was read through need not stay while the rest is (a
// long definition file, line by line). The bytes there read as zero afterwards.
inline void release_read_part(EntryBytes& bytes, size_t up_to) {
#if !defined(_WIN32)
  if (!EntryAllocator<uint8_t>::mapped(bytes.capacity())) return;
  up_to = std::min(up_to, bytes.size()) / EntryAllocator<uint8_t>::kHugePage *
          EntryAllocator<uint8_t>::kHugePage;
  if (up_to > 0) ::madvise(bytes.data(), up_to, MADV_DONTNEED);
#else
  (void)bytes;
  (void)up_to;
#endif
}

}  // namespace ambiora
