// Labels on a real terminal: entries added through maintenance, then mailing labels for a
// selection and Rolodex cards for one book printed through dosdevices/lpt1 into a file, each
// holding the chosen entries in name order.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/tmux_session.h"
#include "support/printed_sheets.h"

namespace plova::e2e {
namespace {

namespace fs = std::filesystem;

using Screen = std::vector<std::u32string>;
using testing::PrintedSheets;

struct NewEntry {
  std::string book, last, first, address, city;
};

class Labels : public ::testing::Test {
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

  // Starts the program in an empty directory and sets it up for the owner Tester with one
  // book, FAMILY.
  void start_with_a_book() {
    tmux.start_recorded(80, 25, shell_quote(PLOVA_BINARY));
    wait_for(shows(24, 0, U"Press any key to continue..."), "the title screen");
    tmux.send_keys("Space");
    wait_for(shows(5, 27, U" PERSONAL & COMPUTER DATA "), "the first setup screen");
    tmux.send_text("Tester");
    tmux.send_keys("NPage");
    wait_for(shows(24, 1, U" CONTINUE TO NEXT SCREEN "), "the first screen's menu");
    tmux.send_keys("C");
    wait_for(shows(5, 32, U" PRINTER  CODES "), "the printer codes screen");
    tmux.send_keys("NPage");
    wait_for(shows(23, 1, U" CONTINUE TO NEXT SCREEN "), "the second screen's menu");
    tmux.send_keys("C");
    wait_for(shows(7, 0, U"PASSWORD:"), "the password and books screen");
    tmux.send_keys("Enter");
    tmux.send_text("FAMILY");
    tmux.send_keys("NPage");
    wait_for(shows(24, 1, U" END FUNCTION "), "the third screen's menu");
    tmux.send_keys("E");
    wait_for(shows(7, 26, U" Press ANY KEY to Continue. "), "the address file made");
    tmux.send_keys("Space");
    wait_for(shows(8, 0, U"Press any key to continue..."), "the second key wait");
    tmux.send_keys("Space");
  }

  // Adds the entries through maintenance and returns to the main menu.
  void add_entries(const std::vector<NewEntry>& entries) {
    wait_for_main_menu();
    tmux.send_keys("N");
    continue_past_header();
    wait_for(shows(24, 8, U" FIND RECORD "), "the maintenance menu");
    tmux.send_keys("A");
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const NewEntry& e = entries[i];
      wait_for(shows(4, 34, U" ADD RECORD "), "the add form");
      if (e.book.empty()) {
        tmux.send_keys("Enter");
      } else {
        tmux.send_text(e.book);
      }
      for (const std::string& text :
           {e.last, e.first, std::string(), std::string(), e.address, std::string(), e.city}) {
        if (!text.empty()) tmux.send_text(text);
        tmux.send_keys("Enter");
      }
      tmux.send_text("OR97301");
      tmux.send_keys("NPage");
      wait_for(shows(24, 1, U"SATISFIED WITH THE ENTRIES?"), "the confirmation");
      tmux.send_keys("Y");
      wait_for(shows(24, 14, U" Quit Adds "), "the add menu");
      tmux.send_keys(i + 1 < entries.size() ? "A" : "Q");
    }
    wait_for(shows(24, 8, U" FIND RECORD "), "the maintenance menu");
    tmux.send_keys("Q");
    wait_for_main_menu();
  }

  void continue_past_header() {
    wait_for(shows(3, 23, U" TYPE  Y  TO CONTINUE  N  TO EXIT "), "the continue question");
    tmux.send_keys("Enter");
  }

  // Waits for the main menu after a printout and reads what the printer received.
  PrintedSheets printout() {
    wait_for_main_menu();
    return PrintedSheets(read_file((tmux.dir() / "printer.out").string()));
  }

  const std::vector<NewEntry> kEntries = {
      {"F", "Jones", "Mary", "2 Oak Ave", "Bend"},
      {"", "Smithson", "John", "1 Main St", "Salem"},
      {"F", "Adams", "Ann", "9 Elm St", "Eugene"},
      {"", "Smith", "Al", "3 Pine Rd", "Salem"},
  };

