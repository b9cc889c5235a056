// The append-only file on POSIX: O_APPEND puts each write at the end of the file, the
// process's mutex keeps its threads one at a time, and the file's flock keeps programs apart.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>

#include "AppendFile.h"
#include "SystemErrorText.h"
#include "UniqueFd.h"

namespace quorvex {
namespace {

// One for the whole program, not one per file: the slots of a station append through one
// object, and two objects of one program may name the same file (the station's and a
// command's), possibly through different paths. Lines are few; waiting for another file's
// line costs nothing that matters.
std::mutex& ProgramAppends() {
  static std::mutex appends;
  return appends;
}

int Sync(int fd) {
#ifdef __linux__
  return ::fdatasync(fd);  // the data and the size; not the times
#else
  return ::fsync(fd);
#endif
}

UniqueFd OpenForAppending(const std::string& path) {
  return UniqueFd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
}

bool IsRegularFile(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// The file's lock between programs is flock, not fcntl's record locks. A record lock belongs
// to the process: closing any other descriptor of the same file in this program (the station
// reading the audit file back for its numbers) would drop it without a word, and it never
// keeps two objects of one program apart. A flock belongs to the open file description: it is
// held until it is released, and two opens of one file exclude each other even in one program.
// Threads that share one description share its flock too, hence the program's mutex first.
// Linux takes a flock on NFS as a lock of the whole file on the server.
// A file system that keeps no locks (ENOLCK, EOPNOTSUPP) is appended to without one, as the
// system's append alone allows: the record matters more than the lock.
bool Lock(int fd) {
  int locked = -1;
  do {
    locked = ::flock(fd, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  return locked == 0;
}

class FileUnlock {
 public:
  explicit FileUnlock(int fd) : fd_(fd) {}
  ~FileUnlock() {
    if (fd_ >= 0) ::flock(fd_, LOCK_UN);
  }
  FileUnlock(const FileUnlock&) = delete;
  FileUnlock& operator=(const FileUnlock&) = delete;

 private:
  int fd_;
};

// Writes all of `rest` at the end of the file; a short write (a signal, a quota) is continued.
// *written counts the bytes that went in, whatever the outcome.
bool WriteAll(int fd, std::string_view rest, std::size_t* written, std::string* error) {
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = n < 0 ? SystemErrorText(errno) : "nothing written";
      return false;
    }
    *written += static_cast<std::size_t>(n);
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// On the disk before the run is reported ended: the record must outlive a power cut. A full
// disk or a quota may first show here (delayed allocation, NFS).
bool MakeDurable(int fd, std::string* error) {
  int synced = -1;
  do {
    synced = Sync(fd);
  } while (synced != 0 && errno == EINTR);
  // A pipe or a terminal (--log-file /dev/stderr) cannot be synchronised, and need not be.
  if (synced != 0 && errno != EINVAL && errno != ENOTSUP) {
    *error = SystemErrorText(errno);
    return false;
  }
  return true;
}

class PosixAppendFile final : public AppendFile {
 public:
  PosixAppendFile(std::string path, UniqueFd fd)
      : path_(std::move(path)), fd_(std::move(fd)), regular_(IsRegularFile(fd_.Get())) {}

  bool Append(const std::string& line, std::string* error) override {
    const std::lock_guard oneAtATime(ProgramAppends());
    std::size_t written = 0;
    // A pipe or a terminal has no end to lock, no size to go back to, and is not rotated.
    if (!regular_)
      return WriteAll(fd_.Get(), line, &written, error) && MakeDurable(fd_.Get(), error);

    const bool locked = LockTheFileOfThePath();
    const FileUnlock unlock(locked ? fd_.Get() : -1);
    struct stat before {};
    if (::fstat(fd_.Get(), &before) != 0) {
      *error = SystemErrorText(errno);
      return false;
    }
    if (WriteAll(fd_.Get(), line, &written, error) && MakeDurable(fd_.Get(), error)) return true;
    // A line that is not all there, or not durable, is taken back: the program reports it
    // unwritten (a unit that passed counts as failed), so the file must not keep it either,
    // and half a line would have the next record glued onto it.
    if (written > 0) TakeBack(before.st_size, written, error);
    return false;
  }

 private:
  // Takes the lock of the file that the path names now. A file renamed away (a log rotation)
  // or removed is left for the path's new file, created when missing; whether the path still
  // names the file is checked again once it is locked, as a rotation may come between. When
  // the path cannot be opened, the line goes to the file held: kept there, rather than lost.
  bool LockTheFileOfThePath() {
    for (int attempt = 0;; ++attempt) {
      const bool locked = Lock(fd_.Get());
      if (attempt == 3 || PathNamesHeldFile()) return locked;
      UniqueFd fresh = OpenForAppending(path_);
      if (!fresh.Valid() || !IsRegularFile(fresh.Get())) return locked;
      if (locked) ::flock(fd_.Get(), LOCK_UN);
      fd_ = std::move(fresh);
    }
  }

  [[nodiscard]] bool PathNamesHeldFile() const {
    struct stat named {};
    struct stat held {};
    if (::stat(path_.c_str(), &named) != 0) return errno != ENOENT;
    if (::fstat(fd_.Get(), &held) != 0) return true;
    return named.st_dev == held.st_dev && named.st_ino == held.st_ino;
  }

  // Cuts the file back to `size`, what it held before this line, provided it holds exactly
  // that and the `written` bytes of this line: a program that appends without the lock and
  // has written since keeps its line. The cause already in *error stays first.
  void TakeBack(off_t size, std::size_t written, std::string* error) const {
    const std::string notTakenBack = "; the part of the line written stays in the file: ";
    struct stat now {};
    if (::fstat(fd_.Get(), &now) != 0) {
      *error += notTakenBack + SystemErrorText(errno);
      return;
    }
    if (now.st_size != size + static_cast<off_t>(written)) {
      *error += notTakenBack + "another program has appended since";
      return;
    }
    int cut = -1;
    do {
      cut = ::ftruncate(fd_.Get(), size);
    } while (cut != 0 && errno == EINTR);
    if (cut != 0) *error += notTakenBack + SystemErrorText(errno);
  }

  const std::string path_;  // absolute: the program may change its folder
  UniqueFd fd_;
  const bool regular_;
};

}  // namespace

std::unique_ptr<AppendFile> OpenAppendFile(const std::string& path, std::string* error) {
  UniqueFd fd = OpenForAppending(path);
  if (!fd.Valid()) {
    *error = SystemErrorText(errno);
    return nullptr;
  }
  std::error_code noFolder;
  std::string absolute = std::filesystem::absolute(path, noFolder).string();
  if (noFolder) absolute = path;
  return std::make_unique<PosixAppendFile>(std::move(absolute), std::move(fd));
}

}  // namespace quorvex
