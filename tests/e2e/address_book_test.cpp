// The printed address book on a real terminal: twelve entries imported, the complete book
// printed from main menu prompt 3 through dosdevices/lpt1 into a file, and the file's bytes laid
// out as the sheets of a twelve-entry book.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "e2e/tmux_session.h"
#include "reports/book_layout.h"
#include "reports/sample_book.h"
#include "support/printed_sheets.h"

namespace plova::e2e {
namespace {

namespace fs = std::filesystem;

using Screen = std::vector<std::u32string>;
using testing::BookEntry;
using testing::BookSpec;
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
    fs::create_directory(tmux.dir() / "dosdevices");
    fs::create_directory_symlink(tmux.dir(), tmux.dir() / "dosdevices" / "c:");
    fs::create_symlink(tmux.dir() / "printer.out", tmux.dir() / "dosdevices" / "lpt1");
  }

  void wait_for(const std::function<bool(const Screen&)>& done, const char* what) {
    ASSERT_TRUE(tmux.wait_for_screen(done)) << what << "\n" << dump_screen(tmux.capture());
  }

  void wait_for_main_menu() { wait_for(shows(20, 25, U" Exit System to DOS "), "the main menu"); }

  // Imports LIST.TXT through the utility menu and goes back to the main menu.
  void import_list() {
    tmux.send_keys("U");
    wait_for(shows(21, 25, U" Go Back to Main Menu "), "the utility menu");
    tmux.send_keys("I");
    wait_for(shows(3, 23, U" TYPE  Y  TO CONTINUE  N  TO EXIT "), "the continue question");
    tmux.send_keys("Enter");
    wait_for(shows(5, 12, U"ENTER "), "the file name field");
    tmux.send_text("c:\\list.txt");
    tmux.send_keys("Enter");
    wait_for(shows(24, 1, U"SATISFIED WITH THE ENTRY?"), "the confirmation");
    tmux.send_keys("Y");
    wait_for(shows(14, 30, U" INDEXING  COMPLETE "), "the import done");
    tmux.send_keys("Space");
    wait_for(shows(21, 25, U" Go Back to Main Menu "), "the utility menu again");
    tmux.send_keys("G");
    wait_for_main_menu();
  }

  TmuxSession tmux;
};

TEST_F(AddressBook, TheCompleteBookOfTwelveEntriesPrintsThroughLpt1) {
  const std::vector<BookEntry> entries = testing::sample_entries(12);
  {
    std::ofstream list(tmux.dir() / "LIST.TXT", std::ios::binary);
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) list << quoted_line(*e);
  }
  tmux.start_recorded(80, 25, shell_quote(PLOVA_BINARY));
  wait_for(shows(24, 0, U"Press any key to continue..."), "the title screen");
  tmux.send_keys("Space");
  first_setup_owner_only(tmux);
  wait_for_main_menu();
  import_list();

  const std::string date_before = cover_date();
  tmux.send_keys("P");
  wait_for(shows(3, 23, U" TYPE  Y  TO CONTINUE  N  TO EXIT "), "the continue question");
  tmux.send_keys("Enter");
  wait_for(shows(6, 16, U" TO PRINT THE ADDRESS BOOK YOUR PRINTER MUST BE "), "the explanation");
  EXPECT_TRUE(shows(1, 58, U"    12 Active Records")(tmux.capture()))
      << dump_screen(tmux.capture());
  tmux.send_keys("R");
  wait_for(shows(24, 1, U" SHOW NOTES ON OUTPUT "), "the notes question");
  tmux.send_keys("Y");
  wait_for(shows(7, 22, U"       SELECT DESIRED BOOK        "), "the book menu");
  tmux.send_keys("7");
  wait_for(shows(24, 1, U" SHOW SELECTIONS ON SCREEN "), "the screen list question");
  tmux.send_keys("N");
  wait_for_main_menu();
  const std::string date_after = cover_date();

  const std::string bytes = read_file(tmux.dir() / "printer.out");
  EXPECT_EQ(bytes.substr(0, 6), "\x12\x1B\x50\x1B\x30\r") << "regular print, book spacing";
  const PrintedSheets printed(bytes);
  BookSpec spec;
  spec.entries = entries;
  spec.title = "COMPLETE";
  spec.owner.last = "Tester";
  spec.date = date_before;
  std::vector<SheetRows> expected = testing::expected_book(spec);
  // The cover's date is the day the book printed.
  const std::string printed_date = printed.text(1, 39, 40, 40);
  if (date_after != date_before && printed_date.find(date_after) != std::string::npos) {
    spec.date = date_after;
    expected = testing::expected_book(spec);
  }
  ASSERT_EQ(printed.count(), expected.size());
  EXPECT_EQ(printed.fed_out(), expected.size());
  for (std::size_t s = 0; s < expected.size(); ++s) {
    for (int r = 0; r < 81; ++r) {
      EXPECT_EQ(printed.row(s, r), expected[s][static_cast<std::size_t>(r)])
          << "sheet " << s << ", row " << r;
    }
  }

  tmux.send_keys("Escape");
  wait_for(shows(12, 18, U"ARE YOU SURE THAT YOU WISH TO QUIT (Y,N) ? "), "the quit question");
  tmux.send_keys("y");
  EXPECT_EQ(tmux.wait_for_file("status"), "0\n") << dump_screen(tmux.capture());
}

}  // namespace
}  // namespace plova::e2e
