// The run-time's screen and keyboard on the headless terminal and the fake clock: what a test
// of a read, a menu or a whole procedure stands on.
#pragma once

#include "screen/keyboard.h"
#include "screen/modes.h"
#include "screen/screen.h"
#include "support/fake_clock.h"
#include "support/headless_terminal.h"

namespace plova::testing {

struct HeadlessRuntime {
  rt::Modes modes;
  rt::Screen screen{modes};
  FakeClock clock;
  HeadlessTerminal terminal{&clock};
  rt::Keyboard keyboard{terminal, clock, screen};
};

}  // namespace plova::testing
