// A reload, an optimize, a backup, a reindex or an import of a large address file killed at a
// random moment: the address file left behind opens, with its index, holding all of its records,
// the old ones or the new ones, and dbfread counts as many; the next start clears away the
// temporary files the killed run left.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <set>

#include "app/leftovers.h"
#include "fileutil/backup_reload.h"
#include "fileutil/export_import.h"
#include "fileutil/fileutil_fixture.h"
#include "fileutil/optimize.h"
#include "support/dbf_peer.h"
#include "support/test_seed.h"

namespace plova::testing {
namespace {

constexpr uint32_t kOldRecords = 20000;
constexpr uint32_t kBackupRecords = 15000;
constexpr uint32_t kOlderBackupRecords = 5000;

std::string numbered(const char* prefix, uint32_t n) {
  char name[16];
  std::snprintf(name, sizeof name, "%s%05u", prefix, n);
  return name;
}

// Old records are stored against name order, and every fourth is marked deleted.
std::string old_name(uint32_t recno) { return numbered("OLD", kOldRecords - recno); }
bool old_deleted(uint32_t recno) { return recno % 4 == 0; }

void fill_table(const std::string& path, uint32_t count,
                const std::function<std::string(uint32_t)>& name,
                const std::function<bool(uint32_t)>& deleted) {
  ASSERT_TRUE(rt::Table::create(path, address_fields()));
  auto t = rt::Table::open(path);
  ASSERT_TRUE(t);
  for (uint32_t recno = 1; recno <= count; ++recno) {
    ASSERT_TRUE(t->append_blank());
    ASSERT_TRUE(
        t->replace({{"LASTNAME", name(recno)}, {"NOTE", "record " + std::to_string(recno)}}));
    if (deleted(recno)) {
      ASSERT_TRUE(t->mark_deleted());
    }
  }
  ASSERT_TRUE(t->close());
}

// What a table file may hold: a number of records, each record's last name and mark.
struct Contents {
  uint32_t count;
  std::function<std::string(uint32_t)> name;
  std::function<bool(uint32_t)> deleted;
};

class KilledRun : public FileUtilTest {
 protected:
  void make_old_address_file() {
    fill_table(dbf(), kOldRecords, old_name, old_deleted);
    auto t = rt::Table::open(dbf());
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->index_on(kAddressKey, ntx()));
    ASSERT_TRUE(t->close());
    h.app.vars.NUM_RECS = kOldRecords - kOldRecords / 4;
  }

