#include "screen/screen_buffer.h"

#include <gtest/gtest.h>

namespace plova::rt {
namespace {

TEST(ScreenBuffer, AttributeBytePacksColoursAndBlink) {
  Attr a = make_attr(14, 1, true);
  EXPECT_EQ(a, 0x9E);
  EXPECT_EQ(attr_fg(a), 14);
  EXPECT_EQ(attr_bg(a), 1);
  EXPECT_TRUE(attr_blink(a));
}

TEST(ScreenBuffer, RowTextReadsCells) {
  ScreenBuffer s;
  s.at(3, 5).ch = 'A';
  EXPECT_EQ(s.row_text(3, 4, 3), " A ");
  EXPECT_EQ(s.row_text(0).size(), 80u);
}

}  // namespace
}  // namespace plova::rt
