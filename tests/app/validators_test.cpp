#include "app/validators.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "screen/keys.h"
#include "support/case_names.h"
#include "support/shell_fixture.h"

namespace plova::testing {
namespace {

namespace fs = std::filesystem;

class Validators : public ShellTest {};

TEST_F(Validators, ChkansTakesOnlyCapitalYOrN) {
  struct Case {
    std::string answer;
    bool accepted;
  };
  for (const Case& c : {Case{"Y", true}, Case{"N", true}, Case{"y", false}, Case{"n", false},
                        Case{" ", false}, Case{"", false}, Case{"X", false}}) {
    SCOPED_TRACE("answer \"" + c.answer + "\"");
    h.speaker.tones.clear();
    EXPECT_EQ(CHKANS(h.app, c.answer), c.accepted);
    EXPECT_EQ(h.speaker.tones, c.accepted ? kNoTones : kRefusal);
  }
}

struct PathCase {
  const char* name;
  int mode;
  std::string path;
  bool accepted;
  friend void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }
};

class PathCheck : public ShellTest, public ::testing::WithParamInterface<PathCase> {};

const std::string kDirectoryMessage = " PATH REQUIRES A DRIVE AND A CLOSING  \"\\\" ";
const std::string kFileMessage = " REQUIRES A FULL PATH SEE BELOW ";

TEST_P(PathCheck, AcceptsOrRefusesWithItsMessage) {
  const PathCase& c = GetParam();
  scribble(23);
  scribble(24);
  EXPECT_EQ(CHKPATH(h.app, c.mode, c.path), c.accepted);
  const SharedState& v = h.app.vars;
  if (c.accepted) {
    // Nothing is written on acceptance.
    EXPECT_EQ(h.text(23, 0, 80), std::string(80, '#'));
    EXPECT_EQ(h.text(24, 0, 80), std::string(80, '#'));
    EXPECT_EQ(h.speaker.tones, kNoTones);
    return;
  }
  if (c.mode == 2) {
    EXPECT_EQ(h.text(23, 0, 80), std::string(23, ' ') + kFileMessage + std::string(25, ' '));
    EXPECT_TRUE(in(23, 0, 23, v.BMENU));
    EXPECT_TRUE(in(23, 23, static_cast<int>(kFileMessage.size()), v.BANNER));
    EXPECT_EQ(h.text(24, 0, 80), std::string(80, '#'));
  } else if (c.mode == 1 || c.mode == 3) {
    EXPECT_EQ(h.text(24, 0, 80), std::string(18, ' ') + kDirectoryMessage + std::string(20, ' '));
    EXPECT_TRUE(in(24, 0, 18, v.BMENU));
    EXPECT_TRUE(in(24, 18, static_cast<int>(kDirectoryMessage.size()), v.BANNER));
    EXPECT_EQ(h.text(23, 0, 80), std::string(80, '#'));
  }
  if (c.mode >= 1 && c.mode <= 3) {
    EXPECT_EQ(h.speaker.tones, kRefusal);
    EXPECT_EQ(h.rt.screen.scheme().standard, h.standard(v.NORMAL));
  } else {
    // An unknown mode refuses without a word.
    EXPECT_EQ(h.text(23, 0, 80), std::string(80, '#'));
    EXPECT_EQ(h.text(24, 0, 80), std::string(80, '#'));
    EXPECT_EQ(h.speaker.tones, kNoTones);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PathCheck,
    ::testing::Values(
        PathCase{"directory with drive and closing backslash", 1, "C:\\DATA\\", true},
        PathCase{"directory without closing backslash", 1, "C:\\DATA", false},
        PathCase{"directory with trailing blanks", 1, "C:\\DATA\\      ", true},
        PathCase{"root of a small drive letter", 1, "c:\\", true},
        PathCase{"directory empty", 1, "", false}, PathCase{"directory blank", 1, "   ", false},
        PathCase{"directory on a digit drive", 1, "1:\\DATA\\", false},
        PathCase{"directory without backslash after the drive", 1, "C:DATA\\", false},
        PathCase{"directory without colon after the drive", 1, "C/\\DATA\\", false},
        PathCase{"file with drive and extension", 2, "C:\\FILE.TXT", true},
        PathCase{"file without extension", 2, "C:\\FILE", false},
        PathCase{"file in a directory with trailing blanks", 2, "C:\\DIR\\FILE.TXT    ", true},
        PathCase{"file with a two-letter extension", 2, "C:\\FILE.TX", false},
        PathCase{"file without drive", 2, "FILE.TXT", false}, PathCase{"file empty", 2, "", false},
        PathCase{"data directory empty", 3, "", true},
        PathCase{"data directory blank", 3, "        ", true},
        PathCase{"data directory with drive", 3, "C:\\DATA\\", true},
        PathCase{"data directory without closing backslash", 3, "C:\\DATA", false},
        PathCase{"data directory without drive", 3, "DATA\\", false},
        PathCase{"mode 0 refuses", 0, "C:\\DATA\\", false},
        PathCase{"mode 4 refuses", 4, "C:\\FILE.TXT", false}),
    NameFromLabel());

TEST_F(Validators, MustbeRefusesBlankAndClearsTheMessageRowsOtherwise) {
  const SharedState& v = h.app.vars;
  for (const std::string blank : {"", " ", "      "}) {
    SCOPED_TRACE("value \"" + blank + "\"");
    h.speaker.tones.clear();
    scribble(23);
    EXPECT_FALSE(MUSTBE(h.app, blank));
    const std::string message = "CAN NOT BE BLANK!  PLEASE CORRECT.";
    EXPECT_EQ(h.text(23, 1, static_cast<int>(message.size())), message);
    EXPECT_TRUE(in(23, 1, static_cast<int>(message.size()), v.BANNER));
    EXPECT_EQ(h.speaker.tones, kRefusal);
    EXPECT_EQ(h.rt.screen.scheme().standard, h.standard(v.NORMAL));
  }
  h.speaker.tones.clear();
  scribble(24);
  EXPECT_TRUE(MUSTBE(h.app, "  x  "));
  EXPECT_EQ(h.text(23, 0, 80) + h.text(24, 0, 80), std::string(160, ' '));
  EXPECT_TRUE(in(23, 0, 80, v.BMENU));
  EXPECT_TRUE(in(24, 0, 80, v.BMENU));
  EXPECT_EQ(h.speaker.tones, kNoTones);
  EXPECT_EQ(h.rt.screen.scheme().standard, h.standard(v.NORMAL));
}

struct BookCase {
  const char* name;
  std::string books[5];
  std::string code;
  bool allow_none;
  bool accepted;
  std::string message;  // written at row 23, column 1 on refusal
  friend void PrintTo(const BookCase& c, std::ostream* os) { *os << c.name; }
};

class BookCheck : public ShellTest, public ::testing::WithParamInterface<BookCase> {};

TEST_P(BookCheck, AcceptsBookLettersOnly) {
  const BookCase& c = GetParam();
  SharedState& v = h.app.vars;
  v.PER_BOOK1 = c.books[0];
  v.PER_BOOK2 = c.books[1];
  v.PER_BOOK3 = c.books[2];
  v.PER_BOOK4 = c.books[3];
  v.PER_BOOK5 = c.books[4];
  scribble(23);
  scribble(24);
  EXPECT_EQ(BOOKCHK(h.app, c.code, c.allow_none), c.accepted);
  if (c.accepted) {
    EXPECT_EQ(h.text(23, 0, 80) + h.text(24, 0, 80), std::string(160, ' '));
    EXPECT_TRUE(in(23, 0, 80, v.BMENU));
    EXPECT_EQ(h.speaker.tones, kNoTones);
    return;
  }
  // The message stands over what was there; the row is not cleared first.
  const int len = static_cast<int>(c.message.size());
  EXPECT_EQ(h.text(23, 0, 1), "#");
  EXPECT_EQ(h.text(23, 1, len), c.message);
  EXPECT_TRUE(in(23, 1, len, v.BANNER));
  EXPECT_EQ(h.text(23, 1 + len, 80 - 1 - len), std::string(79 - len, '#'));
  EXPECT_EQ(h.speaker.tones, kRefusal);
  EXPECT_EQ(h.rt.screen.scheme().standard, h.standard(v.NORMAL));
}

const std::string kHome = "Home" + std::string(26, ' ');
const std::string kWork = "Work" + std::string(26, ' ');
const std::string kBlankBook(30, ' ');
const std::string kOneOf = "MUST BE ONE OF THE FOLLOWING \" ,H,W\"!  PLEASE CORRECT.";
const std::string kMustBeBlank = "MUST BE BLANK!  PLEASE CORRECT.";

INSTANTIATE_TEST_SUITE_P(
    Lists, BookCheck,
    ::testing::Values(
        BookCase{"H names the first book", {kHome, "", kWork, "", ""}, "H", false, true, ""},
        BookCase{"W names the third book", {kHome, "", kWork, "", ""}, "W", false, true, ""},
        BookCase{"a blank code", {kHome, "", kWork, "", ""}, " ", false, true, ""},
        BookCase{"an empty code", {kHome, "", kWork, "", ""}, "", false, true, ""},
        BookCase{"X names no book", {kHome, "", kWork, "", ""}, "X", false, false, kOneOf},
        BookCase{"a small letter is not its capital's book",
                 {kHome, "", kWork, "", ""},
                 "h",
                 false,
                 false,
                 kOneOf},
        BookCase{"! is refused as a code", {kHome, "", kWork, "", ""}, "!", false, false, kOneOf},
        BookCase{"! is taken where it may stand for no book",
                 {kHome, "", kWork, "", ""},
                 "!",
                 true,
                 true,
                 ""},
        BookCase{"books of blanks add nothing to the list",
                 {kBlankBook, kHome, kBlankBook, kBlankBook, kWork},
                 "Q",
                 false,
                 false,
                 kOneOf},
        BookCase{"five books listed",
                 {"Alpha", "Beta", "Gamma", "Delta", "Epsilon"},
                 "Z",
                 false,
                 false,
                 "MUST BE ONE OF THE FOLLOWING \" ,A,B,G,D,E\"!  PLEASE CORRECT."},
        BookCase{"no books: a letter must be blank",
                 {"", "", "", "", ""},
                 "A",
                 false,
                 false,
                 kMustBeBlank},
        BookCase{"blank book names: a letter must be blank",
                 {kBlankBook, kBlankBook, "", "", ""},
                 "A",
                 false,
                 false,
                 kMustBeBlank},
        BookCase{"no books: a blank code", {"", "", "", "", ""}, " ", false, true, ""},
        BookCase{"no books: ! where it may stand for no book",
                 {"", "", "", "", ""},
                 "!",
                 true,
                 true,
                 ""}),
    NameFromLabel());

class PrinterCheck : public ShellTest {
 protected:
  void point_printer_at(const fs::path& target) {
    fs::create_symlink(target, h.dir / "dosdevices" / "lpt1");
  }
  const std::string kMessage = "PRINTER ERROR OR NOT ON-LINE. CORRECT OR <ESC> TO ABORT";
};

TEST_F(PrinterCheck, UnreachablePrinterSignalsEveryTwoSecondsUntilEsc) {
  point_printer_at(h.dir / "no-such-dir" / "printer");
  int waits = 0;
  long long waited_ms = 0;
  long long last_ms = h.clock.monotonic_ms();
  h.terminal.on_wait([&](HeadlessTerminal& t) {
    ++waits;
    EXPECT_EQ(t.row(19, 13, static_cast<int>(kMessage.size())), kMessage);
    const long long now = h.clock.monotonic_ms();
    waited_ms += now - last_ms;
    last_ms = now;
    if (waits == 2) t.type("x");  // any other key leads to the next test
    if (waits == 3) t.type_key(rt::key::kEsc);
  });
  EXPECT_FALSE(CHKPRT(h.app));
  EXPECT_EQ(waits, 3);
  EXPECT_TRUE(in(19, 13, static_cast<int>(kMessage.size()), h.app.vars.BANNER));
  std::vector<Tone> three_signals;
  for (int i = 0; i < 3; ++i)
    three_signals.insert(three_signals.end(), kRefusal.begin(), kRefusal.end());
  EXPECT_EQ(h.speaker.tones, three_signals);
  // The first wait ran out its two seconds; the key came during the second.
  EXPECT_EQ(waited_ms, 2000);
  EXPECT_EQ(h.rt.screen.scheme().standard, h.standard(h.app.vars.NORMAL));
}

TEST_F(PrinterCheck, WritableFileIsReadyAtOnce) {
  std::ofstream(h.dir / "printout.prn").put('\n');
  point_printer_at(h.dir / "printout.prn");
  scribble(19);
  EXPECT_TRUE(CHKPRT(h.app));
  EXPECT_EQ(h.text(19, 0, 80), std::string(80, '#'));
  EXPECT_EQ(h.speaker.tones, kNoTones);
}

}  // namespace
}  // namespace plova::testing
