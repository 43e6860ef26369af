#include "base/work_crew.h"

#include <system_error>
#include <utility>

namespace plova::rt {

WorkCrew::WorkCrew(unsigned helpers) {
  threads_.reserve(helpers);
  for (unsigned worker = 1; worker <= helpers; ++worker) {
    try {
      threads_.emplace_back([this, worker] { serve(worker); });
    } catch (const std::system_error&) {
      break;  // the system has no more threads to give: fewer helpers
    }
  }
}

WorkCrew::~WorkCrew() {
  // A job still running is given up: the tasks not yet taken are not run.
  next_.store(count_);
  wait();
  {
    std::lock_guard<std::mutex> held(lock_);
    stopping_ = true;
  }
  job_posted_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkCrew::start(size_t count, Task task) {
  {
    std::lock_guard<std::mutex> held(lock_);
    task_ = std::move(task);
    count_ = count;
    next_.store(0);
    helpers_done_ = 0;
    running_ = true;
    ++job_;
  }
  job_posted_.notify_all();
}

void WorkCrew::wait() {
  if (!running_) return;
  run_tasks(0);
  std::unique_lock<std::mutex> held(lock_);
  // Every helper reports on every job, so that none is still on its way into this one when the
  // next is posted.
  job_done_.wait(held, [&] { return helpers_done_ == threads_.size(); });
  running_ = false;
  task_ = nullptr;
}

void WorkCrew::serve(unsigned worker) {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> held(lock_);
  for (;;) {
    job_posted_.wait(held, [&] { return stopping_ || job_ != seen; });
    if (stopping_) return;
    seen = job_;
    held.unlock();
    run_tasks(worker);
    held.lock();
    if (++helpers_done_ == threads_.size()) job_done_.notify_all();
  }
}

void WorkCrew::run_tasks(unsigned worker) {
  for (size_t i; (i = next_.fetch_add(1)) < count_;) task_(i, worker);
}

}  // namespace plova::rt
