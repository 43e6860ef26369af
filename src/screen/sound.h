// screen/ is the text-screen toolkit: the terminal boundary and its ncurses adapter, the
// 80 x 25 screen of cells, colours, the keyboard and its key decoder, reads with pictures,
// light-bar menus, the pick list and the speaker. It stands on base alone.
//
// The PC speaker: tones of a pitch and a length in clock ticks (about 1/18 s each). The
// terminal has no tone generator, so the real speaker rings the bell once per tone.
#pragma once

#include "base/clock.h"
#include "screen/terminal.h"

namespace plova::rt {

inline constexpr int kMsPerTick = 55;

class Speaker {
 public:
  virtual ~Speaker() = default;
  // Sounds `hertz` for `ticks` ticks; returns when the tone is over.
  virtual void tone(int hertz, int ticks) = 0;
};

// Rings the terminal bell for each tone and lets the tone's length pass on the clock, so that
// two tones in a row are heard as two bells. A tone that starts less than 100 ms after the last
// bell adds no bell of its own; a tone of 0 Hz or less is a rest.
class BellSpeaker final : public Speaker {
 public:
  BellSpeaker(Terminal& terminal, Clock& clock);
  void tone(int hertz, int ticks) override;

 private:
  static constexpr long long kMergeMs = 100;
  Terminal& terminal_;
  Clock& clock_;
  bool rang_ = false;
  long long last_bell_ms_ = 0;
};

}  // namespace plova::rt
