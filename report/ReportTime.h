#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvex::report {

// An instant as microseconds since 1970-01-01T00:00:00Z: records written in different zones
// (or with fractions of a second) compare and sort as the moments they are.
using Instant = std::int64_t;

// A record's `time`: YYYY-MM-DDTHH:MM:SS, an optional fraction, then Z or an offset (+03:00,
// +0300). Nothing when it is anything else.
std::optional<Instant> ParseRecordTime(std::string_view text);

// The day of the time read last: a file's records mostly fall on the day of the one before.
struct RecordDay {
  std::array<char, 10> text{};  // YYYY-MM-DD
  Instant start = 0;
  bool known = false;
};
// The same, with the day looked up in `day` first and kept there.
std::optional<Instant> ParseRecordTime(std::string_view text, RecordDay* day);

// A --since or --until bound: YYYY-MM-DD (that day from 00:00 UTC, the zone the records and
// the report's hours are in), or YYYY-MM-DDTHH:MM[:SS] with Z or an offset. A time of day
// without a zone is refused: on a line PC in another zone it would mean another hour. Nothing
// when it does not parse, with *problem saying why.
std::optional<Instant> ParseBoundTime(std::string_view text, std::string* problem);

// The UTC hour an instant falls in, as the report lists hours: "YYYY-MM-DDTHH".
std::string UtcHour(Instant instant);

// A whole second as a record's time is mostly written: "YYYY-MM-DDTHH:MM:SSZ".
std::string UtcSecond(Instant instant);

// Whether `text` is a time as UtcSecond writes it (a leap second's :60 is not): such a time is
// the same text made again from its instant.
bool IsUtcSecond(std::string_view text);

// Microseconds in one hour.
constexpr Instant kHour = 3'600'000'000;

}  // namespace quorvex::report
