#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

// What one run said, kept for its summary and its audit record: every log line, and the
// caption and first line of the last message it showed.
class RunTranscript {
 public:
  void Logged(std::string_view line) { log_.emplace_back(line); }
  void Shown(std::string_view caption, std::string_view text);
  void Declined();  // the question just shown was answered no

  [[nodiscard]] const std::vector<std::string>& LogLines() const { return log_; }
  // "CAPTION: TEXT" (first line) of the last message, after `declined` when it was a
  // question answered no; else the last log line.
  [[nodiscard]] std::string LastReport(std::string_view declined = "declined: ") const;

 private:
  std::vector<std::string> log_;
  std::string lastMessage_;
  bool declined_ = false;
};

}  // namespace quorvex