  TmuxSession tmux;
};

TEST_F(Labels, MailingLabelsForASelectionInNameOrder) {
  start_with_a_book();
  add_entries(kEntries);
  tmux.send_keys("M");
  continue_past_header();
  wait_for(shows(24, 22, U" SELECT RECORDS "), "the record choice");
  tmux.send_keys("S");
  // LAST NAME EQUAL TO smith, then END SELECTIONS.
  wait_for(shows(3, 30, U" RECORD SELECT MENU "), "the selection menu");
  tmux.send_keys("Home Enter");
  wait_for(shows(6, 41, U"  HOW ARE YOUR CHOICES "), "the joiner box");
  tmux.send_keys("Home Enter");
  wait_for(shows(6, 41, U"       SELECT COMPARISION        "), "the comparison box");
  tmux.send_keys("Home Enter");
  wait_for(shows(13, 46, U"         ENTER VALUE 1:         "), "the value box");
  tmux.send_text("smith");
  tmux.send_keys("Enter");
  wait_for(shows(17, 41, U"  ABORT  "), "the abort box");
  tmux.send_keys("Home Enter");
  wait_for(shows(6, 2, U"    MAKE SECOND OF FIVE SELECTIONS"), "the second selection");
  tmux.send_keys("End Up Enter");
  wait_for(shows(24, 1, U" SHOW SELECTIONS ON SCREEN "), "the screen-list question");
  EXPECT_TRUE(shows(1, 32, U"Selected  Option")(tmux.capture())) << dump_screen(tmux.capture());
  tmux.send_keys("N");
  wait_for(shows(24, 8, U" MAILING LABELS "), "the output choice");
  tmux.send_keys("M");
  wait_for(shows(24, 1, U"PICK LABEL SIZE"), "the size choice");
  tmux.send_keys("S");
  wait_for(shows(11, 20, U" MAKE SURE THE LABELS ARE LOADED IN THE "), "the loading notice");
  tmux.send_keys("Space");
  wait_for(shows(13, 17, U"  ARE YOU SATISFIED THAT THE LABELS ARE  OK?  "), "the alignment");
  tmux.send_keys("Y");
  wait_for(shows(5, 17, U" DO YOU WISH TO PRINT LABELS WITH YOUR RETURN "), "return labels?");
  tmux.send_keys("N");

  const PrintedSheets printed = printout();
  const std::vector<std::pair<int, std::string>> rows = {
      {13, "              Tester's"},
      {14, "   SELECTED MAILING LABELS FROM"},
      {18, "Al Smith"},
      {19, "3 Pine Rd"},
      {20, "Salem, OR"},
      {21, "97301"},
      {24, "John Smithson"},
      {25, "1 Main St"},
      {26, "Salem, OR"},
      {27, "97301"},
  };
  for (const auto& [row, text] : rows) EXPECT_EQ(printed.row(0, row), text) << "row " << row;
  EXPECT_EQ(printed.rows(0), 28) << "no label after the selection's two";
  EXPECT_EQ(printed.row(0, 0), "111-----------------------------111");
  tmux.send_keys("Escape");
  wait_for(shows(12, 18, U"ARE YOU SURE THAT YOU WISH TO QUIT (Y,N) ? "), "the quit question");
  tmux.send_keys("y");
  EXPECT_EQ(tmux.wait_for_file("status"), "0\n") << dump_screen(tmux.capture());
}

TEST_F(Labels, RolodexCardsForOneBookInNameOrder) {
  start_with_a_book();
  add_entries(kEntries);
  tmux.send_keys("R");
  continue_past_header();
  wait_for(shows(24, 1, U"PICK LABEL SIZE"), "the size choice");
  tmux.send_keys("S");
  wait_for(shows(7, 22, U"       SELECT DESIRED BOOK        "), "the book menu");
  EXPECT_TRUE(shows(9, 22, U" 1) FAMILY ")(tmux.capture())) << dump_screen(tmux.capture());
  tmux.send_keys("1");
  wait_for(shows(24, 1, U" SHOW NOTES ON OUTPUT "), "the notes question");
  tmux.send_keys("N");
  wait_for(shows(24, 1, U" SHOW SELECTIONS ON SCREEN "), "the screen-list question");
  tmux.send_keys("N");
  wait_for(shows(11, 20, U" MAKE SURE THE LABELS ARE LOADED IN THE "), "the loading notice");
  tmux.send_keys("Space");
  wait_for(shows(13, 17, U"  ARE YOU SATISFIED THAT THE LABELS ARE  OK?  "), "the alignment");
  tmux.send_keys("Y");

  const PrintedSheets printed = printout();
  const std::string phones = "Hm (   )    -      Wk (   )    -";
  const std::vector<std::pair<int, std::string>> rows = {
      {17, "              Tester's"},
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
      {36, phones},
  };
  for (const auto& [row, text] : rows) EXPECT_EQ(printed.row(0, row), text) << "row " << row;
  EXPECT_EQ(printed.rows(0), 37) << "no card after the book's two";
  EXPECT_EQ(printed.fed_out(), 2u) << "the cards' sheet and the reset sheet";
  tmux.send_keys("Escape");
  wait_for(shows(12, 18, U"ARE YOU SURE THAT YOU WISH TO QUIT (Y,N) ? "), "the quit question");
  tmux.send_keys("y");
  EXPECT_EQ(tmux.wait_for_file("status"), "0\n") << dump_screen(tmux.capture());
}

}  // namespace
}  // namespace plova::e2e
