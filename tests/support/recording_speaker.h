// A speaker for tests: it keeps every tone it is asked for, so a test can assert on the
// signals a procedure gave (the refusal signal is two tones of 600 Hz for 3 ticks).
#pragma once

#include <ostream>
#include <vector>

#include "screen/sound.h"

namespace plova::testing {

struct Tone {
  int hertz = 0;
  int ticks = 0;
  friend bool operator==(const Tone&, const Tone&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Tone& t) {
    return out << "(" << t.hertz << " Hz, " << t.ticks << " ticks)";
  }
};

class RecordingSpeaker final : public rt::Speaker {
 public:
  void tone(int hertz, int ticks) override { tones.push_back(Tone{hertz, ticks}); }
  std::vector<Tone> tones;
};

}  // namespace plova::testing