  // Starts `procedure` in a child and returns once the child is about to start the copy (it tells
  // the parent so through a pipe).
  pid_t start_child(const std::vector<Step>& steps_before_copy, void (*procedure)(App&)) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(fds[0]);
      std::vector<Step> steps = steps_before_copy;
      Step last_before_copy = steps.back();
      steps.back() = [&, last_before_copy] {
        last_before_copy();
        if (::write(fds[1], "s", 1) != 1) ::_exit(4);
      };
      steps.push_back([&] { type(" "); });
      answer(steps);
      try {
        procedure(h.app);
      } catch (...) {
        ::_exit(3);
      }
      ::_exit(0);
    }
    ::close(fds[1]);
    pollfd started{fds[0], POLLIN, 0};
    EXPECT_EQ(::poll(&started, 1, 20000), 1);
    char byte = 0;
    EXPECT_EQ(::read(fds[0], &byte, 1), 1);
    ::close(fds[0]);
    return child;
  }

  // Runs `procedure` in a child and kills it `delay` after it started the copy (never, when delay
  // is negative). Returns how long the child ran after the start.
  std::chrono::microseconds run_child(const std::vector<Step>& steps_before_copy,
                                      void (*procedure)(App&), std::chrono::microseconds delay) {
    const pid_t child = start_child(steps_before_copy, procedure);
    const auto start = std::chrono::steady_clock::now();
    if (delay.count() >= 0) {
      ::usleep(static_cast<useconds_t>(delay.count()));
      ::kill(child, SIGKILL);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    const auto ran = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    if (delay.count() < 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    return ran;
  }

  // Runs `procedure` in a child and kills it as soon as `seen` holds (polled from the start of
  // the copy); true when `seen` held before the child ended.
  bool kill_when(const std::vector<Step>& steps_before_copy, void (*procedure)(App&),
                 const std::function<bool()>& seen) {
    const pid_t child = start_child(steps_before_copy, procedure);
    bool held = false;
    int status = 0;
    while (!(held = seen()) && ::waitpid(child, &status, WNOHANG) == 0) ::usleep(100);
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return held;
  }

  // The table a check found whole, with its record count, for dbfread to count once the runs
  // are done: dbfread takes a third of a second, so it reads the file the last run left.
  void leave_for_dbfread(const std::string& path, uint32_t count) {
    dbfread_path_ = path;
    dbfread_count_ = count;
  }
  // dbfread counts the records the program does.
  void expect_dbfread_agrees() {
    ASSERT_FALSE(dbfread_path_.empty());
    std::string output;
    EXPECT_EQ(dbfread_record_count(dbfread_path_, &output), dbfread_count_) << output;
  }

  // What the next start finds: the killed run's temporary files go, and the data directory holds
  // the address file and its index alone.
  void expect_leftovers_cleared() {
    ASSERT_EQ(open_address_file(h.app, false), "");
    remove_leftovers(h.app);
    h.rt.close_all();
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(data(""))) {
      names.insert(entry.path().filename());
    }
    EXPECT_EQ(names, (std::set<std::string>{"PLOVAFIL.DBF", "PLOVAFIL.NTX"}));
  }

  // The file opens (with its index when one is named) and holds either the old contents or the
  // new ones, every record whole; the index visits every record once.
  void expect_old_or_new(const std::string& path, const std::string& index_path,
                         const Contents& old, const Contents& fresh) {
    auto t =
        index_path.empty() ? rt::Table::open(path) : rt::Table::open(path, index_path, kAddressKey);
    ASSERT_TRUE(t) << t.message();
    t->set_deleted_hidden(false);
    const bool is_old = t->reccount() == old.count;
    const Contents& want = is_old ? old : fresh;
    ASSERT_EQ(t->reccount(), want.count) << "neither the old nor the new contents";
    for (uint32_t recno = 1; recno <= t->reccount(); ++recno) {
      ASSERT_TRUE(t->go_to(recno));
      ASSERT_EQ(StoredRecord::trimmed(t->field("LASTNAME")), want.name(recno)) << recno;
      ASSERT_EQ(t->deleted(), want.deleted(recno)) << "record " << recno;
    }
    uint32_t visited = 0;
    for (rt::Status st = t->go_top(); st && !t->eof(); st = t->skip(1)) ++visited;
    EXPECT_EQ(visited, t->reccount());
    const uint32_t count = t->reccount();
    (void)t->close();
    leave_for_dbfread(path, count);
  }

  // Runs the procedure once to its end, then kills it at random moments of such a run; after
  // each run `check` looks at the files.
  void kill_at_random(const std::function<void()>& prepare, const std::vector<Step>& steps,
                      void (*procedure)(App&), const std::function<void()>& check) {
    prepare();
    const auto whole_run = run_child(steps, procedure, std::chrono::microseconds(-1));
    check();
    const unsigned seed = test_seed();
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delay(0, whole_run.count() + whole_run.count() / 5);
    for (int run = 0; run < 6; ++run) {
      prepare();
      const std::chrono::microseconds at(delay(random));
      SCOPED_TRACE(seed_note(seed) + ", killed after " + std::to_string(at.count()) + " us of " +
                   std::to_string(whole_run.count()));
      run_child(steps, procedure, at);
      check();
    }
    expect_dbfread_agrees();
  }

 private:
  std::string dbfread_path_;
  uint32_t dbfread_count_ = 0;
};

std::string optimized_name(uint32_t recno) {
  // Name order of the live old records: OLD numbers ascending, every fourth record gone.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> live;
    for (uint32_t recno = kOldRecords; recno >= 1; --recno) {
      if (!old_deleted(recno)) live.push_back(old_name(recno));
    }
    return live;
  }();
  return names.at(recno - 1);
}

std::string backup_name(uint32_t recno) { return numbered("NEW", recno); }
bool never(uint32_t) { return false; }

const Contents kOldAddressFile{kOldRecords, old_name, old_deleted};
const Contents kOptimized{kOldRecords - kOldRecords / 4, optimized_name, never};

TEST_F(KilledRun, AKilledReloadLeavesTheOldAddressFileOrTheNewOneWhole) {
  std::filesystem::create_directory(h.path("BACKUP"));
  fill_table(h.path("BACKUP/PLOVAFIL.HLD"), kBackupRecords, backup_name, never);
  kill_at_random(
      [&] { make_old_address_file(); },
      {[&] { type("Y"); }, [&] { type_path("C:\\BACKUP\\"); }, [&] { type("Y"); }}, ADLOAD,
      [&] {
        expect_old_or_new(dbf(), ntx(), kOldAddressFile, {kBackupRecords, backup_name, never});
        expect_leftovers_cleared();
      });
}

TEST_F(KilledRun, AKilledOptimizeLeavesTheOldAddressFileOrTheNewOneWhole) {
  kill_at_random([&] { make_old_address_file(); }, {[&] { type("Y"); }, [&] { type("P"); }},
                 ADOPTMZ,
                 [&] {
                   expect_old_or_new(dbf(), ntx(), kOldAddressFile, kOptimized);
                   expect_leftovers_cleared();
                 });
}

