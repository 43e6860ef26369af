// base/ is the ground floor of the run-time: results, the clock, DOS paths, file services and
// locks, host files, character sets (code page 437, UTF-8 and the others through iconv), text
// wrap and helper threads. Every other floor stands on it; it stands on the system alone.
//
// Time of day and date, behind an interface so that tests run time-outs on a fake clock.
#pragma once

#include <ctime>

namespace plova::rt {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since local midnight, with fractions.
  virtual double seconds_since_midnight() = 0;
  // Local date and time now.
  virtual std::tm now() = 0;
  // Monotonic milliseconds, for measuring waits.
  virtual long long monotonic_ms() = 0;
  // Lets time pass: the real clock sleeps, a fake one advances.
  virtual void sleep_ms(int ms) = 0;
};

class SystemClock final : public Clock {
 public:
  double seconds_since_midnight() override;
  std::tm now() override;
  long long monotonic_ms() override;
  void sleep_ms(int ms) override;
};

}  // namespace plova::rt
