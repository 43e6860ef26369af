// The scrolling pick list over a real address file in name order: which record stands on each
// window line, where the bar and its direction marks are after each movement key, and that a
// call without redraw goes on from where the last one ended. Records are stored in the reverse
// of their name order, so the list follows the index, not the file.
#include "dialer/scroll_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/address_file.h"
#include "runtime/runtime.h"
#include "screen/keys.h"
#include "support/app_harness.h"

namespace plova::testing {
namespace {

using namespace rt::key;

constexpr int kNorth = 7;
constexpr int kSouth = 22;
constexpr int kEast = 17;
constexpr int kWest = 61;
constexpr int kLong = kSouth - kNorth + 1;

constexpr unsigned char kMarkBoth = 18;
constexpr unsigned char kMarkLast = 24;
constexpr unsigned char kMarkFirst = 25;
constexpr unsigned char kSide = 186;

// The name of the record at position p (from 1) of the list.
std::string name_at(int p) {
  char name[16];
  std::snprintf(name, sizeof name, "P%05d", p);
  return name;
}

// The lines 1 to 16 when records first to last stand on lines from `line` on (0: blank).
std::vector<int> positions(int first, int last, int from_line = 1) {
  std::vector<int> lines(kLong, 0);
  for (int p = first; p <= last; ++p)
    lines[static_cast<std::size_t>(from_line - 1 + p - first)] = p;
  return lines;
}

class ScrollList : public ::testing::Test {
 protected:
  ScrollList() { h.use_distinct_schemes(); }

  // An address file whose list is the records named P00001 to `count`, appended in reverse
  // order; with `every_deleted`, a deleted record follows every so many of them in the list.
  void make_list(int count, int every_deleted = 0) {
    ASSERT_EQ(create_address_file(h.app), "");
    ASSERT_EQ(open_address_file(h.app, true), "");
    rt::Table& table = *h.rt.table;
    for (int p = count; p >= 1; --p) {
      if (every_deleted > 0 && p % every_deleted == 0) {
        ASSERT_TRUE(table.append({{"LASTNAME", name_at(p) + "X"}}));
        ASSERT_TRUE(table.mark_deleted());
      }
      ASSERT_TRUE(table.append({{"LASTNAME", name_at(p)}}));
    }
    ASSERT_TRUE(table.go_top());
  }

  void start_at(int p) { ASSERT_TRUE(h.rt.table->seek(name_at(p), false).value()) << name_at(p); }

  // Runs the list with the keys and Enter after them.
  void run(const std::vector<int>& keys, bool redraw = true, int last_key = kEnter) {
    for (int k : keys) h.terminal.type_key(k);
    h.terminal.type_key(last_key);
    SCROLL_IT(h.app, kNorth, kEast, kSouth, kWest, line_text, redraw);
  }

  int position_on(int line) const {
    const std::string text = h.text(kNorth + line - 1, kEast, 6);
    return text == "      " ? 0 : std::stoi(text.substr(1));
  }
  std::vector<int> window() const {
    std::vector<int> lines;
    for (int line = 1; line <= kLong; ++line) lines.push_back(position_on(line));
    return lines;
  }
  int current() const { return std::stoi(h.rt.table->field("LASTNAME").substr(1, 5)); }
  unsigned char side(int line, int col) const { return h.screen().at(kNorth + line - 1, col).ch; }

  // The bar on `line` with `mark` on both frame sides; every other line plain.
  void expect_bar(int line, unsigned char mark) const {
    for (int l = 1; l <= kLong; ++l) {
      SCOPED_TRACE("line " + std::to_string(l));
      const unsigned char want = l == line ? mark : kSide;
      EXPECT_EQ(side(l, kEast - 1), want);
      EXPECT_EQ(side(l, kWest + 1), want);
      const std::string& scheme = l == line ? h.app.vars.BANNER : h.app.vars.NORMAL;
      EXPECT_EQ(h.attr(kNorth + l - 1, kEast), AppHarness::standard(scheme));
    }
    EXPECT_EQ(h.app.vars.HL_LINE, line);
  }

