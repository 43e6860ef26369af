// The address book's public variables: created with their start values when the program starts
// and read and written by every procedure. Names are the system's own; texts are code page 437
// byte strings, numbers doubles, logicals bools.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plova {

// A variable that holds a text or a number, whichever its users need: the general answer is
// the "Y"/"N" of a question in one place and the number of a chosen prompt in another.
struct Answer {
  std::string text;
  double number = 0;

  Answer() = default;
  explicit Answer(double n) : number(n) {}
  Answer& operator=(std::string t) {
    text = std::move(t);
    return *this;
  }
  Answer& operator=(const char* t) { return *this = std::string(t); }
  Answer& operator=(double n) {
    number = n;
    return *this;
  }
  Answer& operator=(int n) { return *this = static_cast<double>(n); }
  bool operator==(std::string_view t) const { return text == t; }
  bool operator==(const char* t) const { return text == t; }
  bool operator==(double n) const { return number == n; }
  bool operator==(int n) const { return number == n; }
};

// One condition on a field of the address record: the field's first characters (as many as the
// value has) compared with the value, or the value looked for anywhere in the field. The value is
// literal text: no character of it has any meaning to the test.
struct FinderClause {
  enum class Comparison {
    kEqual,
    kNotEqual,
    kLess,
    kGreater,
    kLessOrEqual,
    kGreaterOrEqual,
    kContains,
  };
  std::string field;  // a field name of the address record
  Comparison comparison = Comparison::kEqual;
  std::string value;
  bool field_in_capitals = false;  // the field's text is taken in capitals when tested
  friend bool operator==(const FinderClause&, const FinderClause&) = default;
};

// A record selection: no clause (every record), or up to five clauses that a record must meet
// all (AND) or at least one of (OR).
struct Finder {
  enum class Joiner { kAnd, kOr };
  static constexpr std::size_t kMostClauses = 5;
  Joiner joiner = Joiner::kAnd;
  std::vector<FinderClause> clauses;

  bool empty() const { return clauses.empty(); }
  void clear() {
    clauses.clear();
    joiner = Joiner::kAnd;
  }
  friend bool operator==(const Finder&, const Finder&) = default;
};

struct SharedState {
  // Program frame.
  std::string NEWVER = "2.1";
  bool MEN_CHK = true;
  double MEN_ANS = 0;
  std::string MEN_PASS;
  std::string CVT_PASS;
  Answer ANS{1};
  std::string BOOKER;
  bool RECOUNT = true;
  double XRECS = 0;
  std::string LINE = std::string(1, '\xCC') + std::string(78, '\xCD') + std::string(1, '\xB9');
  std::string ADDRBOOK = "PLOVAFIL";

  // Personal settings: the owner.
  std::string PER_LSTNAM;
  std::string PER_FSTNAM;
  std::string PER_INIT;
  std::string PER_ADDR1;
  std::string PER_ADDR2;
  std::string PER_CITY;
  std::string PER_STATE;
  std::string PER_ZIP;
  std::string PER_ZIP2;
  std::string PER_ACDE;
  std::string PER_PHONE;
  std::string PER_WACDE;
  std::string PER_WPHONE;
  // Data directory, display and modem.
  std::string PER_PATH;
  std::string PER_COLOR = "N";
  double PER_COMPOR = 0;
  double PER_BAUD = 300;
  std::string PER_DIAL_T = "T";
  // Printer code texts and their converted control strings.
  std::string PER_SIX;
  std::string PER_EIGHT;
  std::string PER_BKSP;
  std::string PER_REG;
  std::string PER_CON;
  std::string PER_SIXZ = "\x1B\x32";
  std::string PER_EIGHTZ = "\x1B\x30";
  std::string PER_BKSPZ = "\x1B\x30";
  std::string PER_REGZ = "\x12\x1B\x50";
  std::string PER_CONZ = "\x1B\x0F";
  // Chosen colour schemes; an empty PER_SHOW means colours were never chosen.
  std::string PER_NORMAL;
  std::string PER_BANNER;
  std::string PER_BLINKR;
  std::string PER_BMENU;
  std::string PER_SHOW;
  std::string PER_AMENU;
  // Start-up password: a password hash string, or blanks for none.
  std::string PER_PASSWD = " ";
  // Book names; the first letter of each is its book code.
  std::string PER_BOOK1;
  std::string PER_BOOK2;
  std::string PER_BOOK3;
  std::string PER_BOOK4;
  std::string PER_BOOK5;

  std::string WAY_ACCESS = "R";
  double NUM_RECS = 0;

  // Colour defaults offered by colour selection.
  std::string DEF_NORMAL = "GR+/B,N/W,,,N/W";
  std::string DEF_BANNER = "GR+/R,N/W,,,N/W";
  std::string DEF_BLINKR = "GR+/R*";
  std::string DEF_BMENU = "N/W,W+/N";
  std::string DEF_SHOW = "N/G,";
  std::string DEF_AMENU = "GR+/B,N/W,,,N/G";
  std::string INVISIBLE = "W/W";

  // The six current colour schemes (monochrome until start-up chooses).
  std::string NORMAL = "W/N,N/W,,,N/W";
  std::string BANNER = "N/W,W+/N,,,W+/N";
  std::string BLINKR = "W+/N*";
  std::string BMENU = "N/W,W+/N";
  std::string SHOW = "N/W";
  std::string AMENU = "W+/N,N/W,,,W/N";

  // Name and address maintenance. The entry form edits these working copies of a record's
  // fields, each blank-padded to its field's width while a form runs; the find screen keeps its
  // fields and seek key here, and PNOTES decides whether the record display and the screen list
  // show the note. The quick query, the reports, recall and the dialer use them too.
  std::string M_BOOK;
  std::string M_LASTNAME;
  std::string M_FIRSTNAM;
  std::string M_MIDINIT;
  std::string M_TITLE;
  std::string M_ADDR1;
  std::string M_ADDR2;
  std::string M_CITY;
  std::string M_STATE;
  std::string M_ZIP;
  std::string M_ZIP2;
  std::string M_ACDE;
  std::string M_PHONE_1;
  std::string M_PHONE_2;
  std::string M_WACDE;
  std::string M_WPHONE_1;
  std::string M_WPHONE_2;
  std::string M_NOTE;
  std::string START_KEY;
  std::string SECONDKEY;
  std::string THIRDKEY;
  std::string FIND_KEY;
  std::string OLD_BOOK;
  std::string PNOTES = "Y";

  // Reports. FINDER is the record selection the selection menu builds and the reports install
  // as the table's filter; M_NUM (the selection being made) and M_VAL (the value being typed)
  // are the selection menu's working copies, shared with its value box.
  Finder FINDER;
  double M_NUM = 1;
  std::string M_VAL;

  // The dialer. NAMER is the title of its list; the record display writes its status text there
  // too, so the list shown after a record carries it. The scrolling list keeps its bar line,
  // direction mark (-1 first record, 1 last, 0 neither) and the key that ended it between
  // calls. The wait for the modem reads the port (0 to 3) and the dial-mode switch and leaves
  // its outcome and the last serial result.
  std::string NAMER;
  int HL_LINE = 1;
  int WHICH_WAY = -1;
  int KEYER = 0;
  int COMMO = -1;
  bool FROM_DIAL = false;
  std::string GETTER;
  int RETURNER = 0;
};

}  // namespace plova
