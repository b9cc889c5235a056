#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "AuditReader.h"
#include "RecordLine.h"
#include "ReportTime.h"

namespace quorvex::report {

using ParserMaker = std::unique_ptr<RecordLineParser> (*)();

// Which station records a report keeps.
struct Selection {
  std::optional<std::string> job;   // the job file's absolute path, as the records write it
  std::optional<std::string> host;  // the station PC that wrote them
  std::optional<Instant> since;     // inclusive
  std::optional<Instant> until;     // exclusive
};

// Text a Shift keeps for its records, all in one block.
struct TextRef {
  std::uint32_t at = 0;
  std::uint32_t size = 0;
};

// One kept record, small and without allocations of its own: a year of a line's records stays
// a few tens of megabytes and sorts quickly. Hosts, jobs and ports repeat on every record and
// are kept once (Name); times and numbers are kept in one block of text (Text).
struct ShiftRecord {
  Instant instant = 0;
  TextRef time;  // as the record writes it
  TextRef serial;
  bool numbered = false;  // whether the record has a number (`serial`)
  std::uint32_t host = 0;
  std::uint32_t job = 0;
  std::uint32_t port = 0;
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
  // Moved, never copied: the last names looked up are views of its own.
  Shift(Shift&&) = default;
  Shift& operator=(Shift&&) = default;
  Shift(const Shift&) = delete;
  Shift& operator=(const Shift&) = delete;

  // Reads one more audit file with the line parsers `make` gives; false with *error set when
  // it cannot be read. A large file is read in two halves at once, one a thread.
  bool Read(const std::string& path, ParserMaker make, std::string* error);
  // Puts the records in report order; after the last Read.
  void Sort();

  // A station record whose `time` does not parse is no record either.
  void Take(const RecordFields& fields);

  [[nodiscard]] const std::vector<ShiftRecord>& Records() const { return records_; }
  [[nodiscard]] std::size_t Skipped() const { return skipped_; }
  [[nodiscard]] const std::string& Name(std::uint32_t id) const { return names_[id]; }
  [[nodiscard]] std::string_view Text(TextRef text) const {
    return std::string_view(texts_).substr(text.at, text.size);
  }
  // The record's number; nothing when it has none.
  [[nodiscard]] std::optional<std::string_view> Serial(const ShiftRecord& r) const {
    return r.numbered ? std::optional(Text(r.serial)) : std::nullopt;
  }
  // The jobs of the records, in the order they first appear.
  [[nodiscard]] std::vector<std::uint32_t> Jobs() const;

 private:
  bool ReadPart(const std::string& path, RecordLineParser& parser, ByteRange range,
                std::string* error);
  // Takes over the records of a shift that read the part of a file after this one's.
  void Append(const Shift& later);
  // The id of a name, `cache` holding the last one looked up in its field (a file's records
  // mostly repeat the host and job of the record before).
  std::uint32_t Intern(std::string_view name, std::pair<std::string_view, std::uint32_t>* cache);
  std::uint32_t Intern(std::string_view name);
  TextRef Keep(std::string_view text);

  Selection selection_;
  std::vector<ShiftRecord> records_;
  std::size_t skipped_ = 0;
  std::string texts_;
  std::pair<std::string_view, std::uint32_t> lastHost_{{}, ~0U};
  std::pair<std::string_view, std::uint32_t> lastJob_{{}, ~0U};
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
