// The run-time's screen and keyboard on the headless terminal and the fake clock: what a test
// of a read, a menu or a whole procedure stands on.
#pragma once

#include "runtime/keyboard.h"
#include "runtime/modes.h"
#include "runtime/screen.h"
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
