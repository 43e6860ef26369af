// A harness for the address book's print menu and print run: an address file of whole entries,
// an owner for the cover, the printer captured in a file, and the printed sheets compared row
// by row with the sheets laid out from the book's rules.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "records/records_fixture.h"
#include "reports/book_layout.h"
#include "reports/book_print_menu.h"
#include "reports/sample_book.h"
#include "support/printed_sheets.h"

namespace plova::testing {

class BookWorld : public RecordsWorld {
 public:
  BookWorld() {
    SharedState& v = vars();
    v.PER_FSTNAM = "Ann";
    v.PER_INIT = "B";
    v.PER_LSTNAM = "Owner";
    v.PER_ADDR1 = "1 Home Road";
    v.PER_ADDR2 = "Flat 2";
    v.PER_CITY = "Dover";
    v.PER_STATE = "DE";
    v.PER_ZIP = "19901";
    v.PER_ZIP2 = "4321";
    v.PER_ACDE = "302";
    v.PER_PHONE = "5551234";
    v.PER_WACDE = "410";
    v.PER_WPHONE = "5559876";
    h.capture_printer();
  }

  // The owner as the cover should show it.
  BookOwner owner() {
    const SharedState& v = vars();
    return {v.PER_FSTNAM, v.PER_INIT,  v.PER_LSTNAM, v.PER_ADDR1, v.PER_ADDR2,
            v.PER_CITY,   v.PER_STATE, v.PER_ZIP,    v.PER_ZIP2,  v.PER_ACDE,
            v.PER_PHONE,  v.PER_WACDE, v.PER_WPHONE};
  }

  // A complete book of these entries, with notes, as dated by the test clock.
  BookContents complete_book(std::vector<BookEntry> entries) {
    BookContents book;
    book.entries = std::move(entries);
    book.title = "COMPLETE";
    book.owner = owner();
    book.date = "January  1, 2026";
    return book;
  }

  // Appends the entries (last one first, so that only the index puts them in order) and counts.
  void store_entries(const std::vector<BookEntry>& entries) {
    ASSERT_EQ(open_address_file(h.app, true), "");
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
      ASSERT_TRUE(table().append({{"LASTNAME", e->last},
                                  {"FIRSTNAME", e->first},
                                  {"MIDINIT", e->initial},
                                  {"TITLE", e->title},
                                  {"ADDR1", e->addr1},
                                  {"ADDR2", e->addr2},
                                  {"CITY", e->city},
                                  {"STATE", e->state},
                                  {"ZIP", e->zip},
                                  {"ZIP2", e->zip2},
                                  {"ACDE", e->acde},
                                  {"PHONE", e->phone},
                                  {"WACDE", e->wacde},
                                  {"WPHONE", e->wphone},
                                  {"NOTE", e->note},
                                  {"BOOK", e->book}}));
    }
    h.rt.close_all();
    ASSERT_EQ(count_active_records(h.app), "");
  }

  // Runs the print menu with one batch of keys per wait: the continue answer, the print size,
  // the notes answer, the book and the screen list answer, as a user types them.
  void print_with(const std::string& size, const std::string& notes, const std::string& book) {
    answer({"Y", size, notes, book, "N"});
    ADPRBOOK(h.app);
    EXPECT_EQ(batches_left(), 0u);
    EXPECT_FALSE(h.rt.table.has_value());
  }

  // True while output goes to the printer: polls then come between printed rows.
  bool printing() const { return h.rt.modes.device == rt::Device::kPrinter; }

  // The printer's sheets against the expected ones, row by row.
  void expect_sheets(const std::vector<SheetRows>& expected) {
    const PrintedSheets printed(h.printed());
    ASSERT_EQ(printed.count(), expected.size());
    EXPECT_EQ(printed.fed_out(), expected.size());
    for (std::size_t s = 0; s < expected.size(); ++s) {
      EXPECT_LE(printed.rows(s), 81) << "sheet " << s;
      for (int r = 0; r < 81; ++r) {
        EXPECT_EQ(printed.row(s, r), expected[s][static_cast<std::size_t>(r)])
            << "sheet " << s << ", row " << r;
      }
    }
  }
};

class BookTest : public ::testing::Test, public BookWorld {};

}  // namespace plova::testing
