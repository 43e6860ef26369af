/*
 * Holds the time as a UTC midnight plus milliseconds into that day, beside a separate monotonic
 * count. Setting the time and sleeping both go through advance_ms, which keeps the milliseconds
 * within one day and moves the date to match.
 */
#include "support/fake_clock.h"

#include <cmath>

namespace plova::testing {
namespace {

constexpr long long kMsPerDay = 24LL * 3600 * 1000;

std::time_t utc_midnight(int year, int month, int day) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  return timegm(&t);
}

}  // namespace

FakeClock::FakeClock() { set(2026, 1, 1, 10); }

void FakeClock::set(int year, int month, int day, int hour, int minute, double second) {
  midnight_utc_ = utc_midnight(year, month, day);
  set_seconds_since_midnight(hour * 3600.0 + minute * 60.0 + second);
}

void FakeClock::set_seconds_since_midnight(double seconds) {
  ms_since_midnight_ = std::llround(seconds * 1000.0);
  // Advancing by nothing folds an out-of-range time into a day: 90000 seconds becomes 01:00 on the
  // next day.
  advance_ms(0);
}

double FakeClock::seconds_since_midnight() {
  return static_cast<double>(ms_since_midnight_) / 1000.0;
}

std::tm FakeClock::now() {
  std::time_t t = midnight_utc_ + static_cast<std::time_t>(ms_since_midnight_ / 1000);
  std::tm out{};
  gmtime_r(&t, &out);
  return out;
}

void FakeClock::sleep_ms(int ms) {
  if (ms <= 0) return;
  slept_ms_ += ms;
  advance_ms(ms);
}

void FakeClock::advance_ms(long long ms) {
  if (listener_) listener_(monotonic_ms_);
  monotonic_ms_ += ms;
  ms_since_midnight_ += ms;
  while (ms_since_midnight_ >= kMsPerDay) {
    ms_since_midnight_ -= kMsPerDay;
    midnight_utc_ += 24 * 3600;
  }
  // Times before midnight borrow a day: -1000 ms becomes 23:59:59 on the day before.
  while (ms_since_midnight_ < 0) {
    ms_since_midnight_ += kMsPerDay;
    midnight_utc_ -= 24 * 3600;
  }
  if (listener_) listener_(monotonic_ms_);
}

}  // namespace plova::testing
