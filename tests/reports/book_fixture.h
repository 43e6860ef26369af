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
#include "support/printed_sheets.h"

namespace plova::testing {

// Entry i (from 1) of a sample book, in name order: two entries to an initial, and a mix of
// address lines, telephone numbers, ZIP extensions, titles, initials and book codes.
inline BookEntry sample_entry(int i) {
  BookEntry e;
  const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
  e.last = std::string(1, static_cast<char>('A' + (i - 1) / 2)) + "ORD" + number;
  if (i == 5) e.last = "cORD05";  // small letters sort and index as capitals
  e.first = i % 4 == 0 ? "" : "Pat" + number;
  e.initial = i % 2 == 1 ? "Q" : "";
  e.title = i % 5 == 0 ? "DR" : "";
  switch (i % 6) {
    case 0:
    case 3:
      e.addr1 = number + " Main St";
      e.addr2 = "Suite " + number;
      break;
    case 1:
    case 4:
      e.addr1 = "Acme Co " + number;
      break;
    case 5:
      e.addr2 = "PO Box " + number;
      break;
    default:
      break;
  }
  e.city = "Springfield";
  e.state = "IL";
  e.zip = "627" + number;
  e.zip2 = i % 2 == 0 ? "12" + number : "";
  if (i % 3 != 1) {
    e.acde = "217";
    e.phone = "555" + number + "00";
  }
  if (i % 4 != 2) {
    e.wacde = "312";
    e.wphone = "777" + number + "11";
  }
  e.note = "Note for entry " + number;
  e.book = i % 3 == 0 ? "F" : i % 3 == 1 ? "W" : "";
  return e;
}

inline std::vector<BookEntry> sample_entries(int n) {
  std::vector<BookEntry> entries;
  for (int i = 1; i <= n; ++i) entries.push_back(sample_entry(i));
  return entries;
}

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
  BookSpec complete_book(std::vector<BookEntry> entries) {
    BookSpec spec;
    spec.entries = std::move(entries);
    spec.title = "COMPLETE";
    spec.owner = owner();
    spec.date = "January  1, 2026";
    return spec;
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
