#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "StandardStreams.h"

namespace quorvex::cli {

// What is written to the standard streams, queued and written by a thread of its own, so that
// a reader that stalls (a paused terminal, a pipe nobody empties for a while) never holds the
// runs that report: a port's thread only adds to the queue, or, when nothing waits in it and
// the reader has room now, writes its text itself. Text keeps its order across both streams.
class OutputQueue {
 public:
  // Writes one piece of text, whole, or gives up; called on the queue's own thread only.
  using Sink = std::function<void(StandardStream, std::string_view)>;
  // The line that says, on stderr, how many texts were left out while the reader was slow.
  using DroppedNote = std::function<std::string(std::size_t dropped)>;

  enum class Keep {
    Always,      // records, results, and the cursor's moves that later texts count on
    WithinBound  // log lines and messages: left out (and counted) past the memory bound
  };

  struct Limits {
    // Past this much waiting, Backlogged() tells the writers of progress to skip a step.
    std::size_t thinAbove = 16 * 1024;
    // Past this much waiting, texts that may be left out are.
    std::size_t dropAbove = 8 * 1024 * 1024;
  };

  // Whether `bytes` of text can be written to the stream at once, without waiting for the
  // reader (a pipe or terminal with room, a file): then the caller writes it itself, when
  // nothing is queued before it, and no thread is woken for it.
  using RoomNow = std::function<bool(StandardStream, std::size_t bytes)>;

  OutputQueue(Sink sink, DroppedNote droppedNote, Limits limits, RoomNow roomNow = nullptr);
  // Waits until everything queued has been written, then ends the thread: for a queue that
  // is not the program's own (which is never destroyed, its writer perhaps blocked at exit).
  ~OutputQueue();
  OutputQueue(const OutputQueue&) = delete;
  OutputQueue& operator=(const OutputQueue&) = delete;

  // Queues `text`; never waits for the reader. False when it was left out.
  bool Push(StandardStream stream, std::string text, Keep keep = Keep::Always);
  // More is waiting than a slow reader should be given more progress of.
  [[nodiscard]] bool Backlogged() const;
  // Waits until everything queued so far has been written (or given up).
  void Flush();
  // The same, for at most `limit`; true when everything was written.
  bool FlushFor(std::chrono::milliseconds limit);
  // Texts left out so far.
  [[nodiscard]] std::size_t Dropped() const;

 private:
  struct Piece {
    StandardStream stream;
    std::string text;
  };

  void Write();

  // Writes `text` on the caller's thread when nothing is queued or being written and the
  // stream has room for it; false when it must be queued instead. Called with `lock` held.
  bool WroteAtOnce(std::unique_lock<std::mutex>& lock, StandardStream stream,
                   const std::string& text);

  Sink sink_;
  DroppedNote droppedNote_;
  Limits limits_;
  RoomNow roomNow_;
  mutable std::mutex mutex_;
  std::condition_variable queued_;   // the writer waits for text
  std::condition_variable written_;  // flushes wait for the writer
  std::deque<Piece> pieces_;
  std::size_t waitingBytes_ = 0;
  std::size_t dropped_ = 0;
  std::size_t droppedUntold_ = 0;
  std::size_t pushed_ = 0;   // pieces queued so far
  std::size_t handled_ = 0;  // pieces written (or given up) so far
  bool closing_ = false;
  bool writingAtOnce_ = false;  // a caller is writing its text itself: the writer waits
  std::thread writer_;          // started with the first text
};

}  // namespace quorvex::cli
