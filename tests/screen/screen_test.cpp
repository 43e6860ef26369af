#include "screen/screen.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace plova::rt {
namespace {

constexpr Attr kBlueOnBrown = make_attr(1, 6);
constexpr Attr kYellowOnBlue = make_attr(14, 1);

class ScreenTest : public ::testing::Test {
 protected:
  // Paints every cell with a letter of its row in kBlueOnBrown, so that any cell a call
  // touches or leaves alone shows.
  void paint_rows() {
    for (int r = 0; r < kScreenRows; ++r) {
      screen.say_attr(r, 0, std::string(kScreenCols, static_cast<char>('A' + r)), kBlueOnBrown);
    }
  }
  const Cell& cell(int row, int col) const { return screen.buffer().at(row, col); }
  std::string text(int row, int col, int len) const {
    return screen.buffer().row_text(row, col, len);
  }
  static Cell blank(Attr attr) { return Cell{' ', attr}; }
  static Cell painted(int row) { return Cell{static_cast<std::uint8_t>('A' + row), kBlueOnBrown}; }

  Modes modes;
  Screen screen{modes};
};

TEST_F(ScreenTest, ClearAllBlanksInStandardColourAndHomesTextPosition) {
  paint_rows();
  screen.set_color("GR+/B,N/W");
  screen.clear_all();
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenCols; ++c) {
      ASSERT_EQ(cell(r, c), blank(kYellowOnBlue)) << r << "," << c;
    }
  }
  EXPECT_EQ(screen.text_row(), 0);
  EXPECT_EQ(screen.text_col(), 0);
}

TEST_F(ScreenTest, PartialClearsTouchOnlyTheirArea) {
  paint_rows();
  screen.set_color("GR+/B");
  screen.clear_eol(3, 70);
  EXPECT_EQ(cell(3, 69), painted(3));
  EXPECT_EQ(cell(3, 70), blank(kYellowOnBlue));
  EXPECT_EQ(cell(3, 79), blank(kYellowOnBlue));
  EXPECT_EQ(cell(4, 0), painted(4));

  screen.clear_to_end(20, 10);  // a rectangle down to the corner, not a stream
  EXPECT_EQ(cell(20, 9), painted(20));
  EXPECT_EQ(cell(21, 9), painted(21));
  EXPECT_EQ(cell(21, 10), blank(kYellowOnBlue));
  EXPECT_EQ(cell(24, 79), blank(kYellowOnBlue));
  EXPECT_EQ(cell(19, 10), painted(19));

  screen.clear_rect(-2, -2, 1, 1);
  EXPECT_EQ(cell(0, 0), blank(kYellowOnBlue));
  EXPECT_EQ(cell(1, 1), blank(kYellowOnBlue));
  EXPECT_EQ(cell(1, 2), painted(1));
  EXPECT_EQ(cell(2, 0), painted(2));

  screen.clear_eol(30, 0);  // off the screen: nothing
  screen.clear_rect(25, 0, 40, 79);
  EXPECT_EQ(cell(22, 0), painted(22));
}

