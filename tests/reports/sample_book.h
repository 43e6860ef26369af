// A sample address book for the printout tests: entries in name order with a mix of address
// lines, telephone numbers, ZIP extensions, titles, initials and book codes.
#pragma once

#include <string>
#include <vector>

#include "reports/book_layout.h"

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

}  // namespace plova::testing
