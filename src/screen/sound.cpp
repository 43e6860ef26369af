#include "screen/sound.h"

#include <algorithm>
#include <climits>

namespace plova::rt {

BellSpeaker::BellSpeaker(Terminal& terminal, Clock& clock) : terminal_(terminal), clock_(clock) {}

void BellSpeaker::tone(int hertz, int ticks) {
  if (hertz > 0) {
    const long long now = clock_.monotonic_ms();
    if (!rang_ || now - last_bell_ms_ >= kMergeMs) {
      terminal_.bell();
      rang_ = true;
      last_bell_ms_ = now;
    }
  }
  if (ticks > 0) {
    const long long ms = static_cast<long long>(ticks) * kMsPerTick;
    clock_.sleep_ms(static_cast<int>(std::min<long long>(ms, INT_MAX)));
  }
}

}  // namespace plova::rt
