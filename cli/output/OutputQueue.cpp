#include "OutputQueue.h"

#include <utility>

namespace quorvex::cli {

OutputQueue::OutputQueue(Sink sink, DroppedNote droppedNote, Limits limits, RoomNow roomNow)
    : sink_(std::move(sink)),
      droppedNote_(std::move(droppedNote)),
      limits_(limits),
      roomNow_(std::move(roomNow)) {}

OutputQueue::~OutputQueue() {
  {
    std::unique_lock lock(mutex_);
    closing_ = true;
  }
  queued_.notify_all();
  if (writer_.joinable()) writer_.join();
}

bool OutputQueue::Push(StandardStream stream, std::string text, Keep keep) {
  if (text.empty()) return true;
  {
    std::unique_lock lock(mutex_);
    if (WroteAtOnce(lock, stream, text)) return true;
    if (keep == Keep::WithinBound && waitingBytes_ + text.size() > limits_.dropAbove) {
      ++dropped_;
      ++droppedUntold_;
      return false;
    }
    waitingBytes_ += text.size();
    pieces_.push_back({stream, std::move(text)});
    ++pushed_;
    if (!writer_.joinable()) writer_ = std::thread([this] { Write(); });
  }
  queued_.notify_one();
  return true;
}

bool OutputQueue::WroteAtOnce(std::unique_lock<std::mutex>& lock, StandardStream stream,
                              const std::string& text) {
  // Handing a line to the writer wakes its thread for every line; on a busy PC each wake-up
  // may wait for a processor, and the run that handed it over with it. Whatever came before
  // must have been written first, and a count of lines left out is the writer's to tell.
  if (!roomNow_ || writingAtOnce_ || handled_ != pushed_ || droppedUntold_ > 0 ||
      !roomNow_(stream, text.size())) {
    return false;
  }
  writingAtOnce_ = true;
  ++pushed_;
  lock.unlock();
  sink_(stream, text);
  lock.lock();
  writingAtOnce_ = false;
  ++handled_;
  const bool queuedMeanwhile = !pieces_.empty();
  lock.unlock();
  if (queuedMeanwhile) queued_.notify_one();
  written_.notify_all();
  return true;
}

bool OutputQueue::Backlogged() const {
  const std::lock_guard lock(mutex_);
  return waitingBytes_ > limits_.thinAbove;
}

void OutputQueue::Flush() {
  std::unique_lock lock(mutex_);
  const std::size_t target = pushed_;
  written_.wait(lock, [&] { return handled_ >= target; });
}

bool OutputQueue::FlushFor(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  const std::size_t target = pushed_;
  return written_.wait_for(lock, limit, [&] { return handled_ >= target; });
}

std::size_t OutputQueue::Dropped() const {
  const std::lock_guard lock(mutex_);
  return dropped_;
}

void OutputQueue::Write() {
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return !writingAtOnce_ && (!pieces_.empty() || closing_); });
    if (pieces_.empty()) return;  // closing, and all written
    Piece piece = std::move(pieces_.front());
    pieces_.pop_front();
    lock.unlock();
    sink_(piece.stream, piece.text);
    lock.lock();
    waitingBytes_ -= piece.text.size();
    ++handled_;
    // Once the reader has caught up, it is told what it missed, after what came before.
    if (droppedUntold_ > 0 && pieces_.empty() && droppedNote_) {
      std::string note = droppedNote_(droppedUntold_);
      droppedUntold_ = 0;
      lock.unlock();
      sink_(StandardStream::Err, note);
      lock.lock();
    }
    written_.notify_all();
  }
}

}  // namespace quorvex::cli
