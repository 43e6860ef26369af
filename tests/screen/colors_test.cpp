#include "screen/colors.h"

#include <gtest/gtest.h>

#include <string>

namespace plova::rt {
namespace {

struct ColorCase {
  std::string text;
  ColorScheme expected;
};

ColorScheme scheme(Attr standard, Attr enhanced, Attr border, Attr background, Attr unselected) {
  return ColorScheme{standard, enhanced, border, background, unselected};
}

constexpr Attr kBlack = make_attr(0, 0);
constexpr Attr kBlackOnWhite = make_attr(0, 7);

TEST(ColorScheme, ParsesColourTexts) {
  const ColorCase cases[] = {
      {"", ColorScheme{}},
      {"GR+/B,N/W,,,N/W", scheme(make_attr(14, 1), kBlackOnWhite, kBlack, kBlack, kBlackOnWhite)},
      {"GR+/R*", scheme(make_attr(14, 4, true), kBlackOnWhite, kBlack, kBlack, kBlackOnWhite)},
      {"N/G,", scheme(make_attr(0, 2), kBlackOnWhite, kBlack, kBlack, kBlackOnWhite)},
      {"W/W", scheme(make_attr(7, 7), kBlackOnWhite, kBlack, kBlack, kBlackOnWhite)},
      {"W+/N*", scheme(make_attr(15, 0, true), kBlackOnWhite, kBlack, kBlack, kBlackOnWhite)},
      // Without a fifth pair the unselected fields take the enhanced pair.
      {"N/W,W+/N", scheme(kBlackOnWhite, make_attr(15, 0), kBlack, kBlack, make_attr(15, 0))},
      {"W+/N,N/W,,,W/N", scheme(make_attr(15, 0), kBlackOnWhite, kBlack, kBlack, make_attr(7, 0))},
      {"W/N,B/G,R/BG,RB/GR,BG+/RB", scheme(make_attr(7, 0), make_attr(1, 2), make_attr(4, 3),
                                           make_attr(5, 6), make_attr(11, 5))},
      // Letter order, case, blanks and where "*" stands do not matter; a lone colour is on black.
      {"RG/GB", scheme(make_attr(6, 3), kBlackOnWhite, kBlack, kBlack, kBlackOnWhite)},
      {"br*/n", scheme(make_attr(5, 0, true), kBlackOnWhite, kBlack, kBlack, kBlackOnWhite)},
      {" W / B , GR+/N ",
       scheme(make_attr(7, 1), make_attr(14, 0), kBlack, kBlack, make_attr(14, 0))},
      {"G", scheme(make_attr(2, 0), kBlackOnWhite, kBlack, kBlack, kBlackOnWhite)},
      {"Q/W", scheme(make_attr(0, 7), kBlackOnWhite, kBlack, kBlack, kBlackOnWhite)},
  };
  for (const ColorCase& c : cases) {
    EXPECT_EQ(parse_color_scheme(c.text), c.expected) << "colour text \"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace plova::rt
