// Lines appended to one file by many threads, objects and programs at once, and what a file
// that fills up, a rotated file, a pipe or a device leaves behind: every line whole, every line
// there, no half line that the next one would be glued onto.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AppendFile.h"
#include "SystemErrorText.h"
#include "TempFolder.h"

namespace fs = std::filesystem;

namespace quorvex {
namespace {

// A line that says who wrote it and which of theirs it is, of up to 9 KB: a write of it spans
// pages, so the system may cut it short or let another writer's bytes in.
std::string LineOf(int writer, int index) {
  std::string line = "w" + std::to_string(writer) + " n" + std::to_string(index) + " ";
  line.append(static_cast<std::size_t>(index % 10) * 997, 'x');
  return line + "\n";
}

// What a file of LineOf lines holds: how often each (writer, index) is there whole, and the
// lines that are not one of them (broken, glued together, or cut off at the end).
struct Seen {
  std::map<std::pair<int, int>, int> whole;
  std::vector<std::string> broken;
};

Seen Parse(const std::string& text) {
  Seen seen;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line =
        end == std::string::npos ? text.substr(start) : text.substr(start, end - start + 1);
    start += line.size();
    int writer = -1;
    int index = -1;
    if (std::sscanf(line.c_str(), "w%d n%d ", &writer, &index) == 2 &&
        line == LineOf(writer, index)) {
      ++seen.whole[{writer, index}];
    } else {
      seen.broken.push_back(line.substr(0, 40) + "... (" + std::to_string(line.size()) + " bytes)");
    }
  }
  return seen;
}

// Every line of `writers` writers that wrote `lines` each is there once, and nothing else.
void ExpectEveryLineOnce(const std::string& text, int writers, int lines) {
  const Seen seen = Parse(text);
  EXPECT_TRUE(seen.broken.empty())
      << seen.broken.size() << " broken lines, the first " << seen.broken.front();
  int missing = 0;
  for (int w = 0; w < writers; ++w) {
    for (int n = 0; n < lines; ++n) {
      const auto it = seen.whole.find({w, n});
      if (it == seen.whole.end()) {
        ++missing;
      } else {
        EXPECT_EQ(it->second, 1) << "w" << w << " n" << n;
      }
    }
  }
  EXPECT_EQ(missing, 0) << "of " << writers * lines << " lines";
  EXPECT_EQ(seen.whole.size(), static_cast<std::size_t>(writers * lines));
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AppendFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(folder_.empty()); }

  static std::unique_ptr<AppendFile> Open(const fs::path& path) {
    std::string error;
    auto file = OpenAppendFile(path.string(), &error);
    EXPECT_NE(file, nullptr) << error;
    return file;
  }

  test::TempFolder temp_{"quorvex-append-file"};
  const fs::path& folder_ = temp_.Path();
  const fs::path path_ = folder_ / "audit.jsonl";
};

// The slots of a station append through one object; other parts of the program may open the
// same file again. Either way the threads' lines go in one at a time.
TEST_F(AppendFileTest, ThreadsAppendEveryLineWhole) {
  struct Case {
    const char* name;
    bool oneObject;
  };
  constexpr int kWriters = 4;
  constexpr int kLines = 60;
  for (const Case& c : {Case{"one object for all threads", true},
                        Case{"an object of its own for each thread", false}}) {
    SCOPED_TRACE(c.name);
    fs::remove(path_);
    std::vector<std::unique_ptr<AppendFile>> files;
    for (int w = 0; w < (c.oneObject ? 1 : kWriters); ++w) files.push_back(Open(path_));
    ASSERT_NE(files.back(), nullptr);
    std::vector<int> failures(kWriters, 0);
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&, w] {
        AppendFile& file = *files[c.oneObject ? 0 : static_cast<std::size_t>(w)];
        for (int n = 0; n < kLines; ++n) {
          std::string error;
          if (!file.Append(LineOf(w, n), &error)) ++failures[static_cast<std::size_t>(w)];
        }
      });
    }
    for (std::thread& writer : writers) writer.join();
    for (int failed : failures) EXPECT_EQ(failed, 0);
    ExpectEveryLineOnce(Read(path_), kWriters, kLines);
  }
}

