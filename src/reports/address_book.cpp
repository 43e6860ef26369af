#include "reports/address_book.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <string_view>
#include <utility>
#include <vector>

#include "app/address_file.h"
#include "app/error_report.h"
#include "app/validators.h"
#include "records/record_screen.h"
#include "records/record_text.h"
#include "reports/book_menu.h"
#include "reports/printout.h"
#include "runtime/runtime.h"

namespace plova {
namespace {

constexpr int kSlots = 5;               // entries on a page
constexpr int kSlotRows = 7;            // printed rows of one entry
constexpr int kHalfSheet = 40;          // rows of a spread; the lower half starts here
constexpr int kClosingRow = 80;         // the sheet's closing rule, below the lower half
constexpr int kHalfWidth = 40;          // columns of a page, fold included
constexpr int kRightPage = kHalfWidth;  // a right page's columns are a left page's plus this

const std::string DOT_80(80, '.');

// "." at 0, dashes under each page, ".." at the fold and "." at 79.
const std::string DASH_80 = "." + std::string(37, '-') + " .. " + std::string(37, '-') + ".";
// The part of DASH_80 up to the fold: the separator under a left page alone.
const std::string_view kLeftDash = std::string_view(DASH_80).substr(0, 41);

const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};

// A text printed from a column.
struct Piece {
  int col;
  std::string text;
};
using Pieces = std::vector<Piece>;

// One entry as the book prints it; every field at its full width.
struct Entry {
  std::string LASTNAME, FIRSTNAME, MIDINIT, TITLE, ADDR1, ADDR2, CITY, STATE, ZIP, ZIP2, ACDE,
      PHONE, WACDE, WPHONE, NOTE, BOOK;
};

Entry read_entry(const rt::Table& t) {
  return {t.field("LASTNAME"), t.field("FIRSTNAME"), t.field("MIDINIT"), t.field("TITLE"),
          t.field("ADDR1"),    t.field("ADDR2"),     t.field("CITY"),    t.field("STATE"),
          t.field("ZIP"),      t.field("ZIP2"),      t.field("ACDE"),    t.field("PHONE"),
          t.field("WACDE"),    t.field("WPHONE"),    t.field("NOTE"),    t.field("BOOK")};
}

// The entry of a slot beyond the last one: every field blank.
Entry blank_entry() {
  Entry e;
  std::array<std::string*, 16> fields = {
      &e.LASTNAME, &e.FIRSTNAME, &e.MIDINIT, &e.TITLE, &e.ADDR1, &e.ADDR2,  &e.CITY, &e.STATE,
      &e.ZIP,      &e.ZIP2,      &e.ACDE,    &e.PHONE, &e.WACDE, &e.WPHONE, &e.NOTE, &e.BOOK};
  std::size_t i = 0;
  for (const rt::FieldSpec& field : address_fields()) *fields[i++] = std::string(field.length, ' ');
  return e;
}

std::string without_leading_blanks(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  return std::string(start == std::string_view::npos ? std::string_view() : text.substr(start));
}

// Last name, first name, initial and title; a text too long for the page gets the first
// name's initial instead of the first name.
std::string name_text(const Entry& e) {
  constexpr std::size_t kLongest = 37;
  const std::string initial = is_blank(e.MIDINIT) ? " " : " " + e.MIDINIT + ". ";
  auto with_first = [&](const std::string& first) {
    return trim_right(e.LASTNAME) + " " + first + initial + trim_right(e.TITLE);
  };
  const std::string first = trim_right(e.FIRSTNAME);
  const std::string text = with_first(first);
  if (without_leading_blanks(text).size() <= kLongest || first.empty()) return text;
  return with_first(first.substr(0, 1) + ".");
}

std::string city_line(const Entry& e) { return city_state_zip(e.CITY, e.STATE, e.ZIP, e.ZIP2); }

// The three address lines: the street lines that are not blank, closed by the city line.
std::array<std::string, 3> address_lines(const Entry& e) {
  const bool both = !is_blank(e.ADDR1) && !is_blank(e.ADDR2);
  return {trim_right(is_blank(e.ADDR1) ? e.ADDR2 : e.ADDR1),
          both ? trim_right(e.ADDR2) : city_line(e), both ? city_line(e) : std::string()};
}

// The capital initials of the entries' last names, each new one after a blank.
std::string initials_index(const std::vector<Entry>& entries) {
  std::string index;
  for (const Entry& e : entries) {
    const char initial = e.LASTNAME.empty() ? ' ' : upper_text(e.LASTNAME.substr(0, 1))[0];
    if (index.empty()) {
      index += initial;
    } else if (index.back() != initial) {
      index += ' ';
      index += initial;
    }
  }
  return index;
}

// The column of a text centred in the left half of the row, a half column raised; a right
// page's is 40 more.
int centred_in_half(std::size_t length) { return (kHalfWidth - static_cast<int>(length) + 1) / 2; }

Piece centred(int half, std::string text) {
  const int col = half + centred_in_half(text.size());
  return {col, std::move(text)};
}

// A page number in parentheses, right-aligned in three positions; a longer number is printed
// whole and pushes the closing parenthesis to the right.
std::string page_number(int number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), ' ');
  return "(" + digits + ")";
}

