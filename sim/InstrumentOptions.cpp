/*
 * Checks options for units coming and going. It parses PRESENT_MS,ABSENT_MS text into two
 * millisecond periods within bounds, and names options that cannot go together, including periods
 * that were set without that text.
 */
#include "InstrumentOptions.h"

#include <charconv>

namespace quorvex::sim {
namespace {

bool PeriodInBounds(std::chrono::milliseconds period) {
  return period >= kShortestUnitPeriod && period <= kLongestUnitPeriod;
}

// A whole number of milliseconds within the bounds of a unit's period.
std::optional<std::chrono::milliseconds> ParsePeriod(std::string_view text) {
  long long value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Fails on empty text, a non-digit start, trailing text as in "5ms", or a value too large for
  // long long; "-5" parses but the bounds reject it.
  if (text.empty() || ec != std::errc{} || ptr != end) return std::nullopt;
  const std::chrono::milliseconds period(value);
  if (!PeriodInBounds(period)) return std::nullopt;
  return period;
}

}  // namespace

bool ParseComeAndGo(std::string_view text, ComeAndGo* periods, std::string* error) {
  // Only the first comma splits: in "10,20,30" the absent part is "20,30", which fails to parse.
  const auto comma = text.find(',');
  const auto present =
      comma == std::string_view::npos ? std::nullopt : ParsePeriod(text.substr(0, comma));
  const auto absent =
      comma == std::string_view::npos ? std::nullopt : ParsePeriod(text.substr(comma + 1));
  if (!present || !absent) {
    if (error != nullptr) {
      *error =
          "units coming and going take PRESENT_MS,ABSENT_MS, each a whole number of "
          "milliseconds from " +
          std::to_string(kShortestUnitPeriod.count()) + " to " +
          std::to_string(kLongestUnitPeriod.count()) + ", not '" + std::string(text) + "'";
    }
    return false;
  }
  *periods = ComeAndGo{.present = *present, .absent = *absent};
  return true;
}

std::string OptionsConflict(const Options& options) {
  if (!options.comeAndGo) return "";
  // Options filled in without ParseComeAndGo still need their periods checked against the bounds.
  if (!PeriodInBounds(options.comeAndGo->present) || !PeriodInBounds(options.comeAndGo->absent)) {
    return "a unit's present and absent periods are each " +
           std::to_string(kShortestUnitPeriod.count()) + " to " +
           std::to_string(kLongestUnitPeriod.count()) + " ms";
  }
  if (!options.statePath.empty()) {
    return "units coming and going each start with a blank flash, so they keep no state file";
  }
  return "";
}

}  // namespace quorvex::sim