TEST_F(ScreenTest, SingleAndDoubleFramesUseBoxCharactersAndKeepTheInside) {
  paint_rows();
  screen.set_color("GR+/B");
  screen.frame_single(2, 3, 5, 10);
  EXPECT_EQ(text(2, 3, 8), "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(text(3, 3, 8), "\263DDDDDD\263");
  EXPECT_EQ(text(5, 3, 8), "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
  EXPECT_EQ(cell(2, 3).attr, kYellowOnBlue);
  EXPECT_EQ(cell(3, 4), painted(3));
  EXPECT_EQ(cell(2, 2), painted(2));
  EXPECT_EQ(cell(6, 3), painted(6));

  screen.frame_double(10, 0, 12, 79);
  EXPECT_EQ(text(10, 0, 2), "\xC9\xCD");
  EXPECT_EQ(text(10, 78, 2), "\xCD\xBB");
  EXPECT_EQ(text(11, 0, 1), "\xBA");
  EXPECT_EQ(text(11, 79, 1), "\xBA");
  EXPECT_EQ(text(12, 0, 2), "\xC8\xCD");
  EXPECT_EQ(text(12, 78, 2), "\xCD\xBC");
}

TEST_F(ScreenTest, FrameFromStringLinesAndClipping) {
  paint_rows();
  screen.frame(1, 1, 3, 4, "12345678.");
  EXPECT_EQ(text(1, 1, 4), "1223");
  EXPECT_EQ(text(2, 1, 4), "8..4");
  EXPECT_EQ(text(3, 1, 4), "7665");

  screen.frame_double(5, 0, 5, 79);  // one row high: a straight line across
  EXPECT_EQ(text(5, 0, 80), std::string(80, '\xCD'));

  screen.frame_single(20, 70, 30, 90);  // runs off the bottom right
  EXPECT_EQ(text(20, 70, 10), "\xDA" + std::string(9, '\xC4'));
  EXPECT_EQ(text(24, 70, 2), "\xB3Y");

  screen.frame_double(INT_MIN, INT_MIN, 22, INT_MAX);  // only the bottom edge is on the screen
  EXPECT_EQ(text(22, 0, 80), std::string(80, '\xCD'));
  EXPECT_EQ(cell(21, 0), painted(21));
}

TEST_F(ScreenTest, ScrollMovesLinesAndBringsInBlanks) {
  paint_rows();
  screen.set_color("GR+/B");
  screen.scroll(2, 10, 6, 20, 1);
  EXPECT_EQ(text(2, 10, 11), std::string(11, 'D'));
  EXPECT_EQ(text(5, 10, 11), std::string(11, 'G'));
  EXPECT_EQ(cell(6, 10), blank(kYellowOnBlue));
  EXPECT_EQ(cell(6, 20), blank(kYellowOnBlue));
  EXPECT_EQ(cell(2, 9), painted(2));
  EXPECT_EQ(cell(2, 21), painted(2));
  EXPECT_EQ(cell(7, 10), painted(7));

  paint_rows();
  screen.scroll(2, 10, 6, 20, -2);
  EXPECT_EQ(cell(2, 10), blank(kYellowOnBlue));
  EXPECT_EQ(cell(3, 20), blank(kYellowOnBlue));
  EXPECT_EQ(text(4, 10, 11), std::string(11, 'C'));
  EXPECT_EQ(text(6, 10, 11), std::string(11, 'E'));
  EXPECT_EQ(cell(1, 10), painted(1));
}

TEST_F(ScreenTest, ScrollByZeroOrTheWholeHeightClears) {
  for (int n : {0, 5, -5, 99, INT_MIN}) {
    paint_rows();
    screen.set_color("GR+/B");
    screen.scroll(2, 10, 6, 20, n);
    for (int r = 2; r <= 6; ++r) {
      EXPECT_EQ(text(r, 10, 11), std::string(11, ' ')) << "n " << n << " row " << r;
    }
    EXPECT_EQ(cell(2, 10).attr, kYellowOnBlue);
    EXPECT_EQ(cell(7, 10), painted(7));
  }
}

TEST_F(ScreenTest, SaveAndRestoreARectangle) {
  paint_rows();
  SavedArea area = screen.save(3, 5, 8, 30);
  screen.clear_all();
  screen.say(4, 0, "overwritten");
  screen.restore(area);
  EXPECT_EQ(text(4, 0, 32), "overw" + std::string(26, 'E') + " ");
  EXPECT_EQ(cell(8, 30), painted(8));
  EXPECT_EQ(cell(2, 5), blank(make_attr(7, 0)));
  EXPECT_EQ(cell(9, 5), blank(make_attr(7, 0)));

  SavedArea whole = screen.save();
  paint_rows();
  screen.restore(whole);
  EXPECT_EQ(text(4, 0, 32), "overw" + std::string(26, 'E') + " ");
  EXPECT_EQ(cell(0, 0), blank(make_attr(7, 0)));
}

TEST_F(ScreenTest, SavedAreasAreCutToTheScreen) {
  paint_rows();
  SavedArea edge = screen.save(-3, 75, 1, 90);
  EXPECT_EQ(edge.top, 0);
  EXPECT_EQ(edge.left, 75);
  EXPECT_EQ(edge.cells.size(), 10u);
  screen.clear_all();
  screen.restore(edge);
  EXPECT_EQ(text(1, 74, 6), " BBBBB");

  // An area holding fewer cells than its rectangle puts back what it has.
  screen.restore(SavedArea{0, 0, 3, 79, {Cell{'Q', kBlueOnBrown}}});
  EXPECT_EQ(text(0, 0, 2), "Q ");
  screen.restore(SavedArea{20, 78, 30, 90, std::vector<Cell>(13 * 11, Cell{'R', kBlueOnBrown})});
  EXPECT_EQ(text(24, 77, 3), " RR");
}

TEST_F(ScreenTest, SayClipsAtTheEdgesWithoutWrapping) {
  paint_rows();
  screen.set_color("GR+/B");
  screen.say(0, 76, "ABCDEFG");
  EXPECT_EQ(text(0, 76, 4), "ABCD");
  EXPECT_EQ(cell(0, 79).attr, kYellowOnBlue);
  EXPECT_EQ(cell(1, 0), painted(1));
  screen.say(2, -2, "XYZ");
  EXPECT_EQ(text(2, 0, 2), "ZC");
  screen.say(25, 0, "gone");
  screen.say(-1, 0, "gone");
  screen.say(3, INT_MAX, "gone");
  screen.say(3, INT_MIN, "gone");
  EXPECT_EQ(screen.text_col(), INT_MIN + 4);
  EXPECT_EQ(cell(24, 0), painted(24));
}

TEST_F(ScreenTest, TextPositionFollowsTheLastText) {
  screen.say(5, 10, "Hello");
  EXPECT_EQ(screen.text_row(), 5);
  EXPECT_EQ(screen.text_col(), 15);
  screen.say(1, 1, "smith", "!XXXX");
  EXPECT_EQ(text(1, 1, 5), "Smith");
  EXPECT_EQ(screen.text_col(), 6);
  screen.say_number(1, 58, 12345, "@Z 99,999");
  EXPECT_EQ(text(1, 58, 6), "12,345");
  EXPECT_EQ(screen.text_col(), 64);
  screen.say_attr(7, 2, "abc", kBlueOnBrown);
  EXPECT_EQ(cell(7, 2).attr, kBlueOnBrown);
  EXPECT_EQ(screen.text_col(), 5);
  EXPECT_EQ(screen.buffer().cursor_row, 7);
  EXPECT_EQ(screen.buffer().cursor_col, 5);
}

TEST_F(ScreenTest, InsertIndicatorOnlyWhileTheStatusLineIsOn) {
  screen.set_color("N/W,W+/N");
  screen.say(0, 58, std::string(7, '\xCD'));
  screen.show_insert_indicator(true);
  EXPECT_EQ(text(0, 58, 7), std::string(7, '\xCD'));

  modes.status_line = true;
  screen.say(9, 9, "x");
  screen.show_insert_indicator(true);
  EXPECT_EQ(text(0, 58, 7), "\xCD Ins \xCD");
  EXPECT_EQ(cell(0, 59).attr, make_attr(0, 7));
  EXPECT_EQ(screen.text_row(), 9);
  EXPECT_EQ(screen.text_col(), 10);
  screen.show_insert_indicator(false);
  EXPECT_EQ(text(0, 58, 7), "\xCD     \xCD");
}

}  // namespace
}  // namespace plova::rt
