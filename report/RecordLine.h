#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace quorvex::report {

// What one line of an audit file is to the report.
enum class LineKind {
  Station,    // a station's record of a real unit: reported
  Other,      // a record of another command, or of a simulated unit: left out, not counted
  NotRecord,  // no JSON object, or a station record without time, slot, exit or seconds (a
              // line cut short by a power loss): skipped and counted
};

// One sector a unit's record says was written: its number and the SHA-256 of what went in.
struct WrittenSector {
  std::int64_t sector = 0;
  std::string_view sha256;
};

// The fields of a station record that the report uses. The views point into the parser (or
// the line) and hold until its next Parse.
struct RecordFields {
  std::string_view time;
  std::string_view host;
  std::string_view job;
  std::string_view port;
  std::optional<std::string_view> serial;  // null, missing or not a string: no number
  std::optional<std::int64_t> unit;
  std::int64_t slot = 0;
  std::int64_t exit = 0;
  double seconds = 0;
  // Only from a parser asked to ReadSectors: the record's `sectors`, in order, when it has a
  // list of them each with a whole-number `sector` and a text `sha256`; nothing otherwise.
  std::optional<std::span<const WrittenSector>> sectors;
};

// Bytes after a line's end that a parser may read (never use): the line's buffer must hold
// them. The fast parser reads ahead in blocks of this size.
constexpr std::size_t kLinePadding = 64;

// Reads one audit line (without its line feed). Fields the report does not know (a newer
// version's) are ignored; a field it uses of the wrong type counts as missing.
class RecordLineParser {
 public:
  virtual ~RecordLineParser() = default;
  // `line` must be followed by kLinePadding readable bytes.
  virtual LineKind Parse(std::string_view line, RecordFields* fields) = 0;
  // Whether station records' `sectors` are read too (which firmware a unit got): the report
  // passes them over.
  void ReadSectors(bool read) { readSectors_ = read; }

 protected:
  bool readSectors_ = false;
};

// nlohmann/json: builds on every platform, the Windows build's reader.
std::unique_ptr<RecordLineParser> MakePortableLineParser();
// simdjson's on-demand parser, which skips the `log` and `sectors` it does not need at the
// speed of memory: a year of records in a few times the time `cat` takes. The portable one
// where the build has no simdjson.
std::unique_ptr<RecordLineParser> MakeFastLineParser();

}  // namespace quorvex::report
