#pragma once

#include <memory>
#include <string>

namespace quorvex {

// A file opened for appending, where each line goes in whole and alone, however many threads
// and programs share the file:
// - the appends of one program go one at a time, whichever thread or object makes them;
// - every append holds the file's lock, which every program appending with this class takes
//   too (flock on POSIX, LockFileEx on Windows), so no two lines interleave or land on each
//   other even where the system's own append does not keep concurrent writes apart;
// - a line that cannot be written whole and made durable (a full disk, a quota, a size limit)
//   is taken back: the file is cut back to its size before the line, so it never holds half
//   a line that the next one would be glued onto.
// A pipe or a terminal (`/dev/stderr`) is written without a lock and without taking back.
// On POSIX a file renamed or removed under the program (a log rotation) is followed: the next
// line goes to a file of that path again, created when missing.
class AppendFile {
 public:
  virtual ~AppendFile() = default;
  // Writes the whole line (a short write is continued, never left without its line feed),
  // then makes it durable. false with *error set (the system's reason) when it cannot; the
  // file then holds none of the line.
  virtual bool Append(const std::string& line, std::string* error) = 0;
};

// Opens (creating it when missing) the file for appending; nullptr with *error set when it
// cannot be opened so.
std::unique_ptr<AppendFile> OpenAppendFile(const std::string& path, std::string* error);

}  // namespace quorvex
