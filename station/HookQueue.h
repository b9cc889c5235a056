#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quorvex::station {

// A slot's hooks, run one after another in the order their units ended, on a thread of their
// own: the slot shows its verdict and goes on with the next unit while a hook (a label
// printer, the plant's MES) takes its time, and the hooks of one slot never overtake each
// other.
class HookQueue {
 public:
  HookQueue() = default;
  ~HookQueue();  // Finish()
  HookQueue(const HookQueue&) = delete;
  HookQueue& operator=(const HookQueue&) = delete;

  // Queues a run; the thread starts with the first.
  void Add(std::function<void()> run);
  // Runs what is queued, then ends the thread: every unit ended is told to its hook.
  void Finish();

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable added_;
  std::deque<std::function<void()>> runs_;
  bool finishing_ = false;
  std::thread thread_;
};

}  // namespace quorvex::station
