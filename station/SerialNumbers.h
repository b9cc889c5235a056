#pragma once

#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "StationWords.h"

namespace quorvex::station {

// How a job numbers its units: the number on each unit's label, scanned before it is
// programmed, and which numbers it takes.
struct SerialRule {
  bool scan = false;  // the job asks for a number per unit
  // The whole number must match it (ECMAScript); none: 1 to 64 of A-Z a-z 0-9 . _ / -, so
  // that a number can never reach a hook's shell or a spreadsheet as a command.
  std::shared_ptr<const std::regex> pattern;
  std::string patternText;  // as the job wrote it
  bool once = true;         // a number passed for this firmware is never taken again
};

// A job's pattern compiled for matching numbers; throws std::regex_error when it is none.
// With GNU's C++ library (every build of this project, Windows' included) it is matched in
// time that grows with the number's length times the pattern's, never by trying every way a
// nested repetition could split the number (a pattern such as (a+)+$ would take a slot's
// number for ever): a back-reference, which needs that, is refused.
std::shared_ptr<const std::regex> CompileSerialPattern(const std::string& text);

// Why a unit may not get `number` by the rule's pattern or its default characters, or "";
// said in `words`.
std::string SerialProblem(const SerialRule& rule, std::string_view number,
                          const StationWords& words = {});

// A line a scanner (or a script) typed: spaces, tabs and a CR dropped; "N:NUMBER" gives the
// number to slot N. Nothing for a line left empty.
struct ScannedLine {
  std::optional<int> slot;
  std::string number;
};
std::optional<ScannedLine> ParseScannedLine(std::string_view line);

}  // namespace quorvex::station
