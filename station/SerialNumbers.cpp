/*
 * Checks scanned serial numbers against a job's rule, and splits what a scanner typed into an
 * optional slot and the number. ParseScannedLine removes whitespace first. SerialProblem then
 * checks the length, and after that either the whole-match pattern compiled by
 * CompileSerialPattern or the default characters. A problem comes back as the matching
 * StationWords message, and an empty string means the number is accepted.
 */
#include "SerialNumbers.h"

#include <charconv>

namespace quorvex::station {
namespace {

// The length check comes before the pattern, so no pattern ever sees a number longer than this.
constexpr std::size_t kLongestNumber = 64;

// ASCII only: every byte of a UTF-8 letter falls outside these ranges, so the default rule refuses
// it.
bool IsDefaultCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '/' || c == '-';
}

}  // namespace

std::shared_ptr<const std::regex> CompileSerialPattern(const std::string& text) {
  auto flags = std::regex::ECMAScript;
#ifdef __GLIBCXX__
  // The library's matcher that keeps every way through the pattern at once, one character
  // of the number at a time, instead of backtracking.
  flags |= std::regex_constants::__polynomial;
#endif
  return std::make_shared<const std::regex>(text, flags);
}

std::string SerialProblem(const SerialRule& rule, std::string_view number,
                          const StationWords& words) {
  if (number.empty()) return words.numberEmpty;
  if (number.size() > kLongestNumber) return words.numberTooLong;
  // A pattern takes the place of the default characters: anything it matches whole is accepted,
  // whatever its characters.
  if (rule.pattern) {
    if (!std::regex_match(number.begin(), number.end(), *rule.pattern)) {
      return words.numberOffPattern;
    }
    return {};
  }
  for (const char c : number) {
    if (!IsDefaultCharacter(c)) return words.numberBadCharacters;
  }
  return {};
}

std::optional<ScannedLine> ParseScannedLine(std::string_view line) {
  std::string kept;
  // Whitespace is removed everywhere, not just at the ends: " 2 : AB 12\r" becomes "2:AB12".
  for (const char c : line) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') kept += c;
  }
  if (kept.empty()) return std::nullopt;
  ScannedLine scanned;
  const std::size_t colon = kept.find(':');
  if (colon != std::string::npos && colon > 0) {
    int slot = 0;
    const auto [end, error] = std::from_chars(kept.data(), kept.data() + colon, slot);
    // The digits must fill the whole prefix and be positive. "2:AB12" gives slot 2 and number
    // "AB12", but "0:AB", "2a:AB" or "x:AB" stay whole as the number, colon included, which the
    // default rule then refuses.
    if (error == std::errc() && end == kept.data() + colon && slot > 0) {
      scanned.slot = slot;
      kept.erase(0, colon + 1);
    }
  }
  // "3:" gives slot 3 and an empty number, which SerialProblem reports as empty.
  scanned.number = std::move(kept);
  return scanned;
}

}  // namespace quorvex::station
