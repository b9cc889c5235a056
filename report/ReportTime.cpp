/*
 * Converts between time texts and Instant microseconds since 1970 UTC. Parsing splits the text at
 * fixed places: Day reads the date as days since 1970, and TimeOfDay reads the clock and, through
 * ZoneOffset, the zone, returning the time of day less the offset; the two are then added.
 * ParseRecordTime keeps the last date's text and start in a RecordDay, so that records on the same
 * day skip Day. UtcSecond and UtcHour format an instant back in UTC.
 */
#include "ReportTime.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace quorvex::report {
namespace {

using namespace std::chrono;

// The digits at text[at..at+count) as a number; nothing when any of them is no digit.
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t count) {
  // Reading past the end is refused before any character is looked at.
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// YYYY-MM-DD at the start of `text`, as days since 1970; nothing for no such day (02-30).
std::optional<sys_days> Day(std::string_view text) {
  const auto y = Digits(text, 0, 4);
  const auto m = Digits(text, 5, 2);
  const auto d = Digits(text, 8, 2);
  // Digits at position 8 succeeds only on ten or more characters, so text[4] and text[7] are read
  // only once they exist.
  if (!y || !m || !d || text[4] != '-' || text[7] != '-') return std::nullopt;
  const year_month_day day{year{*y}, month{static_cast<unsigned>(*m)},
                           std::chrono::day{static_cast<unsigned>(*d)}};
  // ok() refuses a day the calendar lacks, such as 02-30 or month 13.
  if (!day.ok()) return std::nullopt;
  return sys_days{day};
}

// The zone at the end of a time: Z, or +HH:MM / -HH:MM / +HHMM, as microseconds to take off
// the local time to reach UTC. Nothing when `rest` is no zone.
std::optional<Instant> ZoneOffset(std::string_view rest) {
  if (rest == "Z" || rest == "z") return 0;
  if (rest.size() != 6 && rest.size() != 5) return std::nullopt;
  if (rest[0] != '+' && rest[0] != '-') return std::nullopt;
  const auto h = Digits(rest, 1, 2);
  const bool colon = rest.size() == 6;
  if (colon && rest[3] != ':') return std::nullopt;
  const auto m = Digits(rest, colon ? 4 : 3, 2);
  if (!h || !m || *h > 23 || *m > 59) return std::nullopt;
  // +03:00 is 180 minutes, or 10,800,000,000 µs; taken off a local 13:00, it gives 10:00 UTC.
  const Instant offset = (Instant{*h} * 60 + *m) * 60'000'000;
  return rest[0] == '+' ? offset : -offset;
}

// HH:MM[:SS[.fraction]] followed by a zone, from `at`: the time of day less the offset.
std::optional<Instant> TimeOfDay(std::string_view text, std::size_t at, bool secondsRequired,
                                 bool fractionAllowed) {
  const auto h = Digits(text, at, 2);
  const auto m = Digits(text, at + 3, 2);
  if (!h || !m || text.size() <= at + 2 || text[at + 2] != ':' || *h > 23 || *m > 59) {
    return std::nullopt;
  }
  std::size_t end = at + 5;
  int s = 0;
  if (end < text.size() && text[end] == ':') {
    const auto parsed = Digits(text, end + 1, 2);
    if (!parsed || *parsed > 60) return std::nullopt;  // 60: a leap second as written
    s = *parsed;
    end += 3;
  } else if (secondsRequired) {
    return std::nullopt;
  }
  Instant fraction = 0;
  if (fractionAllowed && end < text.size() && (text[end] == '.' || text[end] == ',')) {
    // The first digit counts tenths, or 100000 µs; after six digits the scale is zero, so
    // .123456789 reads as 123456 µs.
    Instant scale = 100'000;
    std::size_t i = end + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      fraction += (text[i] - '0') * scale;
      scale /= 10;
    }
    // A point with no digits after it is no fraction.
    if (i == end + 1) return std::nullopt;
    end = i;
  }
  // Whatever follows the time must be a whole zone; any trailing text fails.
  const auto offset = ZoneOffset(text.substr(end));
  if (!offset) return std::nullopt;
  // The result may fall outside 0..24 h: 01:00+03:00 gives −2 h, which added to the day's start
  // lands at 22:00 UTC of the day before.
  return ((Instant{*h} * 60 + *m) * 60 + s) * 1'000'000 + fraction - *offset;
}

Instant Micros(sys_days day) { return duration_cast<microseconds>(day.time_since_epoch()).count(); }

}  // namespace

std::optional<Instant> ParseRecordTime(std::string_view text) {
  RecordDay day;
  return ParseRecordTime(text, &day);
}

std::optional<Instant> ParseRecordTime(std::string_view text, RecordDay* day) {
  if (text.size() < 11 || (text[10] != 'T' && text[10] != 't' && text[10] != ' ')) {
    return std::nullopt;
  }
  // The cache is replaced only after Day succeeds, so a bad date leaves the last good day in
  // place.
  if (!day->known || std::memcmp(text.data(), day->text.data(), day->text.size()) != 0) {
    const auto parsed = Day(text);
    if (!parsed) return std::nullopt;
    std::memcpy(day->text.data(), text.data(), day->text.size());
    day->start = Micros(*parsed);
    day->known = true;
  }
  // Records need seconds and may carry a fraction; bounds need neither and take no fraction.
  const auto time = TimeOfDay(text, 11, true, true);
  if (!time) return std::nullopt;
  return day->start + *time;
}

std::optional<Instant> ParseBoundTime(std::string_view text, std::string* problem) {
  const auto day = Day(text);
  if (!day) {
    *problem = "'" + std::string(text) + "' is no date: YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS]" +
               " with Z or an offset (+03:00)";
    return std::nullopt;
  }
  if (text.size() == 10) return Micros(*day);
  // Only an upper-case T is taken here, unlike in record times.
  const auto time = text[10] == 'T' ? TimeOfDay(text, 11, false, false) : std::nullopt;
  if (!time) {
    *problem = "'" + std::string(text) +
               "' is no time: YYYY-MM-DDTHH:MM[:SS] needs Z or an offset (+03:00) after it";
    return std::nullopt;
  }
  return Micros(*day) + *time;
}

std::string UtcSecond(Instant instant) {
  const sys_time<microseconds> at{microseconds{instant}};
  // floor is used rather than truncation, so an instant before 1970 falls on the day before with a
  // positive time of day.
  const sys_days day = floor<days>(at);
  const year_month_day ymd{day};
  const hh_mm_ss clock{floor<seconds>(at - day)};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

bool IsUtcSecond(std::string_view text) {
  // text[17] < '6' refuses a leap second's :60, which UtcSecond never writes.
  return text.size() == 20 && text[4] == '-' && text[7] == '-' && text[10] == 'T' &&
         text[13] == ':' && text[16] == ':' && text[17] < '6' && text[19] == 'Z';
}

std::string UtcHour(Instant instant) {
  const sys_time<microseconds> at{microseconds{instant}};
  const sys_days day = floor<days>(at);
  const year_month_day ymd{day};
  const auto hour = duration_cast<hours>(at - day).count();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hour));
  return text;
}

}  // namespace quorvex::report
