// The append-only file on Windows: a handle opened with FILE_APPEND_DATA only, so that each
// WriteFile goes to the end of the file; the program's mutex keeps its threads one at a time,
// and a lock taken with LockFileEx keeps programs apart. Not every system keeps concurrent
// appends whole by itself (Wine loses and breaks lines without both).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "AppendFile.h"
#include "UniqueHandle.h"
#include "Utf16.h"

namespace quorvex {
namespace {

// One for the whole program, not one per file: the slots of a station append through one
// object, and two objects of one program may name the same file.
std::mutex& ProgramAppends() {
  static std::mutex appends;
  return appends;
}

std::string WindowsError(DWORD code = ::GetLastError()) {
  return "Windows error " + std::to_string(code);
}

// The byte that every program appending to the file locks: far past any end a file reaches.
// A lock on Windows is enforced: a locked range of the data would refuse the writes of this
// program's own append handle, and the reads of anyone reading the file meanwhile.
constexpr DWORD kLockOffsetLow = 0xFFFFFFFEu;
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFFu;

class Win32AppendFile final : public AppendFile {
 public:
  Win32AppendFile(UniqueHandle append, UniqueHandle control, bool canCut)
      : append_(std::move(append)), control_(std::move(control)), canCut_(canCut) {}

  bool Append(const std::string& line, std::string* error) override {
    const std::lock_guard oneAtATime(ProgramAppends());
    std::size_t written = 0;
    // A pipe or a console has no end to lock and no size to go back to (see control_).
    if (!control_.Valid()) return WriteAll(line, &written, error) && MakeDurable(error);

    OVERLAPPED where{};
    where.Offset = kLockOffsetLow;
    where.OffsetHigh = kLockOffsetHigh;
    // Waits for the lock (the handle is synchronous). A file system that keeps no locks is
    // appended to without one: the record matters more than the lock.
    const bool locked =
        ::LockFileEx(control_.Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &where) != FALSE;
    LARGE_INTEGER before{};
    bool ok = ::GetFileSizeEx(control_.Get(), &before) != FALSE;
    if (!ok) *error = WindowsError();
    ok = ok && WriteAll(line, &written, error) && MakeDurable(error);
    // A line that is not all there, or not durable, is taken back: the program reports it
    // unwritten, so the file must not keep it either, and half a line would have the next
    // record glued onto it.
    if (!ok && written > 0) TakeBack(before, written, error);
    if (locked) ::UnlockFileEx(control_.Get(), 0, 1, 0, &where);
    return ok;
  }

 private:
  // Writes all of `rest`; a short write is continued, so the line keeps its line feed.
  // *written counts the bytes that went in, whatever the outcome.
  bool WriteAll(std::string_view rest, std::size_t* written, std::string* error) {
    while (!rest.empty()) {
      DWORD n = 0;
      if (::WriteFile(append_.Get(), rest.data(), static_cast<DWORD>(rest.size()), &n, nullptr) ==
          FALSE) {
        *error = WindowsError();
        *written += n;
        return false;
      }
      if (n == 0) {
        *error = "nothing written";
        return false;
      }
      *written += n;
      rest.remove_prefix(n);
    }
    return true;
  }

  // On the disk before the run is reported ended; a pipe or a console needs no flushing.
  bool MakeDurable(std::string* error) {
    if (::GetFileType(append_.Get()) == FILE_TYPE_DISK &&
        ::FlushFileBuffers(append_.Get()) == FALSE) {
      *error = WindowsError();
      return false;
    }
    return true;
  }

  // Cuts the file back to `size`, what it held before this line, provided it holds exactly
  // that and the `written` bytes of this line: a program that appends without the lock and
  // has written since keeps its line. The cause already in *error stays first.
  void TakeBack(LARGE_INTEGER size, std::size_t written, std::string* error) {
    const std::string notTakenBack = "; the part of the line written stays in the file: ";
    if (!canCut_) {
      *error += notTakenBack + "the file may only be appended to";
      return;
    }
    LARGE_INTEGER now{};
    if (::GetFileSizeEx(control_.Get(), &now) == FALSE) {
      *error += notTakenBack + WindowsError();
      return;
    }
    if (now.QuadPart != size.QuadPart + static_cast<LONGLONG>(written)) {
      *error += notTakenBack + "another program has appended since";
      return;
    }
    if (::SetFilePointerEx(control_.Get(), size, nullptr, FILE_BEGIN) == FALSE ||
        ::SetEndOfFile(control_.Get()) == FALSE) {
      *error += notTakenBack + WindowsError();
    }
  }

  UniqueHandle append_;  // FILE_APPEND_DATA only: every write lands at the end
  // The same file, for its lock, its size and cutting it back; none: a pipe or a console (or
  // a file this program may not open again), written without either.
  UniqueHandle control_;
  const bool canCut_;  // control_ may write: it can cut the file back
};

}  // namespace

std::unique_ptr<AppendFile> OpenAppendFile(const std::string& path, std::string* error) {
  UniqueHandle append(::CreateFileW(WideFromUtf8(path).c_str(), FILE_APPEND_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!append.Valid()) {
    *error = WindowsError();
    return nullptr;
  }
  // The append handle can neither be locked (LockFileEx wants read or write access) nor cut
  // back (SetEndOfFile wants write access), and giving it write access would make its writes
  // go where its file pointer is, not to the end. So a second handle of the file does both.
  // The path still names the same file: the append handle does not share deletion, so the
  // file can be neither renamed nor removed while it is open. A file whose rights allow
  // appending only gets a handle that can lock it, at least.
  UniqueHandle control;
  bool canCut = false;
  if (::GetFileType(append.Get()) == FILE_TYPE_DISK) {
    const auto reopen = [&](DWORD access) {
      return UniqueHandle(::CreateFileW(WideFromUtf8(path).c_str(), access,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    };
    control = reopen(GENERIC_WRITE);
    canCut = control.Valid();
    if (!canCut) control = reopen(GENERIC_READ);
  }
  return std::make_unique<Win32AppendFile>(std::move(append), std::move(control), canCut);
}

}  // namespace quorvex
