#include "StandardStreams.h"

#include <atomic>

#include "OutputQueue.h"

namespace quorvex::cli {
namespace {

std::atomic<bool> g_works[2] = {true, true};

std::atomic<bool>& Works(StandardStream stream) {
  return g_works[stream == StandardStream::Out ? 0 : 1];
}

// The queue's writer: the one place that writes to the streams.
void WriteNow(StandardStream stream, std::string_view text) {
  if (!Works(stream) || text.empty()) return;
  std::string error;
  bool readerGone = false;
  if (WriteAllToStandard(stream, text, &error, &readerGone)) return;
  Works(stream) = false;
  // A reader that closed the pipe has read all it wanted (| head): nothing to say. Any other
  // failure gets one line on stderr, where the program's own remarks go; stdout carries only
  // what a script reads, so a failed stderr is noted nowhere.
  if (readerGone || stream != StandardStream::Out || !Works(StandardStream::Err)) return;
  const std::string note =
      "quorvex-cli: cannot write to stdout (" + error + "); the runs go on without it\n";
  std::string ignored;
  if (!WriteAllToStandard(StandardStream::Err, note, &ignored, &readerGone)) {
    Works(StandardStream::Err) = false;
  }
}

std::string DroppedNote(std::size_t dropped) {
  return "quorvex-cli: " + std::to_string(dropped) +
         " log lines and messages were left out: the output's reader was too slow\n";
}

// Made once and never destroyed: at the program's exit its writer may still be blocked on a
// reader that stalls, and nothing may pull the queue from under it.
OutputQueue& Queue() {
  static auto* const queue = new OutputQueue(WriteNow, DroppedNote, {}, StandardHasRoomFor);
  return *queue;
}

}  // namespace

void WriteStandard(StandardStream stream, std::string_view text) {
  if (!Works(stream)) return;
  Queue().Push(stream, std::string(text));
}

void WriteStandardLine(StandardStream stream, std::string_view text) {
  if (!Works(stream)) return;
  Queue().Push(stream, std::string(text), OutputQueue::Keep::WithinBound);
}

bool StandardBacklogged() { return Queue().Backlogged(); }

void FlushStandard() { Queue().Flush(); }

bool FlushStandardFor(std::chrono::milliseconds limit) { return Queue().FlushFor(limit); }

bool StandardStreamWorks(StandardStream stream) { return Works(stream); }

void Error(const std::string& text) {
  WriteStandard(StandardStream::Err, "quorvex-cli: " + text + "\n");
}

}  // namespace quorvex::cli
