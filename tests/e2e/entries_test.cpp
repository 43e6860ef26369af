// The address book in use on a real terminal: entries added, found by a small-letter prefix,
// changed and deleted through maintenance, and found again after the program starts anew.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/tmux_session.h"

namespace plova::e2e {
namespace {

namespace fs = std::filesystem;

using Screen = std::vector<std::u32string>;

class Entries : public ::testing::Test {
 protected:
  void SetUp() override { map_drive_c(tmux); }

  void start() {
    start_plova(tmux);
    pass_title_screen(tmux);
  }

  // From the main menu through the continue question to maintenance's top menu.
  void open_maintenance() {
    play(tmux, {{shows_main_menu, "the main menu", "", "N"},
                {shows(3, 23, U" TYPE  Y  TO CONTINUE  N  TO EXIT "), "the continue question", "",
                 "Enter"}});
    tmux.expect_screen(shows(24, 8, U" FIND RECORD "), "the maintenance menu");
  }

  void add_entry(const std::string& last, const std::string& first, const std::string& address) {
    tmux.expect_screen(shows(4, 34, U" ADD RECORD "), "the add form");
    tmux.send_keys("Enter");  // no book
    tmux.send_text(last);
    tmux.send_keys("Enter");
    tmux.send_text(first);
    tmux.send_keys("Enter Enter Enter");  // first name, initial, title
    tmux.send_text(address);
    tmux.send_keys("NPage");
    tmux.expect_screen(shows(24, 1, U"SATISFIED WITH THE ENTRIES?"), "the confirmation");
    tmux.send_keys("Y");
    tmux.expect_screen(shows(24, 14, U" Quit Adds "), "the add menu");
  }

  // A find without a book by the last name typed; waits for the entry shown.
  void find(const std::string& typed, const std::u32string& shown) {
    tmux.expect_screen(shows(24, 1, U" ENTER FIND NAME(S) and/or BOOK CODE "), "the find screen");
    tmux.send_keys("Enter");
    tmux.send_text(typed);
    tmux.send_keys("NPage");
    tmux.expect_screen(shows(7, 11, shown), "the entry found");
  }

  TmuxSession tmux;
};

TEST_F(Entries, AddFindChangeDeleteAndFindAgainAfterARestart) {
  start();
  first_setup_owner_only(tmux);
  open_maintenance();
  tmux.send_keys("A");
  add_entry("Smithson", "john", "1 Main St");
  tmux.send_keys("A");
  add_entry("Jones", "mary", "2 Oak Ave");
  tmux.send_keys("Q");
  tmux.expect_screen(shows(1, 58, U"     2 Active Records"), "both entries counted");

  // A small-letter prefix finds the entry; its first address line is changed.
  tmux.expect_screen(shows(24, 8, U" FIND RECORD "), "the maintenance menu");
  tmux.send_keys("F");
  find("smi", U"Smithson");
  EXPECT_TRUE(shows(7, 49, U"John")(tmux.capture())) << dump_screen(tmux.capture());
  EXPECT_TRUE(shows(22, 25, U" CURRENTLY IN  COMPLETE  BOOK ")(tmux.capture()));
  tmux.send_keys("E");
  tmux.expect_screen(shows(4, 33, U" EDIT  RECORD "), "the edit form");
  tmux.send_keys("Enter Enter Enter Enter Enter C-y");
  tmux.send_text("9 Elm St");
  tmux.send_keys("NPage");
  tmux.expect_screen(shows(24, 1, U"SATISFIED WITH THE ENTRIES?"), "the confirmation");
  tmux.send_keys("Y");
  tmux.expect_screen(shows(11, 25, U"9 Elm St "), "the changed entry shown");

  // The other entry is found and deleted; the active count drops at once.
  tmux.send_keys("F");
  find("jones", U"Jones");
  tmux.send_keys("D");
  tmux.expect_screen(shows(24, 35, U" THIS RECORD?"), "the delete question");
  tmux.send_keys("Y");
  tmux.expect_screen(shows(1, 58, U"     1 Active Records"), "the lower count");
  EXPECT_TRUE(shows(2, 58, U"     2 Total  Records")(tmux.capture()))
      << dump_screen(tmux.capture());
  EXPECT_TRUE(shows(7, 11, U"Smithson")(tmux.capture())) << dump_screen(tmux.capture());
  tmux.send_keys("Q");
  tmux.expect_screen(shows(24, 8, U" FIND RECORD "), "the maintenance menu");
  tmux.send_keys("Q");
  quit_from_main_menu(tmux);

  // Started again, the changed entry is there and the deleted one is not.
  start();
  open_maintenance();
  EXPECT_TRUE(shows(1, 58, U"     1 Active Records")(tmux.capture()))
      << dump_screen(tmux.capture());
  tmux.send_keys("F");
  find("smith", U"Smithson");
  EXPECT_TRUE(shows(11, 25, U"9 Elm St ")(tmux.capture())) << dump_screen(tmux.capture());
  tmux.send_keys("N");
  // NEXT wraps onto the same entry: it is the only one left.
  tmux.expect_screen(shows(24, 1, U" NEXT "), "the browse menu");
  EXPECT_TRUE(shows(7, 11, U"Smithson")(tmux.capture())) << dump_screen(tmux.capture());
  // The deleted name is gone: the find lands on the next name after it.
  tmux.send_keys("F");
  find("jones", U"Smithson");
  // A name after the last one is not on file.
  tmux.send_keys("F");
  tmux.expect_screen(shows(24, 1, U" ENTER FIND NAME(S) and/or BOOK CODE "), "the find screen");
  tmux.send_keys("Enter");
  tmux.send_text("zz");
  tmux.send_keys("NPage");
  tmux.expect_screen(shows(12, 30, U" RECORD NOT ON FILE "), "the refused find");
  tmux.send_keys("Escape");
  tmux.expect_screen(shows(24, 8, U" FIND RECORD "), "the maintenance menu");
  tmux.send_keys("Q");
  quit_from_main_menu(tmux);
}

}  // namespace
}  // namespace plova::e2e
