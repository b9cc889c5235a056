#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace quorvex::process {

// This process's ends of the pipes to one child: stdout read a line at a time when asked,
// stdin given its input and stderr drained, both only as far as the pipes allow (Service), so
// that neither this process nor the child ever waits on a full or empty pipe.
class ChildPipes {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kErrorHeadBytes = 4096;

  ChildPipes() = default;
  ~ChildPipes();  // closes every end still open
  ChildPipes(const ChildPipes&) = delete;
  ChildPipes& operator=(const ChildPipes&) = delete;

  // Takes the ends of a child just started (-1: that stream is no pipe) and the input for its
  // stdin pipe. Empty input closes stdin at once.
  void Take(int stdoutRead, int stderrRead, int stdinWrite, std::string input);

  // The next line of stdout without the line feed; nullopt when the child closed stdout or the
  // deadline passed first.
  std::optional<std::string> ReadLine(Clock::time_point deadline);
  void CloseStdout();

  // stdin still has input to give or stderr is still open: whoever waits for the child has to
  // keep servicing them.
  [[nodiscard]] bool NeedService() const { return stdinWrite_ >= 0 || stderrRead_ >= 0; }
  // Writes input and reads stderr, whichever the pipes allow, until `until` at the latest.
  void Service(Clock::time_point until);
  // Reads what stderr holds now, without waiting.
  void ReadErrors();
  void CloseInput();
  // Closes stdin and stderr; stdout stays open for the lines still in it.
  void CloseInputAndErrors();

  [[nodiscard]] const std::string& ErrorHead() const { return errorHead_; }

 private:
  void WriteInput();

  int stdoutRead_ = -1;
  std::string pending_;  // read from stdout, not yet a whole line
  int stdinWrite_ = -1;
  std::string input_;
  std::size_t inputWritten_ = 0;
  int stderrRead_ = -1;
  std::string errorHead_;
  // Once the head is kept, stderr is only drained, a pipeful at a time, at most this often:
  // a child that floods it is slowed down by its full pipe instead of keeping this process
  // busy reading what it throws away.
  static constexpr auto kDrainEvery = std::chrono::milliseconds(20);
  Clock::time_point nextDrain_{};
};

}  // namespace quorvex::process
