#include "base/clock.h"

#include <chrono>
#include <thread>

namespace plova::rt {

std::tm SystemClock::now() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

double SystemClock::seconds_since_midnight() {
  using namespace std::chrono;
  auto now_tp = system_clock::now();
  std::time_t t = system_clock::to_time_t(now_tp);
  std::tm local{};
  localtime_r(&t, &local);
  auto frac = duration_cast<milliseconds>(now_tp.time_since_epoch()).count() % 1000;
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + frac / 1000.0;
}

long long SystemClock::monotonic_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::sleep_ms(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace plova::rt
