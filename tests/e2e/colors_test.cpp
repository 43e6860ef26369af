#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/address_file.h"
#include "app/app.h"
#include "e2e/tmux_session.h"
#include "runtime/runtime.h"
#include "settings/settings_file.h"
#include "support/color_settings.h"
#include "support/fake_clock.h"
#include "support/headless_terminal.h"
#include "support/recording_speaker.h"

namespace plova::e2e {
namespace {

// The foreground and background in force where `text` stands on `row` of a capture with
// attributes, as "fg/bg" in terminal colour numbers: the colour sequences tmux wrote before it,
// from the top of the window, are played through.
std::string colours_at(const std::string& capture, std::size_t row, const std::string& text) {
  const std::size_t start = row_offset(capture, row);
  if (start == std::string::npos) return {};
  const std::size_t at = capture.find(text, start);
  if (at == std::string::npos || at > capture.find('\n', start)) return {};
  int fg = -1;
  int bg = -1;
  bool bold = false;
  for (std::size_t esc = capture.find("\x1b["); esc != std::string::npos && esc < at;
       esc = capture.find("\x1b[", esc + 2)) {
    const std::size_t end = capture.find('m', esc);
    std::vector<int> params;
    std::string number;
    for (std::size_t i = esc + 2; i <= end; ++i) {
      if (capture[i] == ';' || capture[i] == 'm') {
        params.push_back(number.empty() ? 0 : std::stoi(number));
        number.clear();
      } else {
        number += capture[i];
      }
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
      const int p = params[i];
      if (p == 0) fg = bg = -1, bold = false;
      if (p == 1) bold = true;
      if (p == 22) bold = false;
      if (p >= 30 && p <= 37) fg = p - 30;
      if (p >= 90 && p <= 97) fg = p - 90 + 8;
      if (p >= 40 && p <= 47) bg = p - 40;
      if ((p == 38 || p == 48) && i + 2 < params.size() && params[i + 1] == 5) {
        (p == 38 ? fg : bg) = params[i + 2];
        i += 2;
      }
    }
  }
  if (bold && fg >= 0 && fg < 8) fg += 8;
  return std::to_string(fg) + "/" + std::to_string(bg);
}

class ColourChange : public ::testing::Test {
 protected:
  // A settings file with colour on and the colour defaults chosen, and an empty address file,
  // written through the program's own procedures.
  void SetUp() override {
    map_drive_c(tmux);
    testing::FakeClock clock;
    testing::HeadlessTerminal terminal(&clock);
    testing::RecordingSpeaker speaker;
    rt::Runtime runtime(terminal, clock, speaker, tmux.dir().string());
    App app(runtime);
    SharedState& v = app.vars;
    v.PER_LSTNAM = "Tester";
    plova::testing::use_default_color_settings(v);
    ASSERT_EQ(save_settings(app), "");
    ASSERT_EQ(create_address_file(app), "");
  }

  void to_main_menu() {
    pass_title_screen(tmux);
    expect_main_menu(tmux);
  }

  std::string help_text_colours() {
    return colours_at(tmux.capture_with_attributes(), 14, "POSITION BAR WITH ");
  }

  TmuxSession tmux;
};

TEST_F(ColourChange, TheNewNormalColourShowsOnTheMainMenu) {
  start_plova(tmux);
  to_main_menu();
  const std::string before = help_text_colours();
  // GR+/B: bright yellow on blue (PC blue is terminal colour 4, PC brown is terminal 3).
  EXPECT_EQ(before, "11/4");

  tmux.send_text("u");
  play(tmux,
       {
           {shows(21, 25, U" Go Back to Main Menu "), "the utility menu", "c"},
           {shows(3, 23, U" TYPE  Y  TO CONTINUE  N  TO EXIT "), "the continue question", "y"},
           {shows(9, 28, U" SELECT DESIRED OPTION  "), "the choice menu", "c"},
           // Normal text: foreground blue (the first swatch), background black (the second).
           {shows(5, 28, U" SELECT AREA FOR CHANGE "), "the area selection", "", "Enter"},
           {shows(15, 28, U" CHOOSE COLOR FOR TEXT "), "the foreground picker", "", "Enter"},
           {shows(15, 25, U" CHOOSE COLOR FOR BACKGROUND "), "the background picker", "",
            "Right Enter"},
           {shows(21, 1, U"SATISFIED WITH NORMAL TEXT CHOICES (Y or N)?"), "the satisfied question",
            "y"},
           {shows(5, 28, U" SELECT AREA FOR CHANGE "), "the area selection again", "", "End Enter"},
           {shows(21, 1, U"ARE YOU SURE YOU WANT TO EXIT (Y or N)?"), "the exit question", "y"},
           {shows(21, 25, U" Go Back to Main Menu "), "the utility menu after storing"},
       });
  // B/N: blue on black, on the utility menu at once and then on the main menu.
  EXPECT_EQ(help_text_colours(), "4/0");
  tmux.send_keys("Escape");
  expect_main_menu(tmux, "the main menu again");

  const std::string after = help_text_colours();
  EXPECT_EQ(after, "4/0");

  quit_from_main_menu(tmux);

  // The next start draws the menu in the stored colours.
  start_plova(tmux);
  to_main_menu();
  EXPECT_EQ(help_text_colours(), after);
}

}  // namespace
}  // namespace plova::e2e
