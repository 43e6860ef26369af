// A harness for the label printouts: an address file with entries given field by field, an
// owner named John Q. Smith, the printer captured in a file, and what was printed laid out as
// sheets, with the printer rows where a control string was sent.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "records/records_fixture.h"
#include "support/printed_sheets.h"

namespace plova::testing {

// One entry, every field; fields left empty are stored blank.
struct Person {
  std::string last{};
  std::string first{};
  std::string initial{};
  std::string title{};
  std::string addr1{};
  std::string addr2{};
  std::string city{};
  std::string state{};
  std::string zip{};
  std::string zip2{};
  std::string acde{};
  std::string phone{};
  std::string wacde{};
  std::string wphone{};
  std::string note{};
  std::string book{};
};

// Two entries: one with every field given, in the book FAMILY; one with a single address line
// and no title, initial, telephone numbers, note or book.
inline const Person kAdams{.last = "Adams",
                           .first = "Ann",
                           .initial = "B",
                           .title = "Dr.",
                           .addr1 = "12 Oak St",
                           .addr2 = "Suite 4",
                           .city = "Salem",
                           .state = "OR",
                           .zip = "97301",
                           .zip2 = "1234",
                           .acde = "503",
                           .phone = "5551234",
                           .wacde = "971",
                           .wphone = "5559876",
                           .note = "likes tea",
                           .book = "F"};
inline const Person kBrown{.last = "Brown",
                           .first = "Bob",
                           .addr1 = "PO Box 9",
                           .city = "Bend",
                           .state = "OR",
                           .zip = "97701"};

// Rows of one sheet, each the whole row without trailing blanks; rows not listed are empty.
using SheetRows = std::vector<std::pair<int, std::string>>;

class LabelsWorld : public RecordsWorld {
 public:
  LabelsWorld() {
    h.capture_printer();
    SharedState& v = vars();
    v.PER_FSTNAM = "John";
    v.PER_INIT = "Q";
    v.PER_LSTNAM = "Smith";
    v.PER_ADDR1 = "1 Main St";
    v.PER_ADDR2 = "Apt 2";
    v.PER_CITY = "Salem";
    v.PER_STATE = "OR";
    v.PER_ZIP = "97301";
    v.PER_ZIP2 = "    ";
  }

  // Appends the people to the address file (closed afterwards) and counts the active records.
  void store_people(const std::vector<Person>& people) {
    ASSERT_EQ(open_address_file(h.app, true), "");
    for (const Person& p : people) {
      ASSERT_TRUE(table().append({{"LASTNAME", p.last},
                                  {"FIRSTNAME", p.first},
                                  {"MIDINIT", p.initial},
                                  {"TITLE", p.title},
                                  {"ADDR1", p.addr1},
                                  {"ADDR2", p.addr2},
                                  {"CITY", p.city},
                                  {"STATE", p.state},
                                  {"ZIP", p.zip},
                                  {"ZIP2", p.zip2},
                                  {"ACDE", p.acde},
                                  {"PHONE", p.phone},
                                  {"WACDE", p.wacde},
                                  {"WPHONE", p.wphone},
                                  {"NOTE", p.note},
                                  {"BOOK", p.book}}));
    }
    h.rt.close_all();
    ASSERT_EQ(count_active_records(h.app), "");
  }

  // Maps the printer to a device that refuses every byte.
  void printer_fails() {
    std::filesystem::remove(h.path("dosdevices/lpt1"));
    std::filesystem::create_symlink("/dev/full", h.path("dosdevices/lpt1"));
  }
  // The error report of a printout that failed, as the last wait shows it.
  void expect_printing_error_report() {
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(text_of(seen.back(), 9, 6, 16), "OPERATION: Print");
    EXPECT_EQ(text_of(seen.back(), 13, 6, 34), "REASON   : No space left on device");
  }

  PrintedSheets sheets() const { return PrintedSheets(h.printed()); }

  // Where `control` was sent: the sheet (from 0) and the printer row on it, for each time.
  std::vector<std::pair<int, int>> sent_at(const std::string& control) const {
    const std::string bytes = h.printed();
    std::vector<std::pair<int, int>> places;
    for (std::size_t at = bytes.find(control); at != std::string::npos;
         at = bytes.find(control, at + 1)) {
      int sheet = 0, row = 0;
      for (std::size_t i = 0; i < at; ++i) {
        if (bytes[i] == '\f') {
          ++sheet;
          row = 0;
        }
        if (bytes[i] == '\n') ++row;
      }
      places.emplace_back(sheet, row);
    }
    return places;
  }
  // The rows of the first sheet where `control` was sent.
  std::vector<int> rows_sent(const std::string& control) const {
    std::vector<int> rows;
    for (const auto& [sheet, row] : sent_at(control))
      if (sheet == 0) rows.push_back(row);
    return rows;
  }

  // Compares every row of a sheet with the rows expected, row by row up to the last one
  // printed or expected.
  static void expect_sheet(const PrintedSheets& printed, std::size_t sheet,
                           const SheetRows& expected) {
    int last = printed.rows(sheet) - 1;
    for (const auto& [row, text] : expected) last = std::max(last, row);
    for (int row = 0; row <= last; ++row) {
      std::string want;
      for (const auto& [r, text] : expected)
        if (r == row) want = text;
      EXPECT_EQ(printed.row(sheet, row), want) << "sheet " << sheet << ", row " << row;
    }
  }

  // A text a screen shows: where it stands, what it says, and the scheme it is written in.
  struct ScreenText {
    int row;
    int col;
    std::string text;
    std::string scheme;
  };
  static void expect_texts(const rt::ScreenBuffer& screen, const std::vector<ScreenText>& texts) {
    for (const ScreenText& t : texts) {
      const int len = static_cast<int>(t.text.size());
      EXPECT_EQ(text_of(screen, t.row, t.col, len), t.text) << "row " << t.row << ", col " << t.col;
      EXPECT_TRUE(in_scheme(screen, t.row, t.col, len, t.scheme))
          << "scheme of \"" << t.text << "\" at row " << t.row << ", col " << t.col;
    }
  }
  // The screen on the first poll of the keyboard that finds `text` at row, col.
  void keep_screen_when_polled(int row, int col, const std::string& text, rt::ScreenBuffer& kept) {
    h.terminal.on_poll([this, row, col, text, &kept, done = false](HeadlessTerminal& t) mutable {
      if (!done && t.row(row, col, static_cast<int>(text.size())) == text) {
        kept = t.screen();
        done = true;
      }
    });
  }

  // The trial label's five lines from `row` on.
  static SheetRows trial_rows(int row) {
    SheetRows rows;
    for (char digit = '1'; digit <= '5'; ++digit) {
      const std::string d(3, digit);
      rows.emplace_back(row++, d + std::string(29, '-') + d);
    }
    return rows;
  }
  static SheetRows joined(std::vector<SheetRows> parts) {
    SheetRows all;
    for (SheetRows& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  }
};

}  // namespace plova::testing