// The slot's rows 0 to 5 for the entry on the page whose text starts at column 2 + `page`.
std::array<Pieces, 6> slot_rows(const Entry& e, int page, bool notes, bool book_column) {
  const std::array<std::string, 3> address = address_lines(e);
  std::array<Pieces, 6> rows;
  rows[0] = {{page + 2, name_text(e)}};
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (!address[i].empty()) rows[i + 1] = {{page + 2, address[i]}};
  }
  rows[4] = {{page + 2, "Hm ("},  {page + 6, e.ACDE},
             {page + 9, ")"},     {page + 11, split_phone(e.PHONE)},
             {page + 21, "Wk ("}, {page + 25, e.WACDE},
             {page + 28, ")"},    {page + 30, split_phone(e.WPHONE)}};
  if (notes) rows[5].push_back({page + 2, e.NOTE});
  if (book_column) rows[5].push_back({page + 36, e.BOOK});
  return rows;
}

std::string owner_name_text(const SharedState& v) {
  constexpr std::size_t kLongest = 38;
  const std::string initial = is_blank(v.PER_INIT) ? " " : " " + v.PER_INIT + ". ";
  const std::string text = trim_right(v.PER_FSTNAM) + initial + trim_right(v.PER_LSTNAM) + "'s";
  if (text.size() <= kLongest) return text;
  return trim_right(v.PER_FSTNAM) + " " + trim_right(v.PER_LSTNAM) + "'s";
}

// The owner's city line, centred by its fixed width: the city, the state and a ZIP code of
// five digits, with the extension when there is one.
Piece owner_city_line(const SharedState& v) {
  const bool extension = !is_blank(v.PER_ZIP2);
  std::string line = trim_right(v.PER_CITY) + " " + v.PER_STATE + " " + v.PER_ZIP;
  if (extension) line += "-" + v.PER_ZIP2;
  const std::size_t width =
      trim_right(v.PER_CITY).size() + v.PER_STATE.size() + (extension ? 12 : 7);
  return {kRightPage + centred_in_half(width), std::move(line)};
}

Pieces owner_phone_line(std::string_view label, const std::string& area,
                        const std::string& number) {
  return {{51, std::string(label)}, {56, area}, {59, ")"}, {61, split_phone(number)}};
}

// The date in words, centred by the month's name and nine positions for the rest.
Piece date_line(const std::tm& now) {
  const std::string month = kMonths[now.tm_mon];
  std::string day = std::to_string(now.tm_mday);
  if (day.size() < 2) day.insert(0, 1, ' ');
  return {kRightPage + centred_in_half(month.size() + 9),
          month + " " + day + ", " + std::to_string(now.tm_year + 1900)};
}

struct CoverRow {
  int offset;
  Pieces left;
  Pieces right;
};

// One run of the print: the pointers into the file, the counts of the imposition and the
// printer's progress.
class BookRun {
 public:
  BookRun(App& app, const BookPrintOptions& options)
      : app_(app), v_(app.vars), table_(*app.rt.table), options_(options) {}

  void run() {
    if (!start()) return show_table_failure();
    show_printing_screen(app_, 28, " PRINTING ADDRESS BOOK. ",
                         " HIT THE ESCAPE KEY TO STOP PRINT ");
    if (!start_printout(app_)) return;
    app_.rt.say(0, 0, options_.SETTER);
    print_spreads();
    finish();
  }

 private:
  // Positions the pointers on the first and last entries and works out the imposition.
  bool start() {
    if (!moved(table_.go_top())) return false;
    left_ = table_.recno();
    left_at_end_ = table_.eof();
    if (options_.CHOICE == kCompleteChoice) {
      HOW_MANY = static_cast<int>(v_.NUM_RECS);
    } else {
      rt::Result<uint32_t> counted = table_.count();
      if (!moved(counted.status())) return false;
      HOW_MANY = static_cast<int>(*counted);
    }
    if (!moved(table_.go_bottom())) return false;
    right_ = table_.recno();
    BLK_SLTS = (kSlots - HOW_MANY % kSlots) % kSlots;
    pages_ = (HOW_MANY + BLK_SLTS) / kSlots;
    BLK_PAGE = pages_ % 2;
    FST_HALF = (pages_ + BLK_PAGE) / 2;
    PAGE_CTR = 1;
    SEC_HALF = pages_;
    return true;
  }

