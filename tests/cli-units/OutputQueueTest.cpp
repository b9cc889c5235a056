// The queue between the runs and the standard streams: a reader that stalls holds no run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "OutputQueue.h"

namespace quorvex::cli {
namespace {

// A reader that takes nothing until it is let go, and keeps what it was given, in order.
class StalledReader {
 public:
  void Take(StandardStream stream, std::string_view text) {
    std::unique_lock lock(mutex_);
    going_.wait(lock, [this] { return going_on_; });
    taken_.emplace_back(stream, std::string(text));
  }
  void GoOn() {
    {
      const std::lock_guard lock(mutex_);
      going_on_ = true;
    }
    going_.notify_all();
  }
  std::vector<std::pair<StandardStream, std::string>> Taken() {
    const std::lock_guard lock(mutex_);
    return taken_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable going_;
  bool going_on_ = false;
  std::vector<std::pair<StandardStream, std::string>> taken_;
};

OutputQueue MakeQueue(StalledReader& reader) {
  return OutputQueue([&reader](StandardStream s, std::string_view t) { reader.Take(s, t); },
                     [](std::size_t n) { return "left out " + std::to_string(n) + "\n"; },
                     {/*thinAbove=*/10, /*dropAbove=*/40});
}

// While the reader stalls every writer goes on (the test would hang otherwise): progress is
// told to thin out, lines past the bound are left out and counted, and what must never be
// lost (a record, a result) is kept past it. Once the reader goes on it gets everything
// kept, in the order written across both streams, and then, once, how much was left out.
TEST(OutputQueueTest, AStalledReaderHoldsNoWriterAndLosesNoRecord) {
  StalledReader reader;
  OutputQueue queue = MakeQueue(reader);
  EXPECT_FALSE(queue.Backlogged());
  EXPECT_TRUE(queue.Push(StandardStream::Out, "record 1\n"));  // 9 bytes waiting
  EXPECT_FALSE(queue.Backlogged());
  EXPECT_TRUE(queue.Push(StandardStream::Err, "log a\n", OutputQueue::Keep::WithinBound));
  EXPECT_TRUE(queue.Backlogged()) << "15 bytes wait, past 10";
  EXPECT_TRUE(queue.Push(StandardStream::Out, "log b 123456789\n", OutputQueue::Keep::WithinBound));
  EXPECT_FALSE(queue.Push(StandardStream::Out, "log c 123456789\n", OutputQueue::Keep::WithinBound))
      << "31 bytes wait: 16 more pass the bound of 40";
  EXPECT_TRUE(queue.Push(StandardStream::Out, "record 2 past the bound\n"));
  EXPECT_FALSE(queue.Push(StandardStream::Err, "log d\n", OutputQueue::Keep::WithinBound));
  EXPECT_EQ(queue.Dropped(), 2u);
  EXPECT_FALSE(queue.FlushFor(std::chrono::milliseconds(20))) << "the reader has taken nothing";

  reader.GoOn();
  queue.Flush();
  EXPECT_FALSE(queue.Backlogged());
  EXPECT_TRUE(queue.FlushFor(std::chrono::milliseconds(0)));
  const std::vector<std::pair<StandardStream, std::string>> expected{
      {StandardStream::Out, "record 1\n"},
      {StandardStream::Err, "log a\n"},
      {StandardStream::Out, "log b 123456789\n"},
      {StandardStream::Out, "record 2 past the bound\n"},
      {StandardStream::Err, "left out 2\n"}};
  EXPECT_EQ(reader.Taken(), expected);

  // Told once: what comes later is not followed by the note again.
  EXPECT_TRUE(queue.Push(StandardStream::Out, "log e\n", OutputQueue::Keep::WithinBound));
  queue.Flush();
  EXPECT_EQ(reader.Taken().back(), std::make_pair(StandardStream::Out, std::string("log e\n")));
  EXPECT_EQ(reader.Taken().size(), expected.size() + 1);
}

// A queue ends only once its reader has everything: nothing queued is lost at its end.
TEST(OutputQueueTest, EndsOnlyOnceAllIsWritten) {
  StalledReader reader;
  {
    OutputQueue queue = MakeQueue(reader);
    for (int i = 0; i < 5; ++i) queue.Push(StandardStream::Out, std::to_string(i));
    reader.GoOn();
  }
  ASSERT_EQ(reader.Taken().size(), 5u);
  EXPECT_EQ(reader.Taken().back().second, "4");
}

// A reader with room takes a text on the thread that wrote it, woken for nothing; a reader
// without room, or any text behind one still waiting, goes through the writer's thread, and
// the order of what was written holds across both ways.
TEST(OutputQueueTest, WritesAtOnceOnlyWhenTheReaderHasRoomAndNothingWaitsBeforeIt) {
  StalledReader reader;
  std::mutex mutex;
  std::vector<std::pair<std::string, bool>> writtenBy;  // text, on the caller's thread
  std::atomic<bool> room{true};
  const std::thread::id caller = std::this_thread::get_id();
  OutputQueue queue(
      [&](StandardStream s, std::string_view t) {
        {
          const std::lock_guard lock(mutex);
          writtenBy.emplace_back(std::string(t), std::this_thread::get_id() == caller);
        }
        if (std::this_thread::get_id() != caller) reader.Take(s, t);
      },
      nullptr, {}, [&](StandardStream, std::size_t) { return room.load(); });

  queue.Push(StandardStream::Out, "a\n");  // room: at once
  room = false;
  queue.Push(StandardStream::Out, "b\n");  // no room: queued, the writer stalls on it
  room = true;
  queue.Push(StandardStream::Err, "c\n");  // room, but b waits before it: queued
  EXPECT_FALSE(queue.FlushFor(std::chrono::milliseconds(20)));
  reader.GoOn();
  queue.Flush();
  queue.Push(StandardStream::Out, "d\n");  // all written: at once again

  const std::lock_guard lock(mutex);
  const std::vector<std::pair<std::string, bool>> expected{
      {"a\n", true}, {"b\n", false}, {"c\n", false}, {"d\n", true}};
  EXPECT_EQ(writtenBy, expected);
}

}  // namespace
}  // namespace quorvex::cli