  AppHarness h;
  const std::function<std::string()> line_text = [this] {
    return h.rt.table->field("LASTNAME").substr(0, 10);
  };
};

struct MoveCase {
  const char* label;
  int records;
  int start;  // position of the record the list starts from
  std::vector<int> keys;
  std::vector<int> lines;  // positions on lines 1 to 16, 0 for a blank line
  int bar_line;
  unsigned char mark;
  friend void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.label; }
};

class ScrollMoves : public ScrollList, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(ScrollMoves, LeaveTheRecordsBarAndMarksWhereTheyBelong) {
  const MoveCase& c = GetParam();
  make_list(c.records);
  start_at(c.start);
  run(c.keys);
  EXPECT_EQ(window(), c.lines);
  expect_bar(c.bar_line, c.mark);
  EXPECT_EQ(current(), c.lines[static_cast<std::size_t>(c.bar_line - 1)]);
  EXPECT_EQ(h.app.vars.KEYER, kEnter);
  EXPECT_EQ(h.rt.screen.scheme().standard, AppHarness::standard(h.app.vars.NORMAL));
}

const std::vector<MoveCase> kMoveCases = {
    {"three_records_shown", 3, 1, {}, positions(1, 3), 1, kMarkFirst},
    {"three_records_page_down_from_line_1", 3, 1, {kPgDn}, positions(1, 3), 3, kMarkLast},
    {"down_onto_the_last_shows_up_down", 3, 1, {kDown, kDown}, positions(1, 3), 3, kMarkBoth},
    {"down_on_the_last_shows_up", 3, 1, {kDown, kDown, kDown}, positions(1, 3), 3, kMarkLast},
    {"right_moves_like_down", 3, 1, {kRight}, positions(1, 3), 2, kMarkBoth},
    {"up_on_the_first_shows_down", 3, 2, {kUp, kLeft}, positions(1, 3), 1, kMarkFirst},
    {"one_record_is_first_and_last", 1, 1, {}, positions(1, 1), 1, kMarkLast},
    {"end_when_last_changes_only_the_mark",
     3,
     1,
     {kDown, kDown, kEnd},
     positions(1, 3),
     3,
     kMarkLast},
    {"home_when_first_changes_only_the_mark",
     3,
     1,
     {kDown, kUp, kHome},
     positions(1, 3),
     1,
     kMarkFirst},
    {"down_scrolls_on_the_bottom_line", 20, 1, {kPgDn, kDown}, positions(2, 17), 16, kMarkBoth},
    {"up_scrolls_on_the_top_line", 20, 5, {kUp}, positions(4, 19), 1, kMarkBoth},
    {"page_down_with_the_last_on_the_bottom_line",
     20,
     1,
     {kEnd, kPgDn},
     positions(20, 20),
     1,
     kMarkLast},
    {"page_down_brings_the_rest_to_the_top",
     20,
     1,
     {kPgDn, kPgDn},
     positions(17, 20),
     4,
     kMarkLast},
    {"page_down_inside_a_short_end_rebuilds_it",
     20,
     1,
     {kPgDn, kPgDn, kUp, kUp, kUp, kPgDn},
     positions(5, 20),
     16,
     kMarkLast},
    {"page_up_near_the_top", 20, 5, {kPgUp}, positions(1, 16), 1, kMarkFirst},
    {"page_down_brings_a_whole_last_window",
     32,
     1,
     {kPgDn, kPgDn},
     positions(17, 32),
     16,
     kMarkLast},
    {"page_up_brings_a_whole_first_window", 32, 17, {kPgUp}, positions(1, 16), 16, kMarkBoth},
    {"page_up_to_the_top_line_first", 20, 5, {kDown, kDown, kPgUp}, positions(5, 20), 1, kMarkBoth},
};

INSTANTIATE_TEST_SUITE_P(SmallLists, ScrollMoves, ::testing::ValuesIn(kMoveCases),
                         [](const auto& info) { return std::string(info.param.label); });

const std::vector<MoveCase> kLongListCases = {
    {"page_down_to_the_bottom_line", 3000, 1, {kPgDn}, positions(1, 16), 16, kMarkBoth},
    {"page_down_a_window", 3000, 1, {kPgDn, kPgDn}, positions(17, 32), 1, kMarkBoth},
    {"page_down_twice_a_window",
     3000,
     1,
     {kPgDn, kPgDn, kPgDn, kPgDn},
     positions(33, 48),
     1,
     kMarkBoth},
    {"page_up_a_window", 3000, 1000, {kPgUp}, positions(984, 999), 16, kMarkBoth},
    {"page_up_from_lower_down",
     3000,
     1000,
     {kDown, kDown, kPgUp, kPgUp},
     positions(984, 999),
     16,
     kMarkBoth},
    {"end_builds_the_last_page", 3000, 1, {kEnd}, positions(2985, 3000), 16, kMarkLast},
    {"home_builds_the_first_page", 3000, 1500, {kHome}, positions(1, 16), 1, kMarkFirst},
    {"end_then_home", 3000, 1, {kEnd, kHome}, positions(1, 16), 1, kMarkFirst},
    {"page_down_over_the_end", 3000, 2980, {kPgDn, kPgDn}, positions(2996, 3000), 5, kMarkLast},
    {"page_up_after_end", 3000, 1, {kEnd, kPgUp, kPgUp}, positions(2969, 2984), 16, kMarkBoth},
};

INSTANTIATE_TEST_SUITE_P(LongLists, ScrollMoves, ::testing::ValuesIn(kLongListCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ScrollList, HiddenRecordsAreNeverShown) {
  make_list(40, 3);
  start_at(1);
  run({kEnd});
  EXPECT_EQ(window(), positions(25, 40));
  expect_bar(16, kMarkLast);
  run({kHome, kPgDn, kPgDn}, false);
  EXPECT_EQ(window(), positions(17, 32));
  expect_bar(1, kMarkBoth);
}

TEST_F(ScrollList, ACallWithoutRedrawGoesOnWhereTheLastEnded) {
  make_list(50);
  start_at(1);
  run({kPgDn, kDown, kDown}, true, 'x');
  EXPECT_EQ(h.app.vars.KEYER, 'x');
  const rt::ScreenBuffer before = h.screen();
  run({}, false, 'y');
  EXPECT_EQ(h.app.vars.KEYER, 'y');
  EXPECT_TRUE(h.screen() == before) << "an ignored key changes nothing";
  run({kUp}, false);
  EXPECT_EQ(window(), positions(3, 18));
  expect_bar(15, kMarkBoth);
  EXPECT_EQ(current(), 17);
}

TEST_F(ScrollList, ARedrawPutsTheCurrentRecordOnTheFirstLineInsideTheFrame) {
  make_list(30);
  start_at(7);
  run({});
  EXPECT_EQ(window(), positions(7, 22));
  expect_bar(1, kMarkBoth);
  EXPECT_EQ(h.text(kNorth - 1, kEast - 1, 3), "\xC9\xCD\xCD");
  EXPECT_EQ(h.text(kSouth + 1, kWest, 2), "\xCD\xBC");
  start_at(30);
  run({});
  EXPECT_EQ(window(), positions(30, 30));
  expect_bar(1, kMarkLast);
}

}  // namespace
}  // namespace plova::testing