#ifndef _WIN32
// A child process running `body`, which returns the child's exit code and may write a report
// for the parent to read.
class Child {
 public:
  explicit Child(const std::function<int(std::string*)>& body) {
    int pipe[2];
    if (::pipe(pipe) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(pipe[0]);
      std::string report;
      const int code = body(&report);
      for (std::size_t done = 0; done < report.size();) {
        const ssize_t n = ::write(pipe[1], report.data() + done, report.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      ::_exit(code);
    }
    ::close(pipe[1]);
    report_ = pipe[0];
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { (void)Wait(); }

  // The child's exit code (128 + the signal that ended it), once it has ended; -1 when it
  // could not be started.
  int Wait() {
    if (report_ >= 0) {
      char buffer[4096];
      for (ssize_t n; (n = ::read(report_, buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(n));
      }
      ::close(report_);
      report_ = -1;
    }
    if (pid_ > 0) {
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      pid_ = -1;
    }
    return code_;
  }

  std::string report;  // what the child wrote, after Wait

 private:
  pid_t pid_ = -1;
  int report_ = -1;
  int code_ = -1;
};

// Programs each with a file object of their own, appending at once: every line whole.
TEST_F(AppendFileTest, ProgramsAppendEveryLineWhole) {
  constexpr int kPrograms = 4;
  constexpr int kLines = 60;
  std::vector<std::unique_ptr<Child>> programs;
  for (int p = 0; p < kPrograms; ++p) {
    programs.push_back(std::make_unique<Child>([&, p](std::string* report) {
      std::string error;
      const auto file = OpenAppendFile(path_.string(), &error);
      if (!file) {
        *report = error;
        return 2;
      }
      for (int n = 0; n < kLines; ++n) {
        if (!file->Append(LineOf(p, n), &error)) {
          *report = error;
          return 1;
        }
      }
      return 0;
    }));
  }
  for (auto& program : programs) EXPECT_EQ(program->Wait(), 0) << program->report;
  ExpectEveryLineOnce(Read(path_), kPrograms, kLines);
}

// A program holding the file's lock (here through a descriptor of its own, as flock(1) or
// another program would) keeps a line out until it lets go.
TEST_F(AppendFileTest, ALineWaitsForTheLockAnotherProgramHolds) {
  const auto file = Open(path_);
  ASSERT_NE(file, nullptr);
  const int other = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  bool appended = false;
  std::thread writer([&] {
    std::string error;
    appended = file->Append("late\n", &error);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Read(path_), "") << "written while another program held the lock";
  ::flock(other, LOCK_UN);
  writer.join();
  ::close(other);
  EXPECT_TRUE(appended);
  EXPECT_EQ(Read(path_), "late\n");
}

// Appends `line` in a child whose file size limit lets only `allowed` more bytes into the file
// (SIGXFSZ ignored, so the write fails with EFBIG as on a full disk), then `after` with the
// limit lifted. The child reports both results.
std::string AppendAtTheLimit(const fs::path& path, const std::string& line, std::size_t allowed,
                             const std::string& after, int* code) {
  Child child([&](std::string* report) {
    ::signal(SIGXFSZ, SIG_IGN);
    std::string error;
    const auto file = OpenAppendFile(path.string(), &error);
    if (!file) {
      *report = error;
      return 9;
    }
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const rlim_t unlimited = limit.rlim_cur;
    limit.rlim_cur = static_cast<rlim_t>(fs::file_size(path) + allowed);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 8;
    int result = file->Append(line, &error) ? 0 : 1;
    *report = error;
    limit.rlim_cur = unlimited;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 8;
    if (!file->Append(after, &error)) result |= 2;
    return result;
  });
  *code = child.Wait();
  return child.report;
}

// A record that does not fit leaves nothing of itself, and the next one starts on a line of
// its own, wherever the limit cuts it.
TEST_F(AppendFileTest, ARecordThatDoesNotFitIsTakenBack) {
  const std::string before = LineOf(0, 0) + LineOf(0, 1);
  const std::string record = LineOf(0, 7);
  struct Case {
    const char* name;
    std::size_t allowed;  // bytes of the record under the limit
  };
  for (const Case& c :
       {Case{"not a byte", 0}, Case{"one byte", 1}, Case{"half the record", record.size() / 2},
        Case{"all but its line feed", record.size() - 1}}) {
    SCOPED_TRACE(c.name);
    {
      std::ofstream out(path_, std::ios::binary | std::ios::trunc);
      out << before;
    }
    int code = -1;
    const std::string error = AppendAtTheLimit(path_, record, c.allowed, LineOf(0, 2), &code);
    EXPECT_EQ(code, 1) << "1: the record refused, the next one written; " << error;
    EXPECT_EQ(error, SystemErrorText(EFBIG));
    EXPECT_EQ(Read(path_), before + LineOf(0, 2));
  }
}

// One program's file fills (its size limit) while another keeps appending: the lines it takes
// back are its own, never the other's.
TEST_F(AppendFileTest, ALineTakenBackLeavesAnotherProgramsLines) {
  constexpr int kLines = 100;
  const auto other = Open(path_);
  ASSERT_NE(other, nullptr);
  // Both start at once: the child says when it is ready (and forks before the other's thread
  // runs, so it never inherits a lock that thread holds).
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  Child filling([&](std::string* report) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{200'000, 200'000};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 255;
    std::string error;
    const auto file = OpenAppendFile(path_.string(), &error);
    if (!file || ::write(ready[1], "r", 1) != 1) return 255;
    int written = 0;
    for (int n = 0; n < kLines; ++n) {
      if (file->Append(LineOf(1, n), &error)) {
        ++written;
      } else if (error != SystemErrorText(EFBIG)) {
        *report = error;
        return 255;
      }
    }
    return written;
  });
  ::close(ready[1]);
  int otherFailures = 0;
  std::thread otherProgram([&] {
    char go = 0;
    (void)::read(ready[0], &go, 1);
    for (int n = 0; n < kLines; ++n) {
      std::string error;
      if (!other->Append(LineOf(0, n), &error)) ++otherFailures;
    }
  });
  const int written = filling.Wait();
  otherProgram.join();
  ::close(ready[0]);
  ASSERT_NE(written, 255) << filling.report;
  EXPECT_EQ(otherFailures, 0);
  EXPECT_LT(written, kLines) << "the limit was never reached";

  const Seen seen = Parse(Read(path_));
  EXPECT_TRUE(seen.broken.empty())
      << seen.broken.size() << " broken lines, the first " << seen.broken.front();
  int others = 0;
  int own = 0;
  for (const auto& [line, count] : seen.whole) {
    EXPECT_EQ(count, 1);
    (line.first == 0 ? others : own) += count;
  }
  EXPECT_EQ(others, kLines);
  EXPECT_EQ(own, written);
}

// A log rotation renames the file (and may make a new one in its place) or removes it: the next
// line goes to the path's file, never into the old one.
TEST_F(AppendFileTest, ARotatedFileIsFollowed) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& path, const fs::path& rotated)> rotate;
  };
  const Case cases[] = {
      {"renamed", [](const fs::path& path, const fs::path& rotated) { fs::rename(path, rotated); }},
      {"renamed, a new one made",
       [](const fs::path& path, const fs::path& rotated) {
         fs::rename(path, rotated);
         const std::ofstream made(path);
       }},
      {"removed", [](const fs::path& path, const fs::path&) { fs::remove(path); }},
  };
  const fs::path rotated = folder_ / "audit.jsonl.1";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path_);
    fs::remove(rotated);
    const auto file = Open(path_);
    ASSERT_NE(file, nullptr);
    std::string error;
    ASSERT_TRUE(file->Append("before\n", &error)) << error;
    c.rotate(path_, rotated);
    ASSERT_TRUE(file->Append("after\n", &error)) << error;
    ASSERT_TRUE(file->Append("later\n", &error)) << error;
    EXPECT_EQ(Read(path_), "after\nlater\n");
    if (fs::exists(rotated)) {
      EXPECT_EQ(Read(rotated), "before\n");
    }
  }
}

