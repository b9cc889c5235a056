#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "RecordLine.h"

namespace quorvex::report {

// What reading one audit file came to.
struct ReadCounts {
  std::size_t skipped = 0;  // lines that are no record
  // Where the last line read that ended with its line feed ends: a reader of a file that is
  // still being written carries on from here.
  std::uintmax_t wholeLinesEnd = 0;
};

// The lines of a file that start at byte `begin` or later and before `end`: two threads can
// read the two halves of a file, every line read by exactly one of them.
struct ByteRange {
  std::uintmax_t begin = 0;
  std::uintmax_t end = std::numeric_limits<std::uintmax_t>::max();
  // Whether a last line without its line feed is read: in a file being written it may be a
  // record still to be finished, read whole next time.
  bool lastLineWithoutFeed = true;
};

// Reads the audit file at `path` (UTF-8), a block at a time, never whole: every station
// record goes to `record` in line order, with its fields as `parser` read them. A line that is
// no record is counted; a blank line is nothing; a line longer than any record could be is
// counted as no record without being held in memory. False with *error set (the system's
// reason) when the file cannot be opened or read.
bool ReadAuditFile(const std::string& path, RecordLineParser& parser,
                   const std::function<void(const RecordFields&)>& record, ReadCounts* counts,
                   std::string* error, ByteRange range = {});

// Lines longer than this are no record (a record's log would have to run to thousands of
// lines): they are counted and passed over.
constexpr std::size_t kLongestLine = 16 * 1024 * 1024;

}  // namespace quorvex::report
