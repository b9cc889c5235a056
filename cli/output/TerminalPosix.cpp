#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "Output.h"
#include "StandardStreams.h"
#include "SystemErrorText.h"
#include "Terminal.h"

namespace quorvex::cli {

bool StdinIsTerminal() { return ::isatty(STDIN_FILENO) != 0; }
bool StdoutIsTerminal() { return ::isatty(STDOUT_FILENO) != 0; }
bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }

// Straight to the descriptor: nothing is left in a stdio buffer that the exit would try to
// write again.
bool WriteAllToStandard(StandardStream stream, std::string_view text, std::string* error,
                        bool* readerGone) {
  const int fd = stream == StandardStream::Out ? STDOUT_FILENO : STDERR_FILENO;
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *readerGone = n < 0 && errno == EPIPE;
      *error = n < 0 ? SystemErrorText(errno) : "nothing written";
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

namespace {

// What a standard stream leads to, which stays so while the program runs.
enum class Reader { Takes, Polled, Unknown };

Reader ReaderOf(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return Reader::Unknown;
  // A file, or /dev/null, takes a write without a reader.
  struct stat null {};
  if (S_ISREG(status.st_mode) || (S_ISCHR(status.st_mode) && ::stat("/dev/null", &null) == 0 &&
                                  status.st_rdev == null.st_rdev)) {
    return Reader::Takes;
  }
  // A pipe, or a terminal, says whether it has room.
  return S_ISFIFO(status.st_mode) || ::isatty(fd) != 0 ? Reader::Polled : Reader::Unknown;
}

}  // namespace

bool StandardHasRoomFor(StandardStream stream, std::size_t bytes) {
  const bool out = stream == StandardStream::Out;
  static const Reader outReader = ReaderOf(STDOUT_FILENO);
  static const Reader errReader = ReaderOf(STDERR_FILENO);
  const Reader reader = out ? outReader : errReader;
  if (reader == Reader::Takes) return true;
  // A pipe that polls writable has a page free at least, and a terminal that does has room and
  // is not stopped (Ctrl-S): a short text goes in whole at once. A longer one, or any other
  // kind of reader (a socket), goes through the writer.
  constexpr std::size_t kShortText = 256;
  if (reader != Reader::Polled || bytes > kShortText) return false;
  pollfd ready{out ? STDOUT_FILENO : STDERR_FILENO, POLLOUT, 0};
  return ::poll(&ready, 1, 0) == 1 && ready.revents == POLLOUT;
}

TerminalSize StderrSize() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_col, size.ws_row};
}

StderrEscapes::StderrEscapes() {
  const char* term = std::getenv("TERM");
  on_ = term == nullptr || std::string_view(term) != "dumb";
}

StderrEscapes::~StderrEscapes() = default;

}  // namespace quorvex::cli
