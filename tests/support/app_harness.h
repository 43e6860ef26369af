// A whole program on the headless terminal: a temporary current directory with its own
// dosdevices/ (drive C: mapped onto the directory itself), a fake clock, a recording speaker,
// the run-time services and the procedures' context. Screen tests drive procedures through it.
#pragma once

#include <string>
#include <string_view>

#include "app/app.h"
#include "runtime/runtime.h"
#include "screen/colors.h"
#include "support/fake_clock.h"
#include "support/headless_terminal.h"
#include "support/recording_speaker.h"
#include "support/scratch_dir.h"

namespace plova::testing {

class AppHarness {
 public:
  AppHarness();

  ScratchDir dir;  // the program's current directory; C:\ maps here
  FakeClock clock;
  HeadlessTerminal terminal{&clock};
  RecordingSpeaker speaker;
  rt::Runtime rt;
  App app;

  // A host path inside the current directory.
  std::string path(std::string_view name) const;
  // Maps the printer (dosdevices/lpt1) to the file "printer.out" in the current directory, so
  // that printed() returns every byte printed since; without it the printer is whatever the
  // machine has.
  void capture_printer();
  std::string printed() const;
  // The screen as the program has drawn it (not only as last presented).
  const rt::ScreenBuffer& screen() const { return rt.screen.buffer(); }
  std::string text(int row, int col, int len) const { return screen().row_text(row, col, len); }
  rt::Attr attr(int row, int col) const { return screen().at(row, col).attr; }
  // The standard and enhanced attributes of a colour text, for assertions on schemes.
  static rt::Attr standard(std::string_view color_text) {
    return rt::parse_color_scheme(color_text).standard;
  }
  static rt::Attr enhanced(std::string_view color_text) {
    return rt::parse_color_scheme(color_text).enhanced;
  }
  // Whether the whole span row, col .. col+len-1 is in the standard colour of color_text.
  bool in_scheme(int row, int col, int len, std::string_view color_text) const;
  // Gives the six colour schemes texts that differ from each other (the defaults, with BMENU
  // apart from BANNER), so that a test can tell which scheme a text was written in, and makes
  // NORMAL current.
  void use_distinct_schemes();
};

}  // namespace plova::testing
