// A clock for tests: time stands still until a test sets it or the program lets time pass
// (a sleep, or a timed key wait on the headless terminal), so time-outs cost nothing.
#pragma once

#include <ctime>
#include <functional>
#include <utility>

#include "base/clock.h"

namespace plova::testing {

class FakeClock final : public rt::Clock {
 public:
  // Starts on 1 January 2026 at 10:00:00.
  FakeClock();

  double seconds_since_midnight() override;
  std::tm now() override;
  long long monotonic_ms() override { return monotonic_ms_; }
  void sleep_ms(int ms) override;

  // Sets the date (year, month 1-12, day) and the time of day; the monotonic time is untouched.
  void set(int year, int month, int day, int hour = 0, int minute = 0, double second = 0);
  void set_seconds_since_midnight(double seconds);
  // Lets `ms` milliseconds pass, crossing midnight into the next day when it comes.
  void advance_ms(long long ms);

  // Called with the monotonic time just before and just after each advance, so that a peer
  // that lives by this clock (a scripted modem) takes in what came before and acts on what
  // falls due by the new time.
  void on_advance(std::function<void(long long monotonic_ms)> listener) {
    listener_ = std::move(listener);
  }

  // Total time the program has slept or waited on this clock.
  long long slept_ms() const { return slept_ms_; }

 private:
  std::time_t midnight_utc_ = 0;  // the current day, kept as a UTC calendar value
  long long ms_since_midnight_ = 0;
  long long monotonic_ms_ = 0;
  long long slept_ms_ = 0;
  std::function<void(long long)> listener_;
};

}  // namespace plova::testing
