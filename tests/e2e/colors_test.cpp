#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/address_file.h"
#include "app/app.h"
#include "e2e/tmux_session.h"
#include "runtime/runtime.h"
#include "settings/settings_file.h"
#include "support/fake_clock.h"
#include "support/headless_terminal.h"
#include "support/recording_speaker.h"

namespace plova::e2e {
namespace {

namespace fs = std::filesystem;

// The foreground and background in force where `text` stands on `row` of a capture with
// attributes, as "fg/bg" in terminal colour numbers: the colour sequences tmux wrote before it,
// from the top of the window, are played through.
std::string colours_at(const std::string& capture, std::size_t row, const std::string& text) {
  std::size_t start = 0;
  for (std::size_t r = 0; r < row && start != std::string::npos; ++r) {
    start = capture.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos) return {};
  const std::size_t at = capture.find(text, start);
  if (at == std::string::npos || at > capture.find('\n', start)) return {};
  int fg = -1;
  int bg = -1;
  bool bold = false;
  for (std::size_t esc = capture.find("\x1b[");
       esc != std::string::npos && esc < at; esc = capture.find("\x1b[", esc + 2)) {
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
    fs::create_directory(tmux.dir() / "dosdevices");
    fs::create_directory_symlink(tmux.dir(), tmux.dir() / "dosdevices" / "c:");
    testing::FakeClock clock;
    testing::HeadlessTerminal terminal(&clock);
    testing::RecordingSpeaker speaker;
    rt::Runtime runtime(terminal, clock, speaker, tmux.dir().string());
    App app(runtime);
    SharedState& v = app.vars;
    v.PER_LSTNAM = "Tester";
    v.PER_COLOR = "Y";
    v.PER_NORMAL = v.DEF_NORMAL;
    v.PER_BANNER = v.DEF_BANNER;
    v.PER_BLINKR = v.DEF_BLINKR;
    v.PER_BMENU = v.DEF_BMENU;
    v.PER_SHOW = v.DEF_SHOW;
    v.PER_AMENU = v.DEF_AMENU;
    ASSERT_EQ(save_settings(app), "");
    ASSERT_EQ(create_address_file(app), "");
  }

  void wait_for(const std::function<bool(const std::vector<std::u32string>&)>& done,
                const char* what) {
    ASSERT_TRUE(tmux.wait_for_screen(done)) << what << "\n" << dump_screen(tmux.capture());
  }

  void to_main_menu() {
    wait_for(shows(8, 36, U" PLOVA! "), "the title screen");
    tmux.send_keys("Space");
    wait_for_main_menu("the main menu");
  }

  // The utility menu has the same help lines in the same place, and a redraw sends only the
  // cells that changed: the main menu is known by its title and by its exit prompt, which is
  // drawn below the help text's first line.
  void wait_for_main_menu(const char* what) {
    const auto title =
        shows(0, 9, U" The Quillfen's Address Book System (PLOVA)  Main Select Menu ");
    const auto exit_prompt = shows(20, 25, U" Exit System to DOS ");
    wait_for([&](const auto& screen) { return title(screen) && exit_prompt(screen); }, what);
  }

  std::string help_text_colours() {
    return colours_at(tmux.capture_with_attributes(), 14, "POSITION BAR WITH ");
  }

  TmuxSession tmux;
};

TEST_F(ColourChange, TheNewNormalColourShowsOnTheMainMenu) {
  tmux.start_recorded(80, 25, shell_quote(PLOVA_BINARY));
  to_main_menu();
  const std::string before = help_text_colours();
  // GR+/B: bright yellow on blue (PC blue is terminal colour 4, PC brown is terminal 3).
  EXPECT_EQ(before, "11/4");

  tmux.send_text("u");
  wait_for(shows(21, 25, U" Go Back to Main Menu "), "the utility menu");
  tmux.send_text("c");
  wait_for(shows(3, 23, U" TYPE  Y  TO CONTINUE  N  TO EXIT "), "the continue question");
  tmux.send_text("y");
  wait_for(shows(9, 28, U" SELECT DESIRED OPTION  "), "the choice menu");
  tmux.send_text("c");
  wait_for(shows(5, 28, U" SELECT AREA FOR CHANGE "), "the area selection");
  // Normal text: foreground blue (the first swatch), background black (the second).
  tmux.send_keys("Enter");
  wait_for(shows(15, 28, U" CHOOSE COLOR FOR TEXT "), "the foreground picker");
  tmux.send_keys("Enter");
  wait_for(shows(15, 25, U" CHOOSE COLOR FOR BACKGROUND "), "the background picker");
  tmux.send_keys("Right");
  tmux.send_keys("Enter");
  wait_for(shows(21, 1, U"SATISFIED WITH NORMAL TEXT CHOICES (Y or N)?"), "the satisfied question");
  tmux.send_text("y");
  wait_for(shows(5, 28, U" SELECT AREA FOR CHANGE "), "the area selection again");
  tmux.send_keys("End");
  tmux.send_keys("Enter");
  wait_for(shows(21, 1, U"ARE YOU SURE YOU WANT TO EXIT (Y or N)?"), "the exit question");
  tmux.send_text("y");
  wait_for(shows(21, 25, U" Go Back to Main Menu "), "the utility menu after storing");
  // B/N: blue on black, on the utility menu at once and then on the main menu.
  EXPECT_EQ(help_text_colours(), "4/0");
  tmux.send_keys("Escape");
  wait_for_main_menu("the main menu again");

  const std::string after = help_text_colours();
  EXPECT_EQ(after, "4/0");

  tmux.send_keys("Escape");
  wait_for(shows(12, 18, U"ARE YOU SURE THAT YOU WISH TO QUIT (Y,N) ? "), "the quit question");
  tmux.send_text("y");
  EXPECT_EQ(tmux.wait_for_file("status"), "0\n") << dump_screen(tmux.capture());
  tmux.stop();

  // The next start draws the menu in the stored colours.
  fs::remove(tmux.dir() / "status");
  tmux.start_recorded(80, 25, shell_quote(PLOVA_BINARY));
  to_main_menu();
  EXPECT_EQ(help_text_colours(), after);
}

}  // namespace
}  // namespace plova::e2e
