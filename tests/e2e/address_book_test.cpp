// The printed address book on a real terminal: twelve entries imported, the complete book
// printed from main menu prompt 3 through dosdevices/lpt1 into a file, and the file's bytes laid
// out as the sheets of a twelve-entry book.
#include <gtest/gtest.h>

#include <fstream>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/tmux_session.h"
#include "reports/book_layout.h"
#include "reports/sample_book.h"
#include "support/printed_sheets.h"

namespace plova::e2e {
namespace {

using testing::BookContents;
using testing::BookEntry;
using testing::PrintedSheets;
using testing::SheetRows;

std::string quoted_line(const BookEntry& e) {
  std::string line;
  for (const std::string* value :
       {&e.last, &e.first, &e.initial, &e.title, &e.addr1, &e.addr2, &e.city, &e.state, &e.zip,
        &e.zip2, &e.acde, &e.phone, &e.wacde, &e.wphone, &e.note, &e.book}) {
    if (!line.empty()) line += ",";
    line += "\"" + *value + "\"";
  }
  return line + "\r\n";
}

// Today in the cover's words, as the program's clock gives it.
std::string cover_date() {
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string day = std::to_string(local.tm_mday);
  if (day.size() < 2) day = " " + day;
  return std::string(kMonths[local.tm_mon]) + " " + day + ", " +
         std::to_string(local.tm_year + 1900);
}

class AddressBook : public ::testing::Test {
 protected:
  void SetUp() override {
    map_drive_c(tmux);
    std::ofstream(tmux.dir() / "printer.out").flush();
    std::filesystem::create_symlink(tmux.dir() / "printer.out", tmux.dir() / "dosdevices" / "lpt1");
  }

  // Imports LIST.TXT through the utility menu and goes back to the main menu.
  void import_list() {
    play(tmux, {{shows_main_menu, "the main menu", "", "U"},
                {shows(21, 25, U" Go Back to Main Menu "), "the utility menu", "", "I"},
                {shows(3, 23, U" TYPE  Y  TO CONTINUE  N  TO EXIT "), "the continue question", "",
                 "Enter"},
                {shows(5, 12, U"ENTER "), "the file name field", "c:\\list.txt", "Enter"},
                {shows(24, 1, U"SATISFIED WITH THE ENTRY?"), "the confirmation", "", "Y"},
                {shows(14, 30, U" INDEXING  COMPLETE "), "the import done", "", "Space"},
                {shows(21, 25, U" Go Back to Main Menu "), "the utility menu again", "", "G"}});
    expect_main_menu(tmux);
  }

  TmuxSession tmux;
};

TEST_F(AddressBook, TheCompleteBookOfTwelveEntriesPrintsThroughLpt1) {
  const std::vector<BookEntry> entries = testing::sample_entries(12);
  std::string list;
  for (auto e = entries.rbegin(); e != entries.rend(); ++e) list += quoted_line(*e);
  write_file(tmux.dir() / "LIST.TXT", list);
  start_plova(tmux);
  pass_title_screen(tmux);
  first_setup_owner_only(tmux);
  import_list();

  const std::string date_before = cover_date();
  play(tmux,
       {{shows_main_menu, "the main menu", "", "P"},
        {shows(3, 23, U" TYPE  Y  TO CONTINUE  N  TO EXIT "), "the continue question", "", "Enter"},
        {both(shows(6, 16, U" TO PRINT THE ADDRESS BOOK YOUR PRINTER MUST BE "),
              shows(1, 58, U"    12 Active Records")),
         "the explanation of twelve entries", "", "R"},
        {shows(24, 1, U" SHOW NOTES ON OUTPUT "), "the notes question", "", "Y"},
        {shows(7, 22, U"       SELECT DESIRED BOOK        "), "the book menu", "", "7"},
        {shows(24, 1, U" SHOW SELECTIONS ON SCREEN "), "the screen list question", "", "N"}});
  expect_main_menu(tmux, "the main menu after printing");
  const std::string date_after = cover_date();

  const std::string bytes = read_file(tmux.dir() / "printer.out");
  EXPECT_EQ(bytes.substr(0, 6), "\x12\x1B\x50\x1B\x30\r") << "regular print, book spacing";
  const PrintedSheets printed(bytes);
  BookContents book;
  book.entries = entries;
  book.title = "COMPLETE";
  book.owner.last = "Tester";
  // The cover is dated the day the book printed.
  book.date =
      printed.text(1, 39, 40, 40).find(date_after) != std::string::npos ? date_after : date_before;
  const std::vector<SheetRows> expected = testing::expected_book(book);
  ASSERT_EQ(printed.count(), expected.size());
  EXPECT_EQ(printed.fed_out(), expected.size());
  for (std::size_t s = 0; s < expected.size(); ++s) {
    for (int r = 0; r < 81; ++r) {
      EXPECT_EQ(printed.row(s, r), expected[s][static_cast<std::size_t>(r)])
          << "sheet " << s << ", row " << r;
    }
  }
  quit_from_main_menu(tmux);
}

}  // namespace
}  // namespace plova::e2e
