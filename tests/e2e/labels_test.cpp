// Labels on a real terminal: entries added through maintenance, then mailing labels for a
// selection and Rolodex cards for one book printed through dosdevices/lpt1 into a file, each
// holding the chosen entries in name order.
#include <gtest/gtest.h>

#include <fstream>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "e2e/tmux_session.h"
#include "support/printed_sheets.h"

namespace plova::e2e {
namespace {

namespace fs = std::filesystem;

using Rows = std::vector<std::pair<int, std::string>>;

struct NewEntry {
  std::string book, last, first, address, city;
};

// In name order: Adams and Jones in the book FAMILY, Smith and Smithson in none.
const std::vector<NewEntry> kEntries = {
    {"F", "Jones", "Mary", "2 Oak Ave", "Bend"},
    {"", "Smithson", "John", "1 Main St", "Salem"},
    {"F", "Adams", "Ann", "9 Elm St", "Eugene"},
    {"", "Smith", "Al", "3 Pine Rd", "Salem"},
};

class Labels : public ::testing::Test {
 protected:
  void SetUp() override {
    map_drive_c(tmux);
    std::ofstream(tmux.dir() / "printer.out").flush();
    fs::create_symlink(tmux.dir() / "printer.out", tmux.dir() / "dosdevices" / "lpt1");
    start_plova(tmux);
    pass_title_screen(tmux);
    first_setup_with_password(tmux, "", "FAMILY");
    add_entries();
  }

  // Adds kEntries through maintenance, each with the state OR and the ZIP 97301, and comes back
  // to the main menu.
  void add_entries() {
    play(tmux, {{shows_main_menu, "the main menu", "", "N"},
                {shows(3, 23, U" TYPE  Y  TO CONTINUE  N  TO EXIT "), "the continue question", "",
                 "Enter"},
                {shows(24, 8, U" FIND RECORD "), "the maintenance menu", "", "A"}});
    for (std::size_t i = 0; i < kEntries.size(); ++i) {
      const NewEntry& e = kEntries[i];
      // A book code fills its one-character field and moves on by itself.
      std::vector<SessionStep> form = {
          {shows(4, 34, U" ADD RECORD "), "the add form", e.book, e.book.empty() ? "Enter" : ""}};
      for (const std::string* text : {&e.last, &e.first})
        form.push_back({shows(4, 34, U" ADD RECORD "), "the add form", *text, "Enter"});
      form.push_back({shows(4, 34, U" ADD RECORD "), "the add form", "", "Enter Enter"});
      form.push_back({shows(4, 34, U" ADD RECORD "), "the add form", e.address, "Enter Enter"});
      form.push_back({shows(4, 34, U" ADD RECORD "), "the add form", e.city, "Enter"});
      form.push_back({shows(4, 34, U" ADD RECORD "), "the add form", "OR97301", "NPage"});
      form.push_back({shows(24, 1, U"SATISFIED WITH THE ENTRIES?"), "the confirmation", "", "Y"});
      form.push_back(
          {shows(24, 14, U" Quit Adds "), "the add menu", "", i + 1 < kEntries.size() ? "A" : "Q"});
      play(tmux, form);
    }
    play(tmux, {{shows(24, 8, U" FIND RECORD "), "the maintenance menu", "", "Q"}});
    expect_main_menu(tmux, "the main menu after the entries");
  }

  // After the printout, what the printer received; the program is left through the quit
  // question.
  testing::PrintedSheets printout() {
    expect_main_menu(tmux, "the main menu after printing");
    testing::PrintedSheets sheets(read_file(tmux.dir() / "printer.out"));
    quit_from_main_menu(tmux);
    return sheets;
  }

  static void expect_rows(const testing::PrintedSheets& sheets, const Rows& rows) {
    for (const auto& [row, text] : rows) EXPECT_EQ(sheets.row(0, row), text) << "row " << row;
  }

