// The printed address book as it should come out of the printer, laid out here from the book's
// own rules: which entries each page holds, which pages share a spread, where every text of a
// slot, a spread and the cover stands. Printout tests compare the printer's sheets with it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace plova::testing {

// One entry as stored; shorter texts stand for blank-padded fields.
struct BookEntry {
  std::string last, first, initial, title, addr1, addr2, city, state, zip, zip2, acde, phone, wacde,
      wphone, note, book;
};

// The harness fills this by position, and every member is a string, so a changed order would still
// compile but put texts in the wrong places. Unlike BookEntry, the first name comes first.
struct BookOwner {
  std::string first, initial, last, addr1, addr2, city, state, zip, zip2, acde, phone, wacde,
      wphone;
};

struct BookContents {
  std::vector<BookEntry> entries;  // in name order
  bool notes = true;
  bool book_column = true;  // the complete book prints each entry's book code
  std::string title;        // the cover's book title, without its quotes
  BookOwner owner;
  std::string version = "2.1";
  std::string date;  // the cover's date as printed, e.g. "January  1, 2026"
};

// A sheet as rows of text without trailing blanks.
using SheetRows = std::vector<std::string>;

namespace book_layout {

inline std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
inline bool blank(const std::string& s) { return trimmed(s).empty(); }
// Also cuts a text longer than n, so the result is n characters in either case.
inline std::string pad(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

// Paper: a later character strikes over an earlier one; a blank leaves the paper as it is.
class Paper {
 public:
  // Sheets are added on demand, each with 81 rows: two halves of 40 and the closing rule at row
  // 80. The row is not checked and must be 0 to 80.
  void put(std::size_t sheet, int row, int col, const std::string& text) {
    if (sheets_.size() <= sheet) sheets_.resize(sheet + 1, std::vector<std::string>(81));
    std::string& line = sheets_[sheet][static_cast<std::size_t>(row)];
    for (std::size_t i = 0; i < text.size(); ++i) {
      const std::size_t at = static_cast<std::size_t>(col) + i;
      if (line.size() <= at) line.resize(at + 1, ' ');
      if (text[i] != ' ') line[at] = text[i];
    }
  }
  void frame(std::size_t sheet, int row) {
    put(sheet, row, 0, ".");
    put(sheet, row, 39, "..");
    put(sheet, row, 79, ".");
  }
  // Gives exactly count sheets: missing ones are added blank, any beyond count are dropped.
  std::vector<SheetRows> sheets(std::size_t count) {
    sheets_.resize(count, std::vector<std::string>(81));
    std::vector<SheetRows> out;
    for (auto& sheet : sheets_) {
      SheetRows rows;
      for (auto& line : sheet) rows.push_back(trimmed(line));
      out.push_back(rows);
    }
    return out;
  }

 private:
  std::vector<std::vector<std::string>> sheets_;
};

// Half-centred column: (40 - L) / 2, a half raised.
inline int centre(std::size_t length) { return (40 - static_cast<int>(length) + 1) / 2; }

// A blank number keeps its hyphen, as on the printed form.
inline std::string phone(const std::string& number) {
  const std::string n = pad(number, 7);
  return n.substr(0, 3) + "-" + n.substr(3);
}

// Leading blanks, left by an empty last name, do not count towards the 37 characters, but a
// trailing blank before a missing title does. WASHINGTON-SMITHERSON BARTHOLOMEW Q. PROF has 41, so
// the first name becomes "B." and 32 remain.
inline std::string name_text(const BookEntry& e) {
  const std::string middle = blank(e.initial) ? " " : " " + e.initial + ". ";
  std::string text = trimmed(e.last) + " " + trimmed(e.first) + middle + trimmed(e.title);
  // An all-blank text gives npos, which substr would reject by throwing; min turns it into the
  // text's length.
  std::string shown = text.substr(std::min(text.find_first_not_of(' '), text.size()));
  if (shown.size() > 37) {
    text = trimmed(e.last) + " " + trimmed(e.first).substr(0, 1) + "." + middle + trimmed(e.title);
  }
  return text;
}

// State and ZIP keep their full widths even when blank; the hyphen appears only with an extension.
inline std::string city_line(const BookEntry& e) {
  std::string line = trimmed(e.city) + " " + pad(e.state, 2) + " " + pad(e.zip, 5);
  if (!blank(e.zip2)) line += "-" + pad(e.zip2, 4);
  return line;
}

// Returns three lines in each case, since slot() reads three. With one street line the city moves
// up and the third is empty.
inline std::vector<std::string> address_lines(const BookEntry& e) {
  if (!blank(e.addr1) && !blank(e.addr2)) return {trimmed(e.addr1), trimmed(e.addr2), city_line(e)};
  return {trimmed(blank(e.addr1) ? e.addr2 : e.addr1), city_line(e), ""};
}

inline char initial_of(const BookEntry& e) {
  const char c = e.last.empty() ? ' ' : e.last[0];
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Only neighbouring repeats are dropped, so the page must be in name order: S, S, S, T, T gives "S
// T". Blank slots add a single blank initial, which still counts when the index is centred.
inline std::string index_of(const std::vector<BookEntry>& page) {
  std::string index;
  for (const BookEntry& e : page) {
    const char c = initial_of(e);
    if (index.empty()) {
      index = std::string(1, c);
    } else if (index.back() != c) {
      index += std::string(" ") + c;
    }
  }
  return index;
}

// Numbers are padded to three digits; 1000 makes the text one column wider to the right.
inline std::string page_number(int n) {
  std::string digits = std::to_string(n);
  return "(" + std::string(digits.size() < 3 ? 3 - digits.size() : 0, ' ') + digits + ")";
}

// An entry's seven rows, from its first row, on the page whose texts start at column 2 + x.
inline void slot(Paper& paper, std::size_t sheet, int row, int x, const BookEntry& e,
                 const BookContents& book) {
  paper.put(sheet, row, x + 2, name_text(e));
  const std::vector<std::string> address = address_lines(e);
  for (int i = 0; i < 3; ++i) paper.put(sheet, row + 1 + i, x + 2, address[i]);
  paper.put(sheet, row + 4, x + 2, "Hm (");
  paper.put(sheet, row + 4, x + 6, e.acde);
  paper.put(sheet, row + 4, x + 9, ")");
  paper.put(sheet, row + 4, x + 11, phone(e.phone));
  paper.put(sheet, row + 4, x + 21, "Wk (");
  paper.put(sheet, row + 4, x + 25, e.wacde);
  paper.put(sheet, row + 4, x + 28, ")");
  paper.put(sheet, row + 4, x + 30, phone(e.wphone));
  if (book.notes) paper.put(sheet, row + 5, x + 2, e.note);
  if (book.book_column) paper.put(sheet, row + 5, x + 36, e.book);
}

// f is the first row of the half-sheet, 0 or 40, and the closing rule falls on f + 40.
inline void cover(Paper& paper, std::size_t sheet, int f, const BookContents& book) {
  const BookOwner& o = book.owner;
  paper.put(sheet, f, 0, std::string(80, '.'));
  paper.put(sheet, f + 40, 0, std::string(80, '.'));
  std::string owner =
      trimmed(o.first) + (blank(o.initial) ? " " : " " + o.initial + ". ") + trimmed(o.last) + "'s";
  if (owner.size() > 38) owner = trimmed(o.first) + " " + trimmed(o.last) + "'s";
  const std::string title = "\"" + book.title + "\"";
  // The width is passed apart from the text because the city line is centred by its full ZIP
  // width, whatever the text's length.
  auto right = [&](int row, const std::string& text, std::size_t width) {
    paper.put(sheet, row, 40 + centre(width), text);
  };
  right(f + 14, owner, owner.size());
  paper.put(sheet, f + 15, 18, "The");
  paper.put(sheet, f + 16, 15, "Quillfen's");
  right(f + 16, title, title.size());
  paper.put(sheet, f + 17, 14, "Address Book");
  paper.put(sheet, f + 17, 54, "ADDRESS BOOK");
  paper.put(sheet, f + 18, 17, "System");
  paper.put(sheet, f + 19, 17, "PLOVA");
  paper.put(sheet, f + 20, 14, "Version  " + book.version);
  if (!blank(o.addr2)) {
    right(f + 19, trimmed(o.addr1), trimmed(o.addr1).size());
    right(f + 20, trimmed(o.addr2), trimmed(o.addr2).size());
  } else {
    // A single street line goes on the lower row, directly above the city.
    right(f + 20, trimmed(o.addr1), trimmed(o.addr1).size());
  }
  const bool ext = !blank(o.zip2);
  // The 7 is two blanks and five ZIP digits; the 12 adds a hyphen and four more. "Dover DE
  // 19901-4321" gives 5 + 2 + 12 = 19, so it starts at column 51.
  right(f + 21, trimmed(o.city) + " " + o.state + " " + o.zip + (ext ? "-" + o.zip2 : ""),
        trimmed(o.city).size() + o.state.size() + (ext ? 12 : 7));
  auto phone_line = [&](int row, const char* label, const std::string& area,
                        const std::string& number) {
    paper.put(sheet, row, 51, label);
    paper.put(sheet, row, 56, area);
    paper.put(sheet, row, 59, ")");
    paper.put(sheet, row, 61, phone(number));
  };
  // The first number present takes row f + 23, so a work number alone moves up.
  if (!blank(o.phone)) {
    phone_line(f + 23, "Hm# (", o.acde, o.phone);
    if (!blank(o.wphone)) phone_line(f + 25, "Wk# (", o.wacde, o.wphone);
  } else if (!blank(o.wphone)) {
    phone_line(f + 23, "Wk# (", o.wacde, o.wphone);
  }
  right(f + 39, book.date, book.date.size());
  // The frame goes on last, so its dots win: an owner text of 39 characters runs from column 41 to
  // 79 and loses its last one to the dot.
  for (int r = f + 1; r <= f + 39; ++r) paper.frame(sheet, r);
}

}  // namespace book_layout

// The sheets of a whole run: the spreads, the cover and the sheet that takes the reset string.
inline std::vector<SheetRows> expected_book(const BookContents& book) {
  using namespace book_layout;
  const int n = static_cast<int>(book.entries.size());
  // The outer remainder keeps a multiple of five from gaining a whole blank page. Twelve entries
  // need 3 blanks, giving 3 pages, 1 empty page and 2 spreads.
  const int blanks = (5 - n % 5) % 5;
  const int pages = (n + blanks) / 5;
  const int empty = pages % 2;
  const int spreads = (pages + empty) / 2;
  // Pages count from 1; the last one may come back with fewer than five entries.
  auto page_entries = [&](int k) {
    std::vector<BookEntry> page;
    for (int i = 5 * k - 5; i < std::min(5 * k, n); ++i) page.push_back(book.entries[i]);
    return page;
  };
  Paper paper;
  for (int j = 1; j <= spreads; ++j) {
    const std::size_t sheet = static_cast<std::size_t>((j - 1) / 2);
    const int t = (j - 1) % 2 * 40;
    std::vector<BookEntry> left = page_entries(j);
    while (left.size() < 5) left.push_back(BookEntry{});
    // The two numbers of a spread add up to pages + empty + 1. With 23 entries there are 5 pages
    // and an empty one, so the spreads pair 1 with 6 (the empty page), 2 with 5 and 3 with 4.
    const int right_number = pages + empty + 1 - j;
    const bool right_empty = right_number > pages;
    const std::vector<BookEntry> right =
        right_empty ? std::vector<BookEntry>{} : page_entries(right_number);
    paper.put(sheet, t, 0, std::string(80, '.'));
    // Unlike on the cover, the frame goes down first, so a text that reaches a dot replaces it.
    for (int r = t + 1; r <= t + 39; ++r) paper.frame(sheet, r);
    const std::string li = index_of(left);
    paper.put(sheet, t + 2, centre(li.size()), li);
    if (!right_empty) {
      const std::string ri = index_of(right);
      paper.put(sheet, t + 2, 40 + centre(ri.size()), ri);
    }
    for (int s = 0; s < 5; ++s) {
      const int row = t + 4 + 7 * s;
      slot(paper, sheet, row, 0, left[static_cast<std::size_t>(s)], book);
      // The left page was filled up to five, so its blank slots still print telephone labels and
      // separators. A missing right entry prints neither.
      const bool has_right = static_cast<std::size_t>(s) < right.size();
      if (has_right) slot(paper, sheet, row, 40, right[static_cast<std::size_t>(s)], book);
      if (s < 4) {
        paper.put(sheet, row + 6, 1, std::string(37, '-'));
        if (has_right) paper.put(sheet, row + 6, 42, std::string(37, '-'));
      }
    }
    paper.put(sheet, t + 39, 18, page_number(j));
    if (!right_empty) paper.put(sheet, t + 39, 58, page_number(right_number));
    // Only the lower half draws its closing rule. Below an upper spread, the next spread or the
    // cover starts with its own rule on row 40.
    if (t == 40) paper.put(sheet, 80, 0, std::string(80, '.'));
  }
  // The cover takes the half-sheet after the last spread: 2 spreads put it at the top of sheet 1,
  // 3 spreads on that sheet's lower half.
  const std::size_t cover_sheet = static_cast<std::size_t>(spreads / 2);
  cover(paper, cover_sheet, spreads % 2 * 40, book);
  // One sheet more than the cover's index needs: the blank one that takes the reset string.
  return paper.sheets(cover_sheet + 2);
}

}  // namespace plova::testing
