/*
 * Turns a hook's outcome into text for the log. FirstStderrLine trims what the hook wrote on
 * stderr to the one line kept in HookOutcome, and HookComplaint picks a single log line from the
 * outcome's fields, checked in a fixed order and worded from the given StationWords.
 */
#include "Hook.h"

#include <string_view>

namespace quorvex::station {
namespace {

std::string Limit(std::chrono::milliseconds limit, const StationWords& words) {
  // A whole number of seconds is shown in seconds and any other limit in milliseconds: 10000 gives
  // "10" and words.seconds, while 1500 gives "1500" and words.milliseconds.
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + words.seconds;
  return std::to_string(limit.count()) + words.milliseconds;
}

}  // namespace

std::string FirstStderrLine(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (line.size() > kHookStderrLineBytes) {
    // Since the line is longer than the limit, line[cut] is in range; a continuation byte there
    // means its character began earlier, so that whole character is dropped.
    std::size_t cut = kHookStderrLineBytes;
    // Not in the middle of a UTF-8 sequence: back to the start of the character cut.
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0U) == 0x80U) --cut;
    line = line.substr(0, cut);
  }
  return std::string(line);
}

std::string HookComplaint(const HookOutcome& outcome, const StationWords& words) {
  std::string complaint;
  // The checks run in this order, so a hook that timed out is told as ended after its limit, not
  // by the exit code its kill left.
  if (!outcome.started) {
    complaint = words.hook + words.hookCannotStart + outcome.error;
  } else if (outcome.timedOut) {
    complaint = words.hook + words.hookEndedAfter + Limit(outcome.limit, words);
  } else if (!outcome.error.empty()) {
    complaint = words.hook + outcome.error;
  } else if (outcome.exitCode != 0) {
    complaint = words.hook + words.hookExit + std::to_string(outcome.exitCode);
  } else {
    return {};
  }
  // Only a started run can have stderr to show.
  if (outcome.started && !outcome.stderrLine.empty()) complaint += ": " + outcome.stderrLine;
  return complaint;
}

}  // namespace quorvex::station
