#pragma once

#include <cstddef>

namespace quorvex::report {

// Asks the system to back a large buffer that is about to be filled with huge pages (2 MiB
// on Linux): a year's records touch some 60 MB, and taking them 4 KiB at a time cost as much
// as the reading of the file. Only advice: nothing happens where the system has no such pages
// or does not take advice, and nothing is wrong if it ignores it.
void AdviseHugePages(void* buffer, std::size_t bytes);

}  // namespace quorvex::report
