// A harness for the record screens: an address file made by the program's own creation step in
// a temporary data directory, entries written straight into it, colour schemes that differ from
// each other, and key batches typed one per wait with the screen seen before each kept.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "app/address_file.h"
#include "runtime/runtime.h"
#include "support/app_harness.h"
#include "support/recording_speaker.h"

namespace plova::testing {

inline const std::vector<Tone> kRefusal = {{600, 3}, {600, 3}};
inline const std::vector<Tone> kNotice = {{400, 3}, {400, 3}};

// Keys as they arrive in a typed text.
inline constexpr char kEsc[] = "\x1b";
inline constexpr char kPgDn[] = "\x03";
inline constexpr char kCtrlY[] = "\x19";

// One entry; fields left empty are stored blank.
struct Entry {
  std::string last{};
  std::string first{};
  std::string initial{};
  std::string book{};
  std::string addr1{};
  std::string city{};
  std::string note{};
  std::string zip2{};
  bool deleted = false;
};

// One program with its own address file; tables of cases make one per case.
class RecordsWorld {
 public:
  RecordsWorld() {
    h.use_distinct_schemes();
    SharedState& v = h.app.vars;
    v.PER_BOOK1 = "FAMILY";
    v.PER_BOOK2 = "WORK";
    h.rt.modes.escape = false;
    const std::string error = create_address_file(h.app);
    EXPECT_EQ(error, "");
  }

  SharedState& vars() { return h.app.vars; }
  rt::Table& table() { return *h.rt.table; }

  // Appends the entries to the address file (closed afterwards) and counts the active ones.
  void store(const std::vector<Entry>& entries) {
    ASSERT_EQ(open_address_file(h.app, true), "");
    for (const Entry& e : entries) {
      ASSERT_TRUE(table().append_blank());
      ASSERT_TRUE(table().replace({{"LASTNAME", e.last},
                                   {"FIRSTNAME", e.first},
                                   {"MIDINIT", e.initial},
                                   {"BOOK", e.book},
                                   {"ADDR1", e.addr1},
                                   {"CITY", e.city},
                                   {"NOTE", e.note},
                                   {"ZIP2", e.zip2}}));
      if (e.deleted) {
        ASSERT_TRUE(table().mark_deleted());
      }
    }
    h.rt.close_all();
    ASSERT_EQ(count_active_records(h.app), "");
  }

  // Opens the address file with its index, on the first record in name order.
  void open() { ASSERT_EQ(open_address_file(h.app, true), ""); }

  // Goes to the first record whose last name is `last` (the table must be open).
  void go_to_name(std::string_view last) {
    ASSERT_TRUE(table().go_top());
    while (!table().eof() && trimmed(table().field("LASTNAME")) != last) {
      ASSERT_TRUE(table().skip(1));
    }
    ASSERT_FALSE(table().eof()) << "no entry " << last;
  }

  // Each batch is typed at the next wait for a key; the screen shown then is kept in `seen`.
  void answer(std::vector<std::string> batches) {
    batches_.assign(batches.begin(), batches.end());
    h.terminal.on_wait([this](HeadlessTerminal& t) { type_next_batch(t); });
  }
  // Types the next batch at a wait, the screen kept in `seen`; false when none is left. A wait
  // hook of a test's own calls it first and goes on from there.
  bool type_next_batch(HeadlessTerminal& t) {
    if (batches_.empty()) return false;
    seen.push_back(t.screen());
    t.type(batches_.front());
    batches_.pop_front();
    return true;
  }
  std::size_t batches_left() const { return batches_.size(); }

  static std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  static std::string text_of(const rt::ScreenBuffer& screen, int row, int col, int len) {
    return screen.row_text(row, col, len);
  }
  static bool in_scheme(const rt::ScreenBuffer& screen, int row, int col, int len,
                        std::string_view scheme) {
    const rt::Attr want = AppHarness::standard(scheme);
    for (int c = col; c < col + len; ++c) {
      if (screen.at(row, c).attr != want) return false;
    }
    return true;
  }

  // Last names of the visible records in the current order, from the first.
  std::vector<std::string> visible_last_names() {
    std::vector<std::string> names;
    EXPECT_TRUE(table().go_top());
    while (!table().eof()) {
      names.push_back(trimmed(table().field("LASTNAME")));
      EXPECT_TRUE(table().skip(1));
    }
    return names;
  }

  AppHarness h;
  std::vector<rt::ScreenBuffer> seen;

 private:
  std::deque<std::string> batches_;
};

class RecordsTest : public ::testing::Test, public RecordsWorld {};

}  // namespace plova::testing
