#include "AuditReader.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "LargeBuffers.h"
#include "SystemErrorText.h"

namespace quorvex::report {
namespace {

constexpr std::size_t kBlock = 1024 * 1024;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool Blank(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

using LineBuffer = std::vector<char, LargeAllocator<char>>;

// A block and its padding, with room for the part of a line kept from the block before: the
// buffer is not moved as it takes the next block.
LineBuffer Buffer() {
  LineBuffer buffer;
  buffer.reserve(2 * kBlock);
  buffer.resize(kBlock + kLinePadding);
  return buffer;
}

// The lines of a file as they arrive, each handed over with kLinePadding bytes after it.
class LineSplitter {
 public:
  LineSplitter(RecordLineParser& parser, const std::function<void(const RecordFields&)>& record,
               ReadCounts* counts, ByteRange range)
      : parser_(parser),
        record_(record),
        counts_(counts),
        buffer_(Buffer()),
        offset_(range.begin == 0 ? 0 : range.begin - 1),
        end_(range.end),
        lastLine_(range.lastLineWithoutFeed),
        // From the byte before `begin` on, the first line ends where the part's first line
        // starts: it belongs to the part before.
        dropFirst_(range.begin > 0) {}

  // Where in the file the reading starts.
  [[nodiscard]] std::uintmax_t Start() const { return offset_; }
  // Every line of the range has been read.
  [[nodiscard]] bool Done() const { return done_; }

  // Room for the next read: at least a block after the part line kept from the last one.
  char* Room(std::size_t* size) {
    if (buffer_.size() - kLinePadding - used_ < kBlock) {
      buffer_.resize(used_ + kBlock + kLinePadding);
    }
    *size = buffer_.size() - kLinePadding - used_;
    return buffer_.data() + used_;
  }

  // `count` bytes have been read into Room(): every line they end is read.
  void Took(std::size_t count) {
    const std::size_t scanFrom = used_;
    used_ += count;
    std::size_t begin = 0;
    const char* data = buffer_.data();
    for (std::size_t at = scanFrom; at < used_ && !done_;) {
      const void* found = std::memchr(data + at, '\n', used_ - at);
      if (found == nullptr) break;
      const std::size_t end = static_cast<const char*>(found) - data;
      Line(std::string_view(data + begin, end - begin));
      begin = at = end + 1;
    }
    if (begin > 0) counts_->wholeLinesEnd = offset_ + begin;
    // The part of a line still to come stays, moved to the front.
    std::memmove(buffer_.data(), data + begin, used_ - begin);
    used_ -= begin;
    offset_ += begin;
    // A line that starts at the range's end or later is the next part's, however it ends.
    if (offset_ >= end_) done_ = true;
    if (used_ > kLongestLine) {
      // Not a record, however it ends: the rest of it is passed over as it arrives.
      overlong_ = true;
      offset_ += used_;
      used_ = 0;
    }
    ShrinkAfterLongLine();
  }

  // The file has ended: a last line without its line feed is read too.
  void Ended() {
    if ((used_ > 0 || overlong_) && !done_ && lastLine_) {
      Line(std::string_view(buffer_.data(), used_));
    }
    used_ = 0;
  }

 private:
  void Line(std::string_view line) {
    // `offset_` is where the buffer starts in the file; the line starts `line.data()` into it.
    const std::uintmax_t start =
        offset_ + static_cast<std::uintmax_t>(line.data() - buffer_.data());
    if (dropFirst_) {
      dropFirst_ = false;
      overlong_ = false;
      return;
    }
    if (overlong_) {
      overlong_ = false;
      ++counts_->skipped;
      return;
    }
    if (start >= end_) {
      done_ = true;
      return;
    }
    // A file saved once by an editor that marks UTF-8.
    if (start == 0 && line.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
      line.remove_prefix(kByteOrderMark.size());
    }
    if (Blank(line)) return;
    const LineKind kind = parser_.Parse(line, &fields_);
    if (kind == LineKind::Station) record_(fields_);
    if (kind == LineKind::NotRecord) ++counts_->skipped;
  }

  // A buffer grown for one long line goes back to its usual size once that line is read.
  void ShrinkAfterLongLine() {
    if (buffer_.size() > 4 * kBlock && used_ < kBlock) {
      LineBuffer smaller = Buffer();
      std::memcpy(smaller.data(), buffer_.data(), used_);
      buffer_.swap(smaller);
    }
  }

  RecordLineParser& parser_;
  const std::function<void(const RecordFields&)>& record_;
  ReadCounts* counts_;
  LineBuffer buffer_;
  std::size_t used_ = 0;
  std::uintmax_t offset_;  // of buffer_[0] in the file
  std::uintmax_t end_;
  bool lastLine_;
  bool dropFirst_;
  bool overlong_ = false;
  bool done_ = false;
  RecordFields fields_;
};

}  // namespace

bool ReadAuditFile(const std::string& path, RecordLineParser& parser,
                   const std::function<void(const RecordFields&)>& record, ReadCounts* counts,
                   std::string* error, ByteRange range) {
  // As a u8 path, so that Windows takes the UTF-8 bytes through its wide calls.
  const std::filesystem::path file(std::u8string(path.begin(), path.end()));
  std::error_code folder;
  if (std::filesystem::is_directory(file, folder)) {
    *error = "a folder, not a file";
    return false;
  }
  errno = 0;
  std::ifstream in;
  // Unbuffered: each block is read straight into the splitter's buffer, not copied through
  // the stream's own.
  in.rdbuf()->pubsetbuf(nullptr, 0);
  in.open(file, std::ios::binary);
  if (!in) {
    *error = SystemErrorText(errno != 0 ? errno : ENOENT);
    return false;
  }
  counts->wholeLinesEnd = range.begin;
  LineSplitter lines(parser, record, counts, range);
  if (lines.Start() > 0 && !in.seekg(static_cast<std::streamoff>(lines.Start()))) {
    *error = SystemErrorText(errno != 0 ? errno : EIO);
    return false;
  }
  while (!lines.Done()) {
    std::size_t room = 0;
    char* into = lines.Room(&room);
    errno = 0;
    in.read(into, static_cast<std::streamsize>(room));
    const auto count = static_cast<std::size_t>(in.gcount());
    if (in.bad()) {
      *error = SystemErrorText(errno != 0 ? errno : EIO);
      return false;
    }
    lines.Took(count);
    if (in.eof() || count == 0) {
      lines.Ended();
      break;
    }
  }
  return true;
}

}  // namespace quorvex::report
