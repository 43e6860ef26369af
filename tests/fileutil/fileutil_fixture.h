// A harness for the file utilities' screen tests: an address file with chosen entries in the
// data directory C:\DATA\, distinguishable colour schemes, a script of answers given at each
// key wait, and readers of the files the utilities write, our own and dbfread.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/address_file.h"
#include "runtime/runtime.h"
#include "screen/keys.h"
#include "storage/table.h"
#include "support/app_harness.h"
#include "support/command.h"
#include "support/files.h"
#include "support/recording_speaker.h"

namespace plova::testing {

inline const std::vector<Tone> kRefusalTones = {{600, 3}, {600, 3}};
inline const std::vector<Tone> kNoticeTones = {{400, 3}, {400, 3}};

struct Entry {
  std::string last;
  std::string first;
  std::string init;
  std::string note;
  bool deleted = false;
};

// One record as stored: the sixteen fields at full width, and the deletion mark.
struct StoredRecord {
  std::vector<std::string> fields;
  bool deleted = false;
  std::string last() const { return trimmed(fields.at(0)); }
  static std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

class FileUtilTest : public ::testing::Test {
 protected:
  FileUtilTest() {
    h.use_distinct_schemes();
    SharedState& v = h.app.vars;
    v.PER_PATH = "C:\\DATA\\";
    v.BOOKER = " ";
    h.rt.modes.escape = false;
    std::filesystem::create_directory(h.path("DATA"));
  }

  std::string data(const std::string& name) const { return h.path("DATA/" + name); }
  std::string dbf() const { return data("PLOVAFIL.DBF"); }
  std::string ntx() const { return data("PLOVAFIL.NTX"); }

  // A new address file with its index holding `entries` in the order given.
  void make_address_file(const std::vector<Entry>& entries) {
    ASSERT_EQ(create_address_file(h.app), "");
    auto t = rt::Table::open(dbf(), ntx(), kAddressKey);
    ASSERT_TRUE(t) << t.message();
    for (const Entry& e : entries) {
      ASSERT_TRUE(t->append_blank());
      ASSERT_TRUE(t->replace(
          {{"LASTNAME", e.last}, {"FIRSTNAME", e.first}, {"MIDINIT", e.init}, {"NOTE", e.note}}));
      if (e.deleted) {
        ASSERT_TRUE(t->mark_deleted());
      }
    }
    ASSERT_TRUE(t->close());
    ASSERT_EQ(count_active_records(h.app), "");
  }

  // Every record of a table file in stored order, deleted ones included.
  static std::vector<StoredRecord> stored(const std::string& path) {
    std::vector<StoredRecord> out;
    auto t = rt::Table::open(path);
    EXPECT_TRUE(t) << t.message();
    if (!t) return out;
    t->set_deleted_hidden(false);
    for (rt::Status s = t->go_top(); s && !t->eof(); s = t->skip(1)) {
      StoredRecord r;
      for (std::size_t i = 0; i < t->fields().size(); ++i) r.fields.push_back(t->field(i));
      r.deleted = t->deleted();
      out.push_back(r);
    }
    return out;
  }
  static std::vector<std::string> last_names(const std::vector<StoredRecord>& records) {
    std::vector<std::string> names;
    for (const StoredRecord& r : records) names.push_back(r.last());
    return names;
  }

  // What dbfread reads from a table file: one line per record, "L|" or "D|" (live or deleted)
  // and the values with trailing blanks stripped, separated by "|".
  static std::vector<std::string> dbfread(const std::string& path) {
    const std::string script =
        "import sys\n"
        "from dbfread import DBF\n"
        "t = DBF(sys.argv[1], encoding='cp437')\n"
        "for r in t: print('L|' + '|'.join(r.values()))\n"
        "for r in t.deleted: print('D|' + '|'.join(r.values()))\n";
    const std::string command = "/usr/bin/python3 -c \"" + script + "\" '" + path + "' 2>&1";
    const CommandResult result = run_command(command);
    if (result.exit_code != 0) return {"dbfread failed: " + result.output};
    const std::string& all = result.output;
    std::vector<std::string> lines;
    std::istringstream in(all);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The line dbfread prints for a live record with these name fields and note.
  static std::string dbfread_line(const Entry& e) {
    return "L|" + e.last + "|" + e.first + "|" + e.init + std::string(12, '|') + e.note + "|";
  }

  // Answers the program's key waits in turn: each step may look at the screen and types keys.
  using Step = std::function<void()>;
  void answer(std::vector<Step> steps) {
    steps_ = std::move(steps);
    next_step_ = 0;
    h.terminal.on_wait([this](HeadlessTerminal&) {
      if (next_step_ < steps_.size()) steps_[next_step_++]();
    });
  }
  bool all_steps_taken() const { return next_step_ == steps_.size(); }

  void type(std::string_view keys) { h.terminal.type(keys); }
  void type_key(int code) { h.terminal.type_key(code); }
  // A path typed into a field and confirmed with " YES ".
  void type_path(std::string_view path) {
    type(path);
    type_key(rt::key::kEnter);
  }

  // Checks that `text` stands at row, col.
  void expect_at(int row, int col, std::string_view text) const {
    EXPECT_EQ(h.text(row, col, static_cast<int>(text.size())), text)
        << "at row " << row << ", column " << col;
  }

  std::string row(int r) const { return h.text(r, 0, 80); }
  // Whether `text` stands anywhere on the rows from `top` to `bottom`.
  bool shows(std::string_view text, int top = 0, int bottom = 24) const {
    for (int r = top; r <= bottom; ++r) {
      if (row(r).find(text) != std::string::npos) return true;
    }
    return false;
  }
  bool in(int row, int col, int len, const std::string& scheme) const {
    return h.in_scheme(row, col, len, scheme);
  }


  AppHarness h;

 private:
  std::vector<Step> steps_;
  std::size_t next_step_ = 0;
};

// Ten entries, not in name order, three of them marked deleted.
inline std::vector<Entry> ten_entries_three_deleted() {
  return {{"Miller", "Ann", "B", "note one"}, {"adams", "Zoe", "", ""},
          {"Baker", "Carl", "C", "", true},   {"Young", "Bob", "", "second, with comma"},
          {"Clark", "Dora", "D", ""},         {"ADAMS", "Abe", "", "", true},
          {"Evans", "Fay", "", ""},           {"Ng", "Hal", "", "", true},
          {"Doe", "Jane", "Q", "x"},          {"miller", "Al", "", ""}};
}

// The live ones of ten_entries_three_deleted() in name order.
inline std::vector<Entry> seven_live_in_name_order() {
  return {{"adams", "Zoe", "", ""},
          {"Clark", "Dora", "D", ""},
          {"Doe", "Jane", "Q", "x"},
          {"Evans", "Fay", "", ""},
          {"miller", "Al", "", ""},
          {"Miller", "Ann", "B", "note one"},
          {"Young", "Bob", "", "second, with comma"}};
}

}  // namespace plova::testing
