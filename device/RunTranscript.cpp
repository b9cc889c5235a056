/*
 * Keeps the caption and first text line of a run's last shown message, reporting it with a
 * declined prefix, or else the last log line.
 */
#include "RunTranscript.h"

namespace quorvex {

void RunTranscript::Shown(std::string_view caption, std::string_view text) {
  // When the text has no line feed, find gives npos and substr keeps the whole text.
  lastMessage_ = std::string(caption) + ": " + std::string(text.substr(0, text.find('\n')));
  // A new message clears any earlier refusal, so the prefix only marks the question answered last.
  declined_ = false;
}

void RunTranscript::Declined() { declined_ = true; }

std::string RunTranscript::LastReport(std::string_view declined) const {
  if (!lastMessage_.empty())
    return (declined_ ? std::string(declined) : std::string()) + lastMessage_;
  return log_.empty() ? std::string() : log_.back();
}

}  // namespace quorvex