// The file named by a relative path stays the one appended to when the program changes its
// folder.
TEST_F(AppendFileTest, ARelativePathKeepsItsFileWhenTheFolderChanges) {
  const fs::path start = fs::current_path();
  fs::current_path(folder_);
  const auto file = Open("relative.jsonl");
  fs::create_directory(folder_ / "elsewhere");
  fs::current_path(folder_ / "elsewhere");
  std::string error;
  const bool appended = file != nullptr && file->Append("line\n", &error);
  fs::current_path(start);
  EXPECT_TRUE(appended) << error;
  EXPECT_EQ(Read(folder_ / "relative.jsonl"), "line\n");
  EXPECT_FALSE(fs::exists(folder_ / "elsewhere" / "relative.jsonl"));
}

// A pipe or a device (--log-file /dev/stderr) can be neither locked nor cut back: it is written
// as it is, and a device that refuses says why.
TEST_F(AppendFileTest, APipeOrADeviceIsWrittenWithoutALock) {
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  {
    const auto file = Open("/dev/fd/" + std::to_string(pipe[1]));
    ::close(pipe[1]);
    ASSERT_NE(file, nullptr);
    std::string error;
    EXPECT_TRUE(file->Append("one\n", &error)) << error;
    EXPECT_TRUE(file->Append("two\n", &error)) << error;
  }
  std::string got;
  char buffer[64];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
    got.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe[0]);
  EXPECT_EQ(got, "one\ntwo\n");

  const auto full = Open("/dev/full");
  ASSERT_NE(full, nullptr);
  std::string error;
  EXPECT_FALSE(full->Append("record\n", &error));
  EXPECT_EQ(error, SystemErrorText(ENOSPC));
}
#endif

}  // namespace
}  // namespace quorvex
