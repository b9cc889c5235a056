#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "RecordLine.h"

namespace quorvex::report {

// What reading one audit file came to.
struct ReadCounts {
  std::size_t skipped = 0;  // lines that are no record
};

// Reads the audit file at `path` (UTF-8) from start to end, a block at a time, never whole:
// every station record goes to `record` in line order, with its fields as `parser` read them.
// A line that is no record is counted; a blank line is nothing; a line longer than any record
// could be is counted as no record without being held in memory. False with *error set (the
// system's reason) when the file cannot be opened or read.
bool ReadAuditFile(const std::string& path, RecordLineParser& parser,
                   const std::function<void(const RecordFields&)>& record, ReadCounts* counts,
                   std::string* error);

// Lines longer than this are no record (a record's log would have to run to thousands of
// lines): they are counted and passed over.
constexpr std::size_t kLongestLine = 16 * 1024 * 1024;

}  // namespace quorvex::report
