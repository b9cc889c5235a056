/*
 * Runs queued callables one at a time on a single worker thread, in the order Add received them.
 * mutex_ guards runs_, finishing_ and thread_, and added_ wakes the worker.
 */
#include "HookQueue.h"

#include <utility>

namespace quorvex::station {

HookQueue::~HookQueue() { Finish(); }

void HookQueue::Add(std::function<void()> run) {
  {
    const std::lock_guard lock(mutex_);
    runs_.push_back(std::move(run));
    // The worker starts lazily, and again after a Finish; finishing_ is reset so the new worker
    // does not stop on an empty queue.
    if (!thread_.joinable()) {
      finishing_ = false;
      thread_ = std::thread([this] { Work(); });
    }
  }
  added_.notify_one();
}

void HookQueue::Finish() {
  std::thread thread;
  {
    const std::lock_guard lock(mutex_);
    finishing_ = true;
    // thread_ is moved out under the lock and joined outside it, because the worker needs the lock
    // to drain the queue.
    thread = std::move(thread_);
  }
  added_.notify_one();
  if (thread.joinable()) thread.join();
}

void HookQueue::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    added_.wait(lock, [this] { return !runs_.empty() || finishing_; });
    // The queue is drained before anything else, so the worker ends only once the queue is empty
    // and finishing_ is set.
    if (runs_.empty()) return;
    std::function<void()> run = std::move(runs_.front());
    runs_.pop_front();
    // The lock is released while a run goes, so Add never waits for a hook.
    lock.unlock();
    run();
    lock.lock();
  }
}

}  // namespace quorvex::station