  // A failed move is kept and shown once the printer is done with.
  bool moved(const rt::Status& status) {
    if (!status && table_failure_.empty()) table_failure_ = status.message();
    return static_cast<bool>(status);
  }

  void show_table_failure() {
    if (!table_failure_.empty()) {
      show_error(app_, "Move in the address file", address_file_name(app_), table_failure_);
    }
  }

  void print_spreads() {
    int top = 0;
    for (;;) {
      const bool right_empty = right_page_is_empty();
      if (!print_spread(top, right_empty)) return;
      if (PAGE_CTR >= FST_HALF) break;
      ++PAGE_CTR;
      if (right_empty) {
        empty_page_used_ = true;
      } else {
        if (!step_right_pointer_back()) return;
        --SEC_HALF;
      }
      if (top == kHalfSheet) {
        if (!close_sheet()) return;
        top = 0;
      } else {
        top = kHalfSheet;
      }
    }
    if (top == kHalfSheet) {
      if (!close_sheet()) return;
      print_cover(0);
    } else {
      print_cover(kHalfSheet);
    }
  }

  bool right_page_is_empty() const { return BLK_PAGE == 1 && !empty_page_used_; }

  // Rows top to top + 39: the index row, five slots and the page numbers.
  bool print_spread(int top, bool right_empty) {
    std::vector<Entry> left;
    if (!read_left_page(left)) return false;
    std::vector<Entry> right;
    if (!right_empty && !read_right_page(right)) return false;
    LEFT_IDX = initials_index(left);
    RIGHT_IDX = right_empty ? std::string() : initials_index(right);
    if (!whole_row(top, DOT_80) || !framed_row(top + 1, {}, {})) return false;
    Pieces right_index;
    if (!right_empty) right_index.push_back(centred(kRightPage, RIGHT_IDX));
    if (!framed_row(top + 2, {centred(0, LEFT_IDX)}, right_index)) return false;
    if (!framed_row(top + 3, {}, {})) return false;
    for (int s = 0; s < kSlots; ++s) {
      const Entry* on_right = static_cast<std::size_t>(s) < right.size() ? &right[s] : nullptr;
      if (!print_slot(top + 4 + kSlotRows * s, s, left[s], on_right)) return false;
    }
    Pieces right_number;
    if (!right_empty) right_number.push_back({kRightPage + 18, page_number(SEC_HALF)});
    return framed_row(top + 39, {{18, page_number(PAGE_CTR)}}, right_number);
  }

  bool print_slot(int first_row, int slot, const Entry& left, const Entry* right) {
    const bool notes = v_.PNOTES == "Y";
    const bool book_column = options_.CHOICE == kCompleteChoice;
    const std::array<Pieces, 6> left_rows = slot_rows(left, 0, notes, book_column);
    std::array<Pieces, 6> right_rows;
    if (right != nullptr) right_rows = slot_rows(*right, kRightPage, notes, book_column);
    for (std::size_t i = 0; i < left_rows.size(); ++i) {
      if (!framed_row(first_row + static_cast<int>(i), left_rows[i], right_rows[i])) return false;
    }
    const int last_row = first_row + kSlotRows - 1;
    if (slot == kSlots - 1) return framed_row(last_row, {}, {});
    if (right != nullptr) return whole_row(last_row, DASH_80);
    return framed_row(last_row, {{0, std::string(kLeftDash)}}, {});
  }

  // The five slots from the left pointer, which moves on one entry per slot; slots past the
  // last entry hold blank entries.
  bool read_left_page(std::vector<Entry>& page) {
    for (int s = 0; s < kSlots; ++s) {
      if (left_at_end_) {
        page.push_back(blank_entry());
        continue;
      }
      if (!moved(table_.go_to(left_))) return false;
      page.push_back(read_entry(table_));
      if (!moved(table_.skip(1))) return false;
      left_at_end_ = table_.eof();
      left_ = table_.recno();
    }
    return true;
  }

  // The right page ends at the right pointer; the page of the last entries holds what the
  // blank slots leave.
  bool read_right_page(std::vector<Entry>& page) {
    const int entries = (SEC_HALF == pages_ && BLK_SLTS > 0) ? kSlots - BLK_SLTS : kSlots;
    if (!moved(table_.go_to(right_))) return false;
    if (!moved(table_.skip(-(entries - 1)))) return false;
    right_first_ = table_.recno();
    for (int i = 0; i < entries; ++i) {
      page.push_back(read_entry(table_));
      if (i + 1 < entries && !moved(table_.skip(1))) return false;
    }
    return true;
  }

  // The right pointer jumps back to the entry before the right page just printed.
  bool step_right_pointer_back() {
    if (!moved(table_.go_to(right_first_)) || !moved(table_.skip(-1))) return false;
    right_ = table_.recno();
    return true;
  }

