// The work crew: every task of every job runs exactly once, on the caller or a helper, jobs one
// after another without a task of one leaking into the next; a crew given up in mid-job runs no
// task it had not begun.
#include "base/work_crew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace plova::rt {
namespace {

TEST(WorkCrew, RunsEveryTaskOfEveryJobOnceOnTheCallerOrAHelper) {
  for (unsigned helpers : {0u, 1u, 5u}) {
    SCOPED_TRACE(helpers);
    WorkCrew crew(helpers);
    ASSERT_LE(crew.helpers(), helpers);
    for (size_t tasks : {size_t{0}, size_t{1}, size_t{7}, size_t{500}}) {
      std::vector<std::atomic<int>> runs(tasks);
      std::vector<std::atomic<int>> by_worker(crew.helpers() + 1);
      crew.start(tasks, [&](size_t task, unsigned worker) {
        ++runs[task];
        ++by_worker.at(worker);
      });
      crew.wait();
      for (size_t t = 0; t < tasks; ++t) EXPECT_EQ(runs[t].load(), 1) << "task " << t;
      int total = 0;
      for (auto& n : by_worker) total += n.load();
      EXPECT_EQ(total, static_cast<int>(tasks));
    }
  }
}

TEST(WorkCrew, AJobGivenUpRunsNoTaskItHadNotBegun) {
  constexpr int kTasks = 100000;
  std::atomic<int> begun{0};
  {
    // Far more work than the helpers could get through before the crew is given up.
    WorkCrew crew(2);
    crew.start(kTasks, [&](size_t, unsigned) {
      ++begun;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const int at_end = begun.load();
  EXPECT_LT(at_end, kTasks);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(begun.load(), at_end);
}

}  // namespace
}  // namespace plova::rt
