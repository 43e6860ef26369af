// A terminal and a speaker for fuzz targets that need the whole run-time but no screen.
#pragma once

#include <optional>

#include "screen/sound.h"
#include "screen/terminal.h"

namespace plova::fuzz {

// For targets that need the run-time but no screen: nothing is shown, no key is read and no
// tone sounds.
class QuietTerminal final : public rt::Terminal {
 public:
  void present(const rt::ScreenBuffer&) override {}
  std::optional<int> read_key(int) override { return std::nullopt; }
  void bell() override {}
  bool has_color() const override { return true; }
};

class QuietSpeaker final : public rt::Speaker {
 public:
  void tone(int, int) override {}
};

}  // namespace plova::fuzz