  // The closing rule under a lower half, and the sheet fed out.
  bool close_sheet() {
    if (!whole_row(kClosingRow, DOT_80)) return false;
    app_.rt.eject();
    return going_on();
  }

  void print_cover(int top) {
    Pieces addr1, addr2;
    if (!is_blank(v_.PER_ADDR2)) {
      addr1.push_back(centred(kRightPage, trim_right(v_.PER_ADDR1)));
      addr2.push_back(centred(kRightPage, trim_right(v_.PER_ADDR2)));
    } else {
      addr2.push_back(centred(kRightPage, trim_right(v_.PER_ADDR1)));
    }
    Pieces first_phone, second_phone;
    const bool home = !is_blank(v_.PER_PHONE), work = !is_blank(v_.PER_WPHONE);
    if (home) {
      first_phone = owner_phone_line("Hm# (", v_.PER_ACDE, v_.PER_PHONE);
      if (work) second_phone = owner_phone_line("Wk# (", v_.PER_WACDE, v_.PER_WPHONE);
    } else if (work) {
      first_phone = owner_phone_line("Wk# (", v_.PER_WACDE, v_.PER_WPHONE);
    }
    const std::string title = "\"" + book_choice_name(v_, options_.CHOICE) + "\"";
    // The rows that carry texts, by their offset from the cover's first row; the others
    // between the two dotted rules are frame rows.
    const std::vector<CoverRow> texts = {
        {14, {}, {centred(kRightPage, owner_name_text(v_))}},
        {15, {{18, "The"}}, {}},
        {16, {{15, "Quillfen's"}}, {centred(kRightPage, title)}},
        {17, {{14, "Address Book"}}, {{54, "ADDRESS BOOK"}}},
        {18, {{17, "System"}}, {}},
        {19, {{17, "PLOVA"}}, addr1},
        {20, {{14, "Version  " + v_.NEWVER}}, addr2},
        {21, {}, {owner_city_line(v_)}},
        {23, {}, first_phone},
        {25, {}, second_phone},
        {39, {}, {date_line(app_.rt.clock.now())}},
    };
    if (!whole_row(top, DOT_80)) return;
    auto next_text = texts.begin();
    for (int offset = 1; offset <= 39; ++offset) {
      const bool has_text = next_text != texts.end() && next_text->offset == offset;
      const bool printed = has_text ? framed_row(top + offset, next_text->left, next_text->right)
                                    : framed_row(top + offset, {}, {});
      if (has_text) ++next_text;
      if (!printed) return;
    }
    whole_row(top + 40, DOT_80);
  }

  // The reset string at the top of a fresh sheet, which is fed out too; then the screen again.
  void finish() {
    const rt::Printer* printer = app_.rt.printer();
    // A sheet begun on its first row only would otherwise take the reset string over that row.
    if (printer != nullptr && printer->row() == 0 && printer->col() > 0) app_.rt.eject();
    app_.rt.say(0, 0, options_.RESETTER + " ");
    app_.rt.eject();
    const bool printed = finish_printout(app_);
    show_table_failure();
    if (printed && table_failure_.empty()) notice_signal(app_);
  }

  // "." at 0, the left page's texts, ".." at the fold, the right page's texts, "." at 79.
  bool framed_row(int row, const Pieces& left, const Pieces& right) {
    app_.rt.say(row, 0, ".");
    for (const Piece& p : left) app_.rt.say(row, p.col, p.text);
    app_.rt.say(row, 39, "..");
    for (const Piece& p : right) app_.rt.say(row, p.col, p.text);
    app_.rt.say(row, 79, ".");
    return going_on();
  }

  bool whole_row(int row, std::string_view text) {
    app_.rt.say(row, 0, text);
    return going_on();
  }

  // Between rows: false once Esc was pressed or the printer failed; other keys are dropped.
  bool going_on() { return !printout_stopped(app_); }

  App& app_;
  SharedState& v_;
  rt::Table& table_;
  const BookPrintOptions& options_;

  int HOW_MANY = 0;
  int BLK_SLTS = 0;
  int pages_ = 0;
  int BLK_PAGE = 0;
  int FST_HALF = 0;
  int PAGE_CTR = 1;
  int SEC_HALF = 0;
  std::string LEFT_IDX;
  std::string RIGHT_IDX;
  std::string table_failure_;
  uint32_t left_ = 0;
  bool left_at_end_ = false;
  uint32_t right_ = 0;
  uint32_t right_first_ = 0;
  bool empty_page_used_ = false;
};

}  // namespace

void print_address_book(App& app, const BookPrintOptions& options) {
  if (app.rt.table) BookRun(app, options).run();
  app.rt.close_all();
}

}  // namespace plova
