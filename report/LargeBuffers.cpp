/*
 * AllocateLarge takes requests of 1 MiB or more from aligned_alloc, rounded up to whole 2 MiB huge
 * pages and advised to use them; smaller requests, and platforms without MADV_HUGEPAGE, use plain
 * operator new. FreeLarge decides between free and delete from the size alone, so it must be given
 * the size that was allocated.
 */
#include "LargeBuffers.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace quorvex::report {
namespace {

constexpr std::size_t kHuge = 2 * 1024 * 1024;
constexpr std::size_t kLargeFrom = 1024 * 1024;

}  // namespace

void AdviseHugePages(void* buffer, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
  // The whole huge pages inside the buffer; madvise takes page-aligned ranges only.
  const auto begin = (reinterpret_cast<std::uintptr_t>(buffer) + kHuge - 1) & ~(kHuge - 1);
  // Begin is rounded up and end rounded down: a 3 MiB buffer starting 1 MiB into a huge page
  // advises only the one whole 2 MiB page inside it.
  const auto end = (reinterpret_cast<std::uintptr_t>(buffer) + bytes) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)buffer;
  (void)bytes;
#endif
}

void* AllocateLarge(std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
  if (bytes >= kLargeFrom) {
    // Rounded up because aligned_alloc wants a multiple of the alignment: 3 MiB becomes 4 MiB.
    const std::size_t whole = (bytes + kHuge - 1) / kHuge * kHuge;
    void* memory = std::aligned_alloc(kHuge, whole);
    if (memory == nullptr) throw std::bad_alloc();
    AdviseHugePages(memory, whole);
    return memory;
  }
#endif
  return ::operator new(bytes);
}

void FreeLarge(void* memory, std::size_t bytes) noexcept {
#if defined(MADV_HUGEPAGE)
  if (bytes >= kLargeFrom) {
    std::free(memory);
    return;
  }
#else
  (void)bytes;
#endif
  ::operator delete(memory);
}

}  // namespace quorvex::report
