#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/tmux_session.h"

namespace plova::e2e {
namespace {

namespace fs = std::filesystem;

const std::u32string kMenuTitle = U" The Quillfen's Address Book System (PLOVA)  Main Select Menu ";

std::string plova_command() { return shell_quote(PLOVA_BINARY); }

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool shows_title(const std::vector<std::u32string>& screen) {
  return shows(8, 36, U" PLOVA! ")(screen) &&
         row_of(screen, 24).starts_with(U"Press any key to continue...");
}

bool shows_menu(const std::vector<std::u32string>& screen) {
  return shows(0, 9, kMenuTitle)(screen) && shows(20, 25, U" Exit System to DOS ")(screen);
}

// The colour codes tmux writes in front of `text` on row `row` of a capture with attributes:
// the last escape sequence before it.
std::string attributes_before(const std::string& capture, std::size_t row,
                              const std::string& text) {
  std::size_t start = 0;
  for (std::size_t r = 0; r < row && start != std::string::npos; ++r) {
    start = capture.find('\n', start);
    if (start != std::string::npos) ++start;
  }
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
  void SetUp() override {
    fs::create_directory(tmux.dir() / "dosdevices");
    fs::create_directory_symlink(tmux.dir(), tmux.dir() / "dosdevices" / "c:");
  }

  void start(const std::string& log) {
    fs::remove(tmux.dir() / "status");
    tmux.start_recorded(80, 25, plova_command());
    tmux.record_output(log);
  }

  void wait_for(const std::function<bool(const std::vector<std::u32string>&)>& done,
                const char* what) {
    ASSERT_TRUE(tmux.wait_for_screen(done)) << what << "\n" << dump_screen(tmux.capture());
  }

  // From the title through the three screens of first setup, typing `password` on the third.
  void first_setup(const std::string& password) {
    wait_for(shows_title, "the title screen");
    tmux.send_keys("Space");
    wait_for(shows(5, 27, U" PERSONAL & COMPUTER DATA "), "the first setup screen");
    tmux.send_text("Tester");
    tmux.send_keys("NPage");
    wait_for(shows(24, 1, U" CONTINUE TO NEXT SCREEN "), "the first screen's menu");
    tmux.send_keys("C");
    wait_for(shows(5, 32, U" PRINTER  CODES "), "the printer codes screen");
    EXPECT_TRUE(shows(7, 17, U"18/27/80")(tmux.capture())) << dump_screen(tmux.capture());
    tmux.send_keys("NPage");
    wait_for(shows(23, 1, U" CONTINUE TO NEXT SCREEN "), "the second screen's menu");
    tmux.send_keys("C");
    wait_for(shows(7, 0, U"PASSWORD:"), "the password and books screen");
    if (!password.empty()) tmux.send_text(password);
    tmux.send_keys("NPage");
    wait_for(shows(24, 1, U" END FUNCTION "), "the third screen's menu");
    tmux.send_keys("E");
    wait_for(shows(5, 16, U" THE NAME & ADDRESS DATA BASE IS NOW AVAILABLE. "),
             "the address file made");
    EXPECT_TRUE(shows(7, 26, U" Press ANY KEY to Continue. ")(tmux.capture()));
    tmux.send_keys("Space");
    wait_for(shows(8, 0, U"Press any key to continue..."), "the second key wait");
    tmux.send_keys("Space");
  }

  void quit() {
    tmux.send_keys("Escape");
    wait_for(shows(12, 18, U"ARE YOU SURE THAT YOU WISH TO QUIT (Y,N) ? "), "the quit question");
    tmux.send_keys("y");
    EXPECT_EQ(tmux.wait_for_file("status"), "0\n") << dump_screen(tmux.capture());
    tmux.stop();
  }

  TmuxSession tmux;
};

TEST_F(FirstRun, LeadsFromTheTitleThroughSetupToAnEmptyAddressBook) {
  start("first.log");
  first_setup("");
  wait_for(shows_menu, "the main menu");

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
  const std::string shown = read_text(tmux.dir() / "first.log");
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
  quit();

  // The second start goes from the title straight to the menu.
  start("second.log");
  wait_for(shows_title, "the title screen of the second start");
  tmux.send_keys("Space");
  wait_for(shows_menu, "the main menu of the second start");
  const std::string second = read_text(tmux.dir() / "second.log");
  EXPECT_NE(second.find("Main Select Menu"), std::string::npos);
  EXPECT_EQ(second.find("PERSONAL & COMPUTER DATA"), std::string::npos);
  EXPECT_EQ(second.find("NOW AVAILABLE"), std::string::npos);
  quit();
}

TEST_F(FirstRun, PasswordChosenInSetupIsAskedForAtTheNextStart) {
  start("first.log");
  first_setup("Pw42x");
  wait_for(shows_menu, "the main menu");
  quit();
  // The settings file holds a hash of the password, never the password.
  const std::string settings = read_text(tmux.dir() / "PLOVAFIL.MEM");
  EXPECT_EQ(settings.find("Pw42x"), std::string::npos);
  EXPECT_NE(settings.find("$argon2id$"), std::string::npos);

  start("second.log");
  wait_for(shows_title, "the title screen");
  tmux.send_keys("Space");
  wait_for(
      shows(11, 4, U" ENTER PASSWORD  (UP TO 6 CHARACTERS)  ONLY NUMBERS AND LETTERS ALLOWED "),
      "the password screen");
  tmux.send_text("pw42x");  // wrong case
  tmux.send_keys("Enter");
  wait_for(shows(15, 25, U" PLEASE, ENTER VALID PASSWORD "), "the refusal");
  tmux.send_text("Pw42x");
  tmux.send_keys("Enter");
  wait_for(shows_menu, "the main menu after the password");
  quit();
}

}  // namespace
}  // namespace plova::e2e
