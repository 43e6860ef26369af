// The record listing on a real terminal: List Records from the main menu with a selection by a
// last-name prefix, printed through dosdevices/lpt1 into a file, which then holds exactly the
// selected entries in name order.
#include <gtest/gtest.h>

#include <fstream>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/address_entries.h"
#include "e2e/tmux_session.h"
#include "support/printed_sheets.h"

namespace plova::e2e {
namespace {

namespace fs = std::filesystem;

class Listing : public ::testing::Test {
 protected:
  void SetUp() override {
    map_drive_c(tmux);
    std::ofstream(tmux.dir() / "printer.out").flush();
    fs::create_symlink(tmux.dir() / "printer.out", tmux.dir() / "dosdevices" / "lpt1");
  }

  TmuxSession tmux;
};

TEST_F(Listing, SelectedRecordsArePrintedInNameOrder) {
  start_plova(tmux);
  pass_title_screen(tmux);
  first_setup_owner_only(tmux);
  quit_from_main_menu(tmux);
  add_entries(tmux.dir(), {"Smithson", "Jones", "smith", "Adams", "SMITHERS"});

  start_plova(tmux);
  pass_title_screen(tmux);
  play(tmux, {
                 {shows_main_menu, "the main menu", "", "L"},
                 {shows(3, 23, U" TYPE  Y  TO CONTINUE  N  TO EXIT "), "the continue question", "",
                  "Enter"},
                 {both(shows(24, 46, U" QUIT PROGRAM "), shows(1, 58, U"     5 Active Records")),
                  "the record choice with the entries counted", "", "S"},
             });
  play(tmux, last_name_selection("smith"));
  play(tmux,
       {
           {both(shows(24, 1, U" SHOW NOTES ON OUTPUT "), shows(1, 32, U"Selected  Option")),
            "the notes question under the selected option", "", "Y"},
           {shows(24, 1, U" SHOW SELECTIONS ON SCREEN "), "the screen list question", "", "N"},
           {shows(24, 1, U" PROCEED "), "the continuous-form notice", "", "P"},
       });
  expect_main_menu(tmux, "the main menu after printing");

  const testing::PrintedSheets sheets(read_file(tmux.dir() / "printer.out"));
  ASSERT_EQ(sheets.count(), 2u) << "one page and the empty sheet";
  EXPECT_EQ(sheets.text(0, 4, 8, 29), "SELECTED  Name & Address List");
  const std::vector<std::string> names = {sheets.text(0, 8, 0, 22), sheets.text(0, 13, 0, 22),
                                          sheets.text(0, 18, 0, 22), sheets.text(0, 23, 0, 22)};
  EXPECT_EQ(names, (std::vector<std::string>{
                       "smith" + std::string(17, ' '), "SMITHERS" + std::string(14, ' '),
                       "Smithson" + std::string(14, ' '), std::string(22, ' ')}));
  EXPECT_EQ(sheets.rows(0), 22) << "three records, the last note row ending the page";
  quit_from_main_menu(tmux);
}

}  // namespace
}  // namespace plova::e2e
