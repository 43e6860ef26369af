// The record listing on a real terminal: List Records from the main menu with a selection by a
// last-name prefix, printed through dosdevices/lpt1 into a file, which then holds exactly the
// selected entries in name order.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/address_file.h"
#include "e2e/tmux_session.h"
#include "runtime/table.h"
#include "support/printed_sheets.h"

namespace plova::e2e {
namespace {

namespace fs = std::filesystem;

using Screen = std::vector<std::u32string>;

class Listing : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(tmux.dir() / "dosdevices");
    fs::create_directory_symlink(tmux.dir(), tmux.dir() / "dosdevices" / "c:");
    fs::create_symlink(tmux.dir() / "printer.out", tmux.dir() / "dosdevices" / "lpt1");
  }

  void wait_for(const std::function<bool(const Screen&)>& done, const char* what) {
    ASSERT_TRUE(tmux.wait_for_screen(done)) << what << "\n" << dump_screen(tmux.capture());
  }
  void wait_for_main_menu() { wait_for(shows(20, 25, U" Exit System to DOS "), "the main menu"); }

  void start() {
    fs::remove(tmux.dir() / "status");
    tmux.start_recorded(80, 25, shell_quote(PLOVA_BINARY));
    wait_for(shows(24, 0, U"Press any key to continue..."), "the title screen");
    tmux.send_keys("Space");
  }

  void quit_program() {
    wait_for_main_menu();
    tmux.send_keys("Escape");
    wait_for(shows(12, 18, U"ARE YOU SURE THAT YOU WISH TO QUIT (Y,N) ? "), "the quit question");
    tmux.send_keys("y");
    EXPECT_EQ(tmux.wait_for_file("status"), "0\n") << dump_screen(tmux.capture());
    tmux.stop();
  }

  // Adds entries with the given last names to the address file the first setup made, while the
  // program is not running.
  void add_entries(const std::vector<std::string>& last_names) {
    const std::string table = (tmux.dir() / "PLOVAFIL.DBF").string();
    const std::string index = (tmux.dir() / "PLOVAFIL.NTX").string();
    rt::Result<rt::Table> opened = rt::Table::open(table, index, kAddressKey);
    ASSERT_TRUE(opened) << opened.status().message();
    for (const std::string& last : last_names) {
      ASSERT_TRUE(opened.value().append({{"LASTNAME", last}, {"FIRSTNAME", "Pat"}}));
    }
    ASSERT_TRUE(opened.value().close());
  }

  TmuxSession tmux;
};

TEST_F(Listing, SelectedRecordsArePrintedInNameOrder) {
  start();
  first_setup_owner_only(tmux);
  quit_program();
  add_entries({"Smithson", "Jones", "smith", "Adams", "SMITHERS"});

  start();
  wait_for_main_menu();
  tmux.send_keys("L");
  wait_for(shows(3, 23, U" TYPE  Y  TO CONTINUE  N  TO EXIT "), "the continue question");
  tmux.send_keys("Enter");
  wait_for(shows(24, 46, U" QUIT PROGRAM "), "the record choice");
  EXPECT_TRUE(shows(1, 58, U"     5 Active Records")(tmux.capture()))
      << dump_screen(tmux.capture());
  tmux.send_keys("S");
  wait_for(shows(6, 2, U"    MAKE FIRST OF FIVE SELECTIONS"), "the field list");
  tmux.send_keys("Enter");  // LAST NAME
  wait_for(shows(6, 41, U"  HOW ARE YOUR CHOICES "), "the joiner box");
  tmux.send_keys("Enter");  // AND
  wait_for(shows(6, 41, U"       SELECT COMPARISION        "), "the comparison box");
  tmux.send_keys("Enter");  // EQUAL TO
  wait_for(shows(13, 46, U"         ENTER VALUE 1:"), "the value box");
  tmux.send_text("smith");
  tmux.send_keys("Enter");
  wait_for(shows(17, 41, U"  ABORT  "), "the abort box");
  tmux.send_keys("Enter");  // NO
  wait_for(shows(6, 2, U"    MAKE SECOND OF FIVE SELECTIONS"), "the field list again");
  tmux.send_keys("End Up Enter");  // END SELECTIONS
  wait_for(shows(24, 1, U" SHOW NOTES ON OUTPUT "), "the notes question");
  EXPECT_TRUE(shows(1, 32, U"Selected  Option")(tmux.capture())) << dump_screen(tmux.capture());
  tmux.send_keys("Y");
  wait_for(shows(24, 1, U" SHOW SELECTIONS ON SCREEN "), "the screen list question");
  tmux.send_keys("N");
  wait_for(shows(24, 1, U" PROCEED "), "the continuous-form notice");
  tmux.send_keys("P");
  wait_for_main_menu();

  const testing::PrintedSheets sheets(read_file(tmux.dir() / "printer.out"));
  ASSERT_EQ(sheets.count(), 2u) << "one page and the empty sheet";
  EXPECT_EQ(sheets.text(0, 4, 8, 29), "SELECTED  Name & Address List");
  const std::vector<std::string> names = {sheets.text(0, 8, 0, 22), sheets.text(0, 13, 0, 22),
                                          sheets.text(0, 18, 0, 22), sheets.text(0, 23, 0, 22)};
  EXPECT_EQ(names, (std::vector<std::string>{
                       "smith" + std::string(17, ' '), "SMITHERS" + std::string(14, ' '),
                       "Smithson" + std::string(14, ' '), std::string(22, ' ')}));
  EXPECT_EQ(sheets.rows(0), 22) << "three records, the last note row ending the page";
  quit_program();
}

}  // namespace
}  // namespace plova::e2e