  TmuxSession tmux;
};

TEST_F(Labels, MailingLabelsForASelectionInNameOrder) {
  play(tmux, {
                 {shows_main_menu, "the main menu", "", "M"},
                 {shows(3, 23, U" TYPE  Y  TO CONTINUE  N  TO EXIT "), "the continue question", "",
                  "Enter"},
                 {shows(24, 22, U" SELECT RECORDS "), "the record choice", "", "S"},
             });
  play(tmux, last_name_selection("smith"));
  play(tmux,
       {
           {both(shows(24, 1, U" SHOW SELECTIONS ON SCREEN "), shows(1, 32, U"Selected  Option")),
            "the screen-list question under the selected option", "", "N"},
           {shows(24, 8, U" MAILING LABELS "), "the output choice", "", "M"},
           {shows(24, 1, U"PICK LABEL SIZE"), "the size choice", "", "S"},
           {shows(11, 20, U" MAKE SURE THE LABELS ARE LOADED IN THE "), "the loading notice", "",
            "Space"},
           {shows(13, 17, U"  ARE YOU SATISFIED THAT THE LABELS ARE  OK?  "),
            "the alignment question", "", "Y"},
           {shows(5, 17, U" DO YOU WISH TO PRINT LABELS WITH YOUR RETURN "),
            "the return-label question", "", "N"},
       });
  const testing::PrintedSheets sheets = printout();
  expect_rows(sheets, {{0, "111-----------------------------111"},
                       {13, "              Tester's"},
                       {14, "   SELECTED MAILING LABELS FROM"},
                       {18, "Al Smith"},
                       {19, "3 Pine Rd"},
                       {20, "Salem, OR"},
                       {21, "97301"},
                       {24, "John Smithson"},
                       {25, "1 Main St"},
                       {26, "Salem, OR"},
                       {27, "97301"}});
  EXPECT_EQ(sheets.rows(0), 28) << "no label after the selection's two";
  EXPECT_EQ(sheets.fed_out(), 0u) << "no return labels, no eject";
}

TEST_F(Labels, RolodexCardsForOneBookInNameOrder) {
  play(tmux,
       {
           {shows_main_menu, "the main menu", "", "R"},
           {shows(3, 23, U" TYPE  Y  TO CONTINUE  N  TO EXIT "), "the continue question", "",
            "Enter"},
           {shows(24, 1, U"PICK LABEL SIZE"), "the size choice", "", "S"},
           {both(shows(7, 22, U"       SELECT DESIRED BOOK        "), shows(9, 22, U" 1) FAMILY ")),
            "the book menu with the book", "", "1"},
           {shows(24, 1, U" SHOW NOTES ON OUTPUT "), "the notes question", "", "N"},
           {shows(24, 1, U" SHOW SELECTIONS ON SCREEN "), "the screen-list question", "", "N"},
           {shows(11, 20, U" MAKE SURE THE LABELS ARE LOADED IN THE "), "the loading notice", "",
            "Space"},
           {shows(13, 17, U"  ARE YOU SATISFIED THAT THE LABELS ARE  OK?  "),
            "the alignment question", "", "Y"},
       });
  const testing::PrintedSheets sheets = printout();
  const std::string phones = "Hm (   )    -      Wk (   )    -";
  expect_rows(sheets, {{17, "              Tester's"},
                       {18, "               FAMILY"},
                       {19, "        ROLODEX LABELS FROM"},
                       {24, "Ann Adams"},
                       {25, "9 Elm St"},
                       {26, "Eugene, OR"},
                       {27, "97301"},
                       {28, phones},
                       {29, ""},
                       {30, ""},
                       {32, "Mary Jones"},
                       {33, "2 Oak Ave"},
                       {34, "Bend, OR"},
                       {35, "97301"},
                       {36, phones}});
  EXPECT_EQ(sheets.rows(0), 37) << "no card after the book's two";
  EXPECT_EQ(sheets.fed_out(), 2u) << "the cards' sheet and the reset sheet";
}

}  // namespace
}  // namespace plova::e2e
