#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "AuditReader.h"
#include "LargeBuffers.h"
#include "RecordLine.h"
#include "ReportTime.h"

namespace quorvex::report {

using ParserMaker = std::unique_ptr<RecordLineParser> (*)();

// Which station records a report keeps.
struct Selection {
  std::optional<std::string> job;   // the job file's absolute path, a NormalJobPath
  std::optional<std::string> host;  // the station PC that wrote them
  std::optional<Instant> since;     // inclusive
  std::optional<Instant> until;     // exclusive
};

// Text a Shift keeps for its records, all in one block.
struct TextRef {
  std::uint32_t at = 0;
  std::uint32_t size = 0;
};

// One kept record, small and without allocations of its own: a year of a line's records stays
// a few tens of megabytes and sorts quickly. Hosts, jobs and ports repeat on every record and
// are kept once (Name); times and numbers are kept in one block of text (Text).
struct ShiftRecord {
  Instant instant = 0;
  TextRef time;  // as the record writes it; empty when it is UtcSecond(instant), not kept
  TextRef serial;
  bool numbered = false;  // whether the record has a number (`serial`)
  std::uint32_t host = 0;
  std::uint32_t job = 0;
  std::uint32_t port = 0;
  std::optional<std::int64_t> unit;
  std::int64_t slot = 0;
  std::int64_t exit = 0;
  double seconds = 0;
};

// A shift's records in report order, kept in parts: the two halves of a large file are read
// into parts of their own and stay there, not copied into one list.
class RecordList {
 public:
  // Each part's records in huge pages: a year of them is some 25 MB. Each part's own line of
  // the cache: the two threads that read a file's halves push records onto two parts side by
  // side, and a line they both wrote would pass between their cores at every record.
  struct alignas(64) Part : std::vector<ShiftRecord, LargeAllocator<ShiftRecord>> {
    using vector::vector;
  };
  using Parts = std::vector<Part>;

  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = ShiftRecord;
    using difference_type = std::ptrdiff_t;
    using pointer = const ShiftRecord*;
    using reference = const ShiftRecord&;

    Iterator() = default;
    Iterator(const Parts* parts, std::size_t part) : parts_(parts), part_(part) { SkipEmpty(); }
    reference operator*() const { return (*parts_)[part_][at_]; }
    pointer operator->() const { return &**this; }
    Iterator& operator++() {
      if (++at_ == (*parts_)[part_].size()) {
        at_ = 0;
        ++part_;
        SkipEmpty();
      }
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const {
      return part_ == other.part_ && at_ == other.at_;
    }

   private:
    void SkipEmpty() {
      while (part_ < parts_->size() && (*parts_)[part_].empty()) ++part_;
    }

    const Parts* parts_ = nullptr;
    std::size_t part_ = 0;
    std::size_t at_ = 0;
  };

  explicit RecordList(const Parts& parts) : parts_(parts) {}
  [[nodiscard]] Iterator begin() const { return {&parts_, 0}; }
  [[nodiscard]] Iterator end() const { return {&parts_, parts_.size()}; }
  [[nodiscard]] std::size_t size() const;
  [[nodiscard]] bool empty() const { return size() == 0; }
  const ShiftRecord& operator[](std::size_t i) const;
  [[nodiscard]] const ShiftRecord& front() const { return *begin(); }
  [[nodiscard]] const ShiftRecord& back() const;

 private:
  const Parts& parts_;
};

// The station records of one or more audit files that a selection keeps, in report order: by
// time, ties in file and line order.
class Shift {
 public:
  explicit Shift(Selection selection) : selection_(std::move(selection)) {}
  // Moved, never copied: the last names looked up are views of its own.
  Shift(Shift&&) = default;
  Shift& operator=(Shift&&) = default;
  Shift(const Shift&) = delete;
  Shift& operator=(const Shift&) = delete;

  // Reads one more audit file with the line parsers `make` gives; false with *error set when
  // it cannot be read. A large file is read in two halves at once, one a thread.
  bool Read(const std::string& path, ParserMaker make, std::string* error);
  // Puts the records in report order; after the last Read.
  void Sort();

  // A station record whose `time` does not parse is no record either.
  void Take(const RecordFields& fields);

  [[nodiscard]] RecordList Records() const { return RecordList(parts_); }
  [[nodiscard]] std::size_t Skipped() const { return skipped_; }
  [[nodiscard]] const std::string& Name(std::uint32_t id) const { return names_[id]; }
  [[nodiscard]] std::string_view Text(TextRef text) const {
    return std::string_view(texts_).substr(text.at, text.size);
  }
  // The record's time as it wrote it.
  [[nodiscard]] std::string Time(const ShiftRecord& r) const {
    return r.time.size == 0 ? UtcSecond(r.instant) : std::string(Text(r.time));
  }
  // The record's number; nothing when it has none.
  [[nodiscard]] std::optional<std::string_view> Serial(const ShiftRecord& r) const {
    return r.numbered ? std::optional(Text(r.serial)) : std::nullopt;
  }
  // The jobs of the records, in the order they first appear.
  [[nodiscard]] std::vector<std::uint32_t> Jobs() const;

 private:
  bool ReadPart(const std::string& path, RecordLineParser& parser, ByteRange range,
                std::string* error);
  // Takes over the records of a shift that read the part of a file after this one's.
  void Append(Shift&& later);
  // The part that records are taken into.
  RecordList::Part& Last() {
    if (parts_.empty()) parts_.emplace_back();
    return parts_.back();
  }
  // The names last looked up in one field, each in a place of its own by its length and its
  // last character: a file's records mostly repeat the host and job of the record before, and
  // a station's few ports (ttyUSB0, ttyUSB1, ...) take turns.
  struct RecentNames {
    std::array<std::pair<std::string_view, std::uint32_t>, 32> names{};
    static std::size_t Place(std::string_view name) {
      return name.empty() ? 0 : (name.size() * 7 + static_cast<unsigned char>(name.back())) % 32;
    }
  };
  // The id of a name, looked up in `recent` first.
  std::uint32_t Intern(std::string_view name, RecentNames* recent);
  std::uint32_t Intern(std::string_view name);
  TextRef Keep(std::string_view text);

  Selection selection_;
  RecordList::Parts parts_;
  std::size_t skipped_ = 0;
  // In huge pages from their start: a year's times and numbers are some 8 MB.
  std::basic_string<char, std::char_traits<char>, LargeAllocator<char>> texts_;
  RecordDay day_;
  RecentNames hosts_;
  RecentNames jobs_;
  RecentNames ports_;
  // Looked up by the parser's views, without a string made for every record.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>{}(name);
    }
  };
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::uint32_t, NameHash, std::equal_to<>> ids_;
};

}  // namespace quorvex::report
