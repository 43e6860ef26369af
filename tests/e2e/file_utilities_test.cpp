// The file utilities on a real terminal: the utility menu reached from the main menu, a text
// file imported and the address book exported again, with the please-wait notice shown while
// the import runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "e2e/tmux_session.h"

namespace plova::e2e {
namespace {

namespace fs = std::filesystem;

using Screen = std::vector<std::u32string>;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FileUtilities : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(tmux.dir() / "dosdevices");
    fs::create_directory_symlink(tmux.dir(), tmux.dir() / "dosdevices" / "c:");
  }

  void wait_for(const std::function<bool(const Screen&)>& done, const char* what) {
    ASSERT_TRUE(tmux.wait_for_screen(done)) << what << "\n" << dump_screen(tmux.capture());
  }

  // From the title screen through a first setup with the owner's name only to the main menu.
  void start_with_first_setup() {
    tmux.start_recorded(80, 25, shell_quote(PLOVA_BINARY));
    tmux.record_output("shown.log");
    wait_for(shows(24, 0, U"Press any key to continue..."), "the title screen");
    tmux.send_keys("Space");
    first_setup_owner_only(tmux);
    wait_for(shows(20, 25, U" Exit System to DOS "), "the main menu");
  }

  // A utility of the utility menu through its continue question, path field and confirmation.
  void run_with_path(const char* letter, const std::string& path) {
    wait_for(shows(21, 25, U" Go Back to Main Menu "), "the utility menu");
    tmux.send_keys(letter);
    wait_for(shows(3, 23, U" TYPE  Y  TO CONTINUE  N  TO EXIT "), "the continue question");
    tmux.send_keys("Enter");
    wait_for(shows(5, 12, U"ENTER "), "the path field");
    tmux.send_text(path);
    tmux.send_keys("Enter");
    wait_for(shows(24, 1, U"SATISFIED WITH THE ENTRY?"), "the confirmation");
    tmux.send_keys("Y");
  }

  TmuxSession tmux;
};

TEST_F(FileUtilities, ImportThenExportThroughTheUtilityMenu) {
  std::ofstream(tmux.dir() / "LIST.TXT", std::ios::binary) << "Zed,Ann\r\n\"abel\",\"Bob\"\r\n";
  start_with_first_setup();
  tmux.send_keys("U");
  wait_for(shows(0, 8, U" The Quillfen's Address Book System (PLOVA) Utility Select Menu "),
           "the utility menu");

  run_with_path("I", "c:\\list.txt");
  wait_for(shows(14, 30, U" INDEXING  COMPLETE "), "the import done");
  EXPECT_TRUE(shows(1, 58, U"     2 Active Records")(tmux.capture()))
      << dump_screen(tmux.capture());
  tmux.send_keys("Space");

  run_with_path("E", "C:\\");
  wait_for(shows(12, 30, U" EXPORTING COMPLETE "), "the export done");
  tmux.send_keys("Space");

  wait_for(shows(21, 25, U" Go Back to Main Menu "), "the utility menu again");
  tmux.send_keys("G");
  wait_for(shows(20, 25, U" Exit System to DOS "), "the main menu");
  tmux.send_keys("Escape");
  wait_for(shows(12, 18, U"ARE YOU SURE THAT YOU WISH TO QUIT (Y,N) ? "), "the quit question");
  tmux.send_keys("y");
  EXPECT_EQ(tmux.wait_for_file("status"), "0\n") << dump_screen(tmux.capture());

  const std::string exported = read_all(tmux.dir() / "PLOVAFIL.TXT");
  ASSERT_EQ(exported.size(), 2u * 191 + 1);
  EXPECT_EQ(exported.substr(0, 4), "abel");
  EXPECT_EQ(exported.substr(22, 3), "Bob");
  EXPECT_EQ(exported.substr(191, 3), "Zed");
  EXPECT_EQ(exported.substr(191 + 22, 3), "Ann");
  EXPECT_NE(read_all(tmux.dir() / "shown.log").find("IMPORTING DATABASE FROM:"), std::string::npos)
      << "the notice stands while the import runs";
}

}  // namespace
}  // namespace plova::e2e
