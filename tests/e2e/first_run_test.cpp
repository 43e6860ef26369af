#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/tmux_session.h"

namespace plova::e2e {
namespace {

namespace fs = std::filesystem;

// The colour codes tmux writes in front of `text` on row `row` of a capture with attributes:
// the last escape sequence before it.
std::string attributes_before(const std::string& capture, std::size_t row,
                              const std::string& text) {
  const std::size_t start = row_offset(capture, row);
  if (start == std::string::npos) return {};
  const std::size_t end = capture.find('\n', start);
  const std::string line = capture.substr(start, end == std::string::npos ? end : end - start);
  const std::size_t at = line.find(text);
  if (at == std::string::npos) return {};
  const std::size_t esc = line.rfind("\x1b[", at);
  if (esc == std::string::npos) return {};
  return line.substr(esc, line.find('m', esc) + 1 - esc);
}

class FirstRun : public ::testing::Test {
 protected:
  void SetUp() override { map_drive_c(tmux); }

  // From the title through the three screens of first setup, typing `password` on the third.
  void first_setup(const std::string& password) {
    pass_title_screen(tmux);
    first_setup_with_password(tmux, password);
  }

  TmuxSession tmux;
};

TEST_F(FirstRun, LeadsFromTheTitleThroughSetupToAnEmptyAddressBook) {
  start_plova(tmux, "first.log");
  first_setup("");
  tmux.expect_screen(shows_main_menu, "the main menu");

  const auto screen = tmux.capture();
  // No counts on the menu, and the highlight on the last prompt.
  for (std::size_t r = 0; r < 25; ++r) {
    EXPECT_EQ(row_of(screen, r).find(U"Active"), std::u32string::npos) << dump_screen(screen);
    EXPECT_EQ(row_of(screen, r).find(U"Total"), std::u32string::npos) << dump_screen(screen);
  }
  const std::string colours = tmux.capture_with_attributes();
  const std::string exit_attr = attributes_before(colours, 20, " Exit System to DOS ");
  const std::string other_attr = attributes_before(colours, 18, " Utility Menu ");
  EXPECT_NE(exit_attr, other_attr) << colours;
  EXPECT_NE(exit_attr.find("47"), std::string::npos) << exit_attr;

  // The record of what the first start drew holds the first setup.
  const std::string shown = read_file(tmux.dir() / "first.log");
  EXPECT_NE(shown.find("PERSONAL & COMPUTER DATA"), std::string::npos);
  EXPECT_NE(shown.find("NOW AVAILABLE"), std::string::npos);
  EXPECT_NE(shown.find("BUILDING BLANK ONE FOR YOUR USE."), std::string::npos);

  EXPECT_TRUE(fs::is_regular_file(tmux.dir() / "PLOVAFIL.MEM"));
  EXPECT_TRUE(fs::is_regular_file(tmux.dir() / "PLOVAFIL.DBF"));
  EXPECT_TRUE(fs::is_regular_file(tmux.dir() / "PLOVAFIL.NTX"));
  EXPECT_FALSE(fs::exists(tmux.dir() / "BUILDER.DBF"));
  const testing::CommandResult table = testing::run_command(
      "/usr/bin/python3 -c " +
      shell_quote("import sys; from dbfread import DBF; t = DBF(sys.argv[1], encoding='cp437'); "
                  "print(len(t.fields), len(list(t)), ' '.join(t.field_names))") +
      " " + shell_quote((tmux.dir() / "PLOVAFIL.DBF").string()) + " 2>&1");
  EXPECT_EQ(table.exit_code, 0) << table.output;
  EXPECT_EQ(table.output,
            "16 0 LASTNAME FIRSTNAME MIDINIT TITLE ADDR1 ADDR2 CITY STATE ZIP ZIP2 ACDE PHONE "
            "WACDE WPHONE NOTE BOOK\n");
  quit_from_main_menu(tmux);

  // The second start goes from the title straight to the menu.
  start_plova(tmux, "second.log");
  tmux.expect_screen(shows_title_screen, "the title screen of the second start");
  tmux.send_keys("Space");
  tmux.expect_screen(shows_main_menu, "the main menu of the second start");
  const std::string second = read_file(tmux.dir() / "second.log");
  EXPECT_NE(second.find("Main Select Menu"), std::string::npos);
  EXPECT_EQ(second.find("PERSONAL & COMPUTER DATA"), std::string::npos);
  EXPECT_EQ(second.find("NOW AVAILABLE"), std::string::npos);
  quit_from_main_menu(tmux);
}

TEST_F(FirstRun, PasswordChosenInSetupIsAskedForAtTheNextStart) {
  start_plova(tmux, "first.log");
  first_setup("Pw42x");
  tmux.expect_screen(shows_main_menu, "the main menu");
  quit_from_main_menu(tmux);
  // The settings file holds a hash of the password, never the password.
  const std::string settings = read_file(tmux.dir() / "PLOVAFIL.MEM");
  EXPECT_EQ(settings.find("Pw42x"), std::string::npos);
  EXPECT_NE(settings.find("$argon2id$"), std::string::npos);

  start_plova(tmux, "second.log");
  tmux.expect_screen(shows_title_screen, "the title screen");
  tmux.send_keys("Space");
  tmux.expect_screen(
      shows(11, 4, U" ENTER PASSWORD  (UP TO 6 CHARACTERS)  ONLY NUMBERS AND LETTERS ALLOWED "),
      "the password screen");
  tmux.send_text("pw42x");  // wrong case
  tmux.send_keys("Enter");
  tmux.expect_screen(shows(15, 25, U" PLEASE, ENTER VALID PASSWORD "), "the refusal");
  tmux.send_text("Pw42x");
  tmux.send_keys("Enter");
  tmux.expect_screen(shows_main_menu, "the main menu after the password");
  quit_from_main_menu(tmux);
}

}  // namespace
}  // namespace plova::e2e
