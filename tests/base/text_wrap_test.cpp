#include "base/text_wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plova::rt {
namespace {

using Lines = std::vector<std::string>;

TEST(WrapText, BreaksWhereAReaderExpects) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t width;
    const char* break_after;
    Lines lines;
  };
  const Case cases[] = {
      {"fits", "No such file or directory", 40, "", {"No such file or directory"}},
      {"exactly the width", "No such file", 12, "", {"No such file"}},
      {"at the blank before the word that does not fit",
       "No such file or directory",
       20,
       "",
       {"No such file or", "directory"}},
      {"a blank just past the width", "abcde fgh", 5, "", {"abcde", "fgh"}},
      {"runs of blanks go", "ab    cd   ", 4, "", {"ab", "cd"}},
      {"a word longer than the line is cut", "abcdefghij xy", 4, "", {"abcd", "efgh", "ij", "xy"}},
      {"after a separator",
       "C:\\DATA\\ADDRESS\\PLOVAFIL.DBF",
       20,
       "\\",
       {"C:\\DATA\\ADDRESS\\", "PLOVAFIL.DBF"}},
      {"the later of blank and separator",
       "C:\\MY DATA\\FILES",
       12,
       "\\",
       {"C:\\MY DATA\\", "FILES"}},
      {"separators count only when asked for", "C:\\DATA\\X", 5, "", {"C:\\DA", "TA\\X"}},
      {"empty", "", 10, "", {}},
      {"no width", "abc", 0, "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wrap_text(c.text, c.width, c.break_after), c.lines) << c.name;
  }
}

TEST(WithEllipsis, EndsTheLineWithDotsWithinTheWidthAndNeverAfterACutWord) {
  EXPECT_EQ(with_ellipsis("short", 20), "short...");
  EXPECT_EQ(with_ellipsis("exactly seventeen", 20), "exactly seventeen...");
  EXPECT_EQ(with_ellipsis("the reason goes on", 20), "the reason goes...");
  EXPECT_EQ(with_ellipsis("the reason goes on ", 18), "the reason goes...");
  EXPECT_EQ(with_ellipsis("abcdefghijklmnopqrstuvwxyz", 10), "abcdefg...");
  EXPECT_EQ(with_ellipsis("abc", 2), "..");
}

}  // namespace
}  // namespace plova::rt
