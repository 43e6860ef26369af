// The file utilities on a real terminal: the utility menu reached from the main menu, a text
// file imported and the address book exported again, with the please-wait notice shown while
// the import runs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e/tmux_session.h"

namespace plova::e2e {
namespace {

using Screen = std::vector<std::u32string>;

class FileUtilities : public ::testing::Test {
 protected:
  void SetUp() override { map_drive_c(tmux); }

  // From the title screen through a first setup with the owner's name only to the main menu.
  void start_with_first_setup() {
    start_plova(tmux, "shown.log");
    pass_title_screen(tmux);
    first_setup_owner_only(tmux);
    expect_main_menu(tmux);
  }

  // A utility of the utility menu through its continue question, path field and confirmation.
  void run_with_path(const char* letter, const std::string& path) {
    play(tmux, {{shows(21, 25, U" Go Back to Main Menu "), "the utility menu", "", letter},
                {shows(3, 23, U" TYPE  Y  TO CONTINUE  N  TO EXIT "), "the continue question", "",
                 "Enter"},
                {shows(5, 12, U"ENTER "), "the path field", path, "Enter"},
                {shows(24, 1, U"SATISFIED WITH THE ENTRY?"), "the confirmation", "", "Y"}});
  }

  TmuxSession tmux;
};

TEST_F(FileUtilities, ImportThenExportThroughTheUtilityMenu) {
  write_file(tmux.dir() / "LIST.TXT", "Zed,Ann\r\n\"abel\",\"Bob\"\r\n");
  start_with_first_setup();
  tmux.send_keys("U");
  tmux.expect_screen(
      shows(0, 8, U" The Quillfen's Address Book System (PLOVA) Utility Select Menu "),
      "the utility menu");

  run_with_path("I", "c:\\list.txt");
  tmux.expect_screen(shows(14, 30, U" INDEXING  COMPLETE "), "the import done");
  EXPECT_TRUE(shows(1, 58, U"     2 Active Records")(tmux.capture()))
      << dump_screen(tmux.capture());
  tmux.send_keys("Space");

  run_with_path("E", "C:\\");
  tmux.expect_screen(shows(12, 30, U" EXPORTING COMPLETE "), "the export done");
  tmux.send_keys("Space");

  tmux.expect_screen(shows(21, 25, U" Go Back to Main Menu "), "the utility menu again");
  tmux.send_keys("G");
  quit_from_main_menu(tmux);

  const std::string exported = read_file(tmux.dir() / "PLOVAFIL.TXT");
  ASSERT_EQ(exported.size(), 2u * 191 + 1);
  EXPECT_EQ(exported.substr(0, 4), "abel");
  EXPECT_EQ(exported.substr(22, 3), "Bob");
  EXPECT_EQ(exported.substr(191, 3), "Zed");
  EXPECT_EQ(exported.substr(191 + 22, 3), "Ann");
  EXPECT_NE(read_file(tmux.dir() / "shown.log").find("IMPORTING DATABASE FROM:"), std::string::npos)
      << "the notice stands while the import runs";
}

}  // namespace
}  // namespace plova::e2e
