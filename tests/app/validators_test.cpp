#include "app/validators.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/keys.h"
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
  int mode;
  std::string path;
  bool accepted;
};

std::ostream& operator<<(std::ostream& out, const PathCase& c) {
  return out << "mode " << c.mode << " path \"" << c.path << "\"";
}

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
    ::testing::Values(PathCase{1, "C:\\DATA\\", true}, PathCase{1, "C:\\DATA", false},
                      PathCase{1, "C:\\DATA\\      ", true}, PathCase{1, "c:\\", true},
                      PathCase{1, "", false}, PathCase{1, "   ", false},
                      PathCase{1, "1:\\DATA\\", false}, PathCase{1, "C:DATA\\", false},
                      PathCase{1, "C/\\DATA\\", false}, PathCase{2, "C:\\FILE.TXT", true},
                      PathCase{2, "C:\\FILE", false}, PathCase{2, "C:\\DIR\\FILE.TXT    ", true},
                      PathCase{2, "C:\\FILE.TX", false}, PathCase{2, "FILE.TXT", false},
                      PathCase{2, "", false}, PathCase{3, "", true}, PathCase{3, "        ", true},
                      PathCase{3, "C:\\DATA\\", true}, PathCase{3, "C:\\DATA", false},
                      PathCase{3, "DATA\\", false}, PathCase{0, "C:\\DATA\\", false},
                      PathCase{4, "C:\\FILE.TXT", false}));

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
  std::string books[5];
  std::string code;
  bool allow_none;
  bool accepted;
  std::string message;  // written at row 23, column 1 on refusal
};

std::ostream& operator<<(std::ostream& out, const BookCase& c) {
  out << "books";
  for (const std::string& b : c.books) out << " \"" << b << "\"";
  return out << " code \"" << c.code << "\" allow_none " << c.allow_none;
}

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
        BookCase{{kHome, "", kWork, "", ""}, "H", false, true, ""},
        BookCase{{kHome, "", kWork, "", ""}, "W", false, true, ""},
        BookCase{{kHome, "", kWork, "", ""}, " ", false, true, ""},
        BookCase{{kHome, "", kWork, "", ""}, "", false, true, ""},
        BookCase{{kHome, "", kWork, "", ""}, "X", false, false, kOneOf},
        // A small letter is not its capital's book.
        BookCase{{kHome, "", kWork, "", ""}, "h", false, false, kOneOf},
        BookCase{{kHome, "", kWork, "", ""}, "!", false, false, kOneOf},
        BookCase{{kHome, "", kWork, "", ""}, "!", true, true, ""},
        // Books of blanks contribute nothing to the list.
        BookCase{{kBlankBook, kHome, kBlankBook, kBlankBook, kWork}, "Q", false, false, kOneOf},
        BookCase{{"Alpha", "Beta", "Gamma", "Delta", "Epsilon"},
                 "Z",
                 false,
                 false,
                 "MUST BE ONE OF THE FOLLOWING \" ,A,B,G,D,E\"!  PLEASE CORRECT."},
        BookCase{{"", "", "", "", ""}, "A", false, false, kMustBeBlank},
        BookCase{{kBlankBook, kBlankBook, "", "", ""}, "A", false, false, kMustBeBlank},
        BookCase{{"", "", "", "", ""}, " ", false, true, ""},
        BookCase{{"", "", "", "", ""}, "!", true, true, ""}));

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
