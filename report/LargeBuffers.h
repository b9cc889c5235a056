#pragma once

#include <cstddef>
#include <new>

namespace quorvex::report {

// Asks the system to back a large buffer that is about to be filled with huge pages (2 MiB
// on Linux): a year's records touch some 60 MB, and taking them 4 KiB at a time cost as much
// as the reading of the file. Only advice: nothing happens where the system has no such pages
// or does not take advice, and nothing is wrong if it ignores it.
void AdviseHugePages(void* buffer, std::size_t bytes);

// Memory of `bytes` for a large table: from 1 MiB on, aligned to a huge page and advised to be
// backed by them (a table of a year's numbers taken 4 KiB at a time costs milliseconds a
// megabyte on a virtual machine). Freed with FreeLarge and the same size.
void* AllocateLarge(std::size_t bytes);
void FreeLarge(void* memory, std::size_t bytes) noexcept;

// A standard container's allocator over AllocateLarge.
template <typename T>
struct LargeAllocator {
  using value_type = T;
  LargeAllocator() = default;
  template <typename U>
  explicit LargeAllocator(const LargeAllocator<U>& /*other*/) {}
  T* allocate(std::size_t n) { return static_cast<T*>(AllocateLarge(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { FreeLarge(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const LargeAllocator<U>& /*other*/) const {
    return true;
  }
};

}  // namespace quorvex::report
