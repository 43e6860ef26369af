// What killed runs left behind is cleared away at the next start, once the address file's lock
// is held: only names of the forms the program makes, in the directory where it makes them, and
// never a file a running copy is still writing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "app/address_file.h"
#include "base/file_lock.h"
#include "menus/main_menu.h"
#include "runtime/runtime.h"
#include "screen/keys.h"
#include "settings/settings_file.h"
#include "support/app_harness.h"
#include "support/fake_clock.h"
#include "support/headless_terminal.h"
#include "support/recording_speaker.h"

namespace plova::testing {
namespace {

namespace fs = std::filesystem;

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

TEST(Leftovers, StartUpRemovesWhatKilledRunsLeftAndNothingElse) {
  AppHarness h;
  h.app.vars.PER_PATH = "C:\\DATA\\";
  fs::create_directory(h.path("DATA"));
  ASSERT_EQ(create_address_file(h.app), "");
  ASSERT_EQ(save_settings(h.app), "");
  const auto data = [&](const std::string& name) { return h.path("DATA/" + name); };

  // A killed optimize, reload, index build, backup and export into the data directory, and the
  // UID store's copies of a killed optimize, reload and backup.
  for (const char* name :
       {".PLOVAFIL.TMP.a1B2c3", "PLOVAFIL.TMP", ".PLOVAFIL.DBF.Zz9Yy8", "PLOVAFIL.NTX.q1w2e3",
        ".ntxsortAbC123", ".PLOVAFIL.HLD.x0x0x0", ".plovafil.txt.K9k9k9", "PLOVAFIL.UID.TMP",
        ".PLOVAFIL.UID.TMP.u1u2u3", ".PLOVAFIL.UID.a9b8c7", "PLOVAFIL.HLU.TMP",
        ".PLOVAFIL.HLU.TMP.h1h2h3"}) {
    h.dir.write("DATA/" + std::string(name), "left by a killed run");
  }
  // A killed first setup and settings write in the current directory.
  h.dir.write("BUILDER.DBF", "left");
  h.dir.write(".plova-mem-x1y2z3", "left");
  h.dir.write(".PLOVAFIL.MEM.a1b2c3", "left");
  // Files of other forms, and forms of one directory standing in the other, are not ours.
  const std::set<std::string> not_ours_in_data = {
      "PLOVAFIL.NTX.bak", ".PLOVAFIL.DBF.abc",   ".PLOVAFIL.DBF.abc1234", "NOTES.TMP",
      "BUILDER.DBF",      "PLOVAFIL.DBF.Zz9Yy8", "PLOVAFIL.UID",          "PLOVAFIL.HLU"};
  for (const std::string& name : not_ours_in_data) h.dir.write("DATA/" + name, "the user's");
  h.dir.write("PLOVAFIL.TMP", "the user's");
  // A link of our form is not a file the program made.
  fs::create_symlink(h.path("PLOVAFIL.TMP"), data(".PLOVAFIL.TMP.link01"));
  // A file another copy is writing right now, so locked.
  std::string running = data(".PLOVAFIL.TXT.XXXXXX");
  const int writing = rt::create_locked_temporary(running);
  ASSERT_GE(writing, 0);

  h.terminal.on_wait([&](HeadlessTerminal& t) {
    if (t.row(8, 36, 8) == " PLOVA! ") return t.type(" ");
    if (t.row(12, 18, 10) == "ARE YOU SU") return t.type("Y");
    t.type_key(rt::key::kEsc);
  });
  ADMASMNU(h.app);

  std::set<std::string> expected_in_data = not_ours_in_data;
  expected_in_data.insert(
      {"PLOVAFIL.DBF", "PLOVAFIL.NTX", ".PLOVAFIL.TMP.link01", fs::path(running).filename()});
  EXPECT_EQ(names_in(h.path("DATA")), expected_in_data);
  const std::set<std::string> in_current = names_in(h.dir.path());
  EXPECT_FALSE(in_current.contains("BUILDER.DBF"));
  EXPECT_FALSE(in_current.contains(".plova-mem-x1y2z3"));
  EXPECT_FALSE(in_current.contains(".PLOVAFIL.MEM.a1b2c3"));
  EXPECT_TRUE(in_current.contains("PLOVAFIL.TMP"));
  EXPECT_TRUE(in_current.contains("PLOVAFIL.MEM"));
  ::close(writing);
}

// While another copy works on the address file, a copy that starts counts its records as another
// program would read them, says nothing of it, and leaves the other copy's files alone.
TEST(Leftovers, ACopyStartedWhileAnotherWorksCountsAndClearsNothing) {
  AppHarness first;
  ASSERT_EQ(create_address_file(first.app), "");
  ASSERT_EQ(save_settings(first.app), "");
  ASSERT_EQ(open_address_file(first.app, true), "");
  ASSERT_TRUE(first.rt.table->append({{"LASTNAME", "Able"}}));
  ASSERT_TRUE(first.rt.table->append({{"LASTNAME", "Baker"}}));
  first.dir.write("PLOVAFIL.TMP", "the first copy's optimize copy");

  FakeClock clock;
  HeadlessTerminal terminal{&clock};
  RecordingSpeaker speaker;
  rt::Runtime rt{terminal, clock, speaker, first.dir.str()};
  App second{rt};
  bool reported = false;
  terminal.on_wait([&](HeadlessTerminal& t) {
    if (t.row(7, 36, 7) == " ERROR ") reported = true;
    if (t.row(8, 36, 8) == " PLOVA! ") return t.type(" ");
    if (t.row(12, 18, 10) == "ARE YOU SU") return t.type("Y");
    t.type_key(rt::key::kEsc);
  });
  ADMASMNU(second);
  EXPECT_FALSE(reported) << terminal.dump();
  EXPECT_EQ(second.vars.NUM_RECS, 2);
  EXPECT_TRUE(fs::exists(first.path("PLOVAFIL.TMP")));
}

}  // namespace
}  // namespace plova::testing
