#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "RecordLine.h"
#include "ReportTime.h"

namespace quorvex::report {

// Which station records a report keeps.
struct Selection {
  std::optional<std::string> job;  // the job file's absolute path, as the records write it
  std::optional<Instant> since;    // inclusive
  std::optional<Instant> until;    // exclusive
};

// One kept record, small: a year of a line's records stays a few tens of megabytes. Hosts,
// jobs and ports repeat on every record and are kept once, in Shift::names.
struct ShiftRecord {
  Instant instant = 0;
  std::string time;  // as the record writes it
  std::uint32_t host = 0;
  std::uint32_t job = 0;
  std::uint32_t port = 0;
  std::optional<std::string> serial;
  std::optional<std::int64_t> unit;
  std::int64_t slot = 0;
  std::int64_t exit = 0;
  double seconds = 0;
};

// The station records of one or more audit files that a selection keeps, in report order: by
// time, ties in file and line order.
class Shift {
 public:
  explicit Shift(Selection selection) : selection_(std::move(selection)) {}

  // Reads one more audit file; false with *error set when it cannot be read.
  bool Read(const std::string& path, RecordLineParser& parser, std::string* error);
  // Puts the records in report order; after the last Read.
  void Sort();

  // A station record whose `time` does not parse is no record either.
  void Take(const RecordFields& fields);

  [[nodiscard]] const std::vector<ShiftRecord>& Records() const { return records_; }
  [[nodiscard]] std::size_t Skipped() const { return skipped_; }
  [[nodiscard]] const std::string& Name(std::uint32_t id) const { return names_[id]; }
  // The jobs of the records, in the order they first appear.
  [[nodiscard]] std::vector<std::uint32_t> Jobs() const;

 private:
  std::uint32_t Intern(std::string_view name);

  Selection selection_;
  std::vector<ShiftRecord> records_;
  std::size_t skipped_ = 0;
  // Looked up by the parser's views, without a string made for every record.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>{}(name);
    }
  };
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::uint32_t, NameHash, std::equal_to<>> ids_;
};

}  // namespace quorvex::report
