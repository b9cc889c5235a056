#include "RunTranscript.h"

namespace quorvex {

void RunTranscript::Shown(std::string_view caption, std::string_view text) {
  lastMessage_ = std::string(caption) + ": " + std::string(text.substr(0, text.find('\n')));
}

void RunTranscript::Declined() { lastMessage_ = "declined: " + lastMessage_; }

std::string RunTranscript::LastReport() const {
  if (!lastMessage_.empty()) return lastMessage_;
  return log_.empty() ? std::string() : log_.back();
}

}  // namespace quorvex
