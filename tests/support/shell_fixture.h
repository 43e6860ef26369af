// A harness for screen tests: colour schemes that differ from each other, so that a
// test can tell which scheme a text was written in, and short names for the signals.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/app_harness.h"
#include "support/recording_speaker.h"

namespace plova::testing {

inline const std::vector<Tone> kRefusal = {{600, 3}, {600, 3}};
inline const std::vector<Tone> kNoTones = {};

class ShellTest : public ::testing::Test {
 protected:
  ShellTest() {
    h.use_distinct_schemes();
  }

  // Fills the screen with a marker so that clears show.
  void scribble(int row) {
    h.rt.set_color("W/N");
    h.rt.say(row, 0, std::string(80, '#'));
    h.rt.set_color(h.app.vars.NORMAL);
  }

  bool in(int row, int col, int len, const std::string& scheme) const {
    return h.in_scheme(row, col, len, scheme);
  }

  AppHarness h;
};

}  // namespace plova::testing
