// base/ is the ground floor of the run-time: results, the clock, DOS paths, file services and
// locks, host files, character sets (code page 437, UTF-8 and the others through iconv), text
// wrap and helper threads. Every other floor stands on it; it stands on the system alone.
//
// Helper threads kept for the length of a bulk pass, which run the tasks of one job at a time
// while the caller goes on with its own work; the caller joins in when it waits for the job.
// Threads that cannot be had are done without: the caller then runs every task itself.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace plova::rt {

class WorkCrew {
 public:
  // A task: its number within the job, and the worker running it (0 is the caller, 1 to
  // helpers() the helpers), for state a worker keeps from one task to the next.
  using Task = std::function<void(size_t task, unsigned worker)>;

  explicit WorkCrew(unsigned helpers);
  WorkCrew(const WorkCrew&) = delete;
  WorkCrew& operator=(const WorkCrew&) = delete;
  ~WorkCrew();  // gives up a job still running, once the tasks under way are done

  unsigned helpers() const { return static_cast<unsigned>(threads_.size()); }
  // Hands tasks 0 to count - 1 to the helpers and returns at once; a job started before must
  // have been waited for.
  void start(size_t count, Task task);
  // Runs what is left of the job on the caller, then waits until the helpers are done with it.
  void wait();

 private:
  void serve(unsigned worker);
  void run_tasks(unsigned worker);

  std::vector<std::thread> threads_;
  std::mutex lock_;
  std::condition_variable job_posted_;
  std::condition_variable job_done_;
  uint64_t job_ = 0;           // the number of the latest job
  unsigned helpers_done_ = 0;  // helpers through with the latest job
  bool running_ = false;
  bool stopping_ = false;
  Task task_;
  size_t count_ = 0;
  std::atomic<size_t> next_{0};  // the next task to be taken
};

}  // namespace plova::rt