// A reindex killed at any moment leaves an index that is rebuilt at the next open if it was cut
// short, and the address file untouched.
TEST_F(KilledRun, AKilledReindexLeavesTheAddressFileWholeAndItsIndexRebuildable) {
  kill_at_random([&] { make_old_address_file(); }, {[&] { type("Y"); }}, ADREINX,
                 [&] {
                   expect_old_or_new(dbf(), ntx(), kOldAddressFile, kOldAddressFile);
                   expect_leftovers_cleared();
                 });
}

// The backup of the old address file holds its live records in name order, as the optimized
// file does.
TEST_F(KilledRun, AKilledBackupLeavesTheOlderBackupOrTheNewOneWhole) {
  std::filesystem::create_directory(h.path("BACKUP"));
  const std::string backup = h.path("BACKUP/PLOVAFIL.HLD");
  make_old_address_file();
  kill_at_random(
      [&] { fill_table(backup, kOlderBackupRecords, backup_name, never); },
      {[&] { type("Y"); }, [&] { type_path("C:\\BACKUP\\"); }, [&] { type("Y"); }}, ADBKUP,
      [&] {
        expect_old_or_new(backup, "", {kOlderBackupRecords, backup_name, never}, kOptimized);
        expect_leftovers_cleared();
      });
}

// A backup killed while it writes leaves its temporary file in the backup directory, where the
// start-up of plova never looks; the next backup into that directory clears it away.
TEST_F(KilledRun, WhatAKilledBackupLeftGoesWithTheNextBackupThere) {
  std::filesystem::create_directory(h.path("BACKUP"));
  make_old_address_file();
  const auto names_in_backup = [&] {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(h.path("BACKUP"))) {
      names.insert(entry.path().filename());
    }
    return names;
  };
  const auto temporary_left = [&] {
    for (const std::string& name : names_in_backup()) {
      if (name.starts_with(".PLOVAFIL.HLD.")) return true;
    }
    return false;
  };
  const std::vector<Step> steps = {[&] { type("Y"); }, [&] { type_path("C:\\BACKUP\\"); },
                                   [&] { type("Y"); }};
  bool left = false;
  for (int attempt = 0; attempt < 5 && !left; ++attempt) {
    left = kill_when(steps, ADBKUP, temporary_left) && temporary_left();
  }
  ASSERT_TRUE(left) << "no backup was killed while it wrote";

  std::vector<Step> next = steps;
  next.push_back([&] { type(" "); });
  answer(next);
  ADBKUP(h.app);
  EXPECT_EQ(names_in_backup(), std::set<std::string>{"PLOVAFIL.HLD"});
  expect_old_or_new(h.path("BACKUP/PLOVAFIL.HLD"), "", kOptimized, kOptimized);
  expect_dbfread_agrees();
}

// An import killed at any moment keeps the old entries, and every record it added holds a whole
// line of the import file: none is blank or half filled.
TEST_F(KilledRun, AKilledImportLeavesOnlyWholeImportedLines) {
  constexpr uint32_t kKept = 3;
  constexpr uint32_t kLines = 20000;
  std::string lines;
  for (uint32_t n = 1; n <= kLines; ++n) lines += numbered("IMP", n) + ",First,Q\r\n";
  h.dir.write("IMPORT.TXT", lines);
  auto kept_name = [](uint32_t recno) { return numbered("KEPT", recno); };
  kill_at_random(
      [&] {
        fill_table(dbf(), kKept, kept_name, never);
        auto t = rt::Table::open(dbf());
        ASSERT_TRUE(t);
        ASSERT_TRUE(t->index_on(kAddressKey, ntx()));
        ASSERT_TRUE(t->close());
        h.app.vars.NUM_RECS = kKept;
      },
      {[&] { type("Y"); }, [&] { type_path("C:\\IMPORT.TXT"); }, [&] { type("Y"); }}, ADIMPTXT,
      [&] {
        auto t = rt::Table::open(dbf(), ntx(), kAddressKey);
        ASSERT_TRUE(t) << t.message();
        ASSERT_GE(t->reccount(), kKept);
        ASSERT_LE(t->reccount(), kKept + kLines);
        for (uint32_t recno = 1; recno <= t->reccount(); ++recno) {
          ASSERT_TRUE(t->go_to(recno));
          const bool kept = recno <= kKept;
          ASSERT_EQ(StoredRecord::trimmed(t->field("LASTNAME")),
                    kept ? kept_name(recno) : numbered("IMP", recno - kKept))
              << "record " << recno;
          ASSERT_EQ(StoredRecord::trimmed(t->field("FIRSTNAME")), kept ? "" : "First") << recno;
          ASSERT_EQ(t->field("MIDINIT"), kept ? " " : "Q") << recno;
        }
        uint32_t visited = 0;
        for (rt::Status st = t->go_top(); st && !t->eof(); st = t->skip(1)) ++visited;
        EXPECT_EQ(visited, t->reccount());
        const uint32_t count = t->reccount();
        (void)t->close();
        leave_for_dbfread(dbf(), count);
        expect_leftovers_cleared();
      });
}

}  // namespace
}  // namespace plova::testing
