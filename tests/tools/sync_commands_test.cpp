// plova-sync as a user runs it, in a directory as plova leaves it, against a Radicale server the
// test starts: the set-up that finds the address book and keeps it in PLOVAFIL.INI, the
// password from ~/.netrc or a password-command and never from the command line, a sync and its
// summary, the refusal while plova holds the address file, and the status of a stopped run.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/file_lock.h"
#include "storage/companion_settings.h"
#include "support/dav_server.h"
#include "sync/sync_fixture.h"

namespace plova::testing {
namespace {

struct SyncRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

class PlovaSync : public SyncTest {
 protected:
  // plova-sync in the directory with these arguments, HOME being the directory (its .netrc).
  SyncRun plova_sync(const std::vector<std::string>& args) const {
    std::string command = "cd " + shell_quote(h.dir.str()) +
                          " && HOME=" + shell_quote(h.dir.str()) + " " + PLOVA_SYNC_BINARY;
    for (const std::string& arg : args) command += " " + shell_quote(arg);
    command += " 2>" + shell_quote(h.path("stderr.txt"));
    const CommandResult result = run_command(command);
    return {result.exit_code, result.output, read_file(h.path("stderr.txt"))};
  }

  void write_netrc() const {
    write_file(h.path(".netrc"), "machine 127.0.0.1 login alice password wonderland\n");
    ::chmod(h.path(".netrc").c_str(), 0600);
  }
};

TEST_F(PlovaSync, SetUpFindsTheBookFromTheServerAndKeepsItWithoutThePassword) {
  write_file(h.path("secret"), "wonderland\n");
  const SyncRun set_up = plova_sync({"--url", server.root_url(), "--user", "alice",
                                     "--password-command", "cat " + h.path("secret")});
  ASSERT_EQ(set_up.exit_code, 0) << set_up.err;
  EXPECT_NE(set_up.out.find("Address book \"Book\" at " + book.url), std::string::npos)
      << set_up.out;
  const std::string ini = read_file(h.path("PLOVAFIL.INI"));
  EXPECT_NE(ini.find("[sync]"), std::string::npos) << ini;
  EXPECT_NE(ini.find("url = " + book.url), std::string::npos) << ini;
  EXPECT_NE(ini.find("password-command = cat "), std::string::npos) << ini;
  EXPECT_EQ(ini.find("wonderland"), std::string::npos) << ini;
  struct stat info {};
  ASSERT_EQ(::stat(h.path("PLOVAFIL.INI").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  add({"Lee|Ann|||3 Elm Road||Salem|OR|97301||503|5550111||||W"});
  const SyncRun synced = plova_sync({});
  ASSERT_EQ(synced.exit_code, 0) << synced.err;
  EXPECT_EQ(synced.out, "Address book " + book.url +
                            "\nIn the address file: 0 added, 0 changed, 0 deleted.\n"
                            "On the server: 1 added, 0 changed, 0 deleted.\nConflicts: 0\n");
  EXPECT_EQ(server_entries(), entries());
}

TEST_F(PlovaSync, NetrcGivesThePasswordAndACommandLinePasswordIsRefused) {
  write_netrc();
  const SyncRun set_up = plova_sync({"--url", book.url, "--user", "alice"});
  ASSERT_EQ(set_up.exit_code, 0) << set_up.err;
  add({"Olsen|Kari||||||||||||||"});
  const SyncRun dry = plova_sync({"--dry-run"});
  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  EXPECT_NE(dry.out.find("(a dry run: nothing changed)"), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("On the server: would be 1 added"), std::string::npos) << dry.out;
  EXPECT_TRUE(server_cards().empty());
  EXPECT_EQ(plova_sync({}).exit_code, 0);
  EXPECT_EQ(server_cards().size(), 1u);

  const SyncRun refused = plova_sync({"--url", book.url, "--password", "wonderland"});
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_NE(refused.err.find("never given on the command line"), std::string::npos) << refused.err;
  const SyncRun remote = plova_sync({"--url", "http://dav.example.org/"});
  EXPECT_EQ(remote.exit_code, 1);
  EXPECT_NE(remote.err.find("use https"), std::string::npos) << remote.err;
  const SyncRun in_url = plova_sync({"--url", "https://alice:wonderland@dav.example.org/"});
  EXPECT_EQ(in_url.exit_code, 1);
  EXPECT_EQ(in_url.err.find("wonderland"), std::string::npos) << in_url.err;
}

TEST_F(PlovaSync, WhilePlovaHoldsTheAddressFileTheSyncWaitsAndAStoppedRunFails) {
  write_netrc();
  ASSERT_EQ(plova_sync({"--url", book.url}).exit_code, 0);
  add({"Olsen|Kari||||||||||||||", "Lee|Ann||||||||||||||"});
  {
    // plova holds the file so while one of its functions runs.
    rt::Result<rt::LockedFile> held = rt::open_locked(dbf(), "open");
    ASSERT_TRUE(held.is_ok());
    const SyncRun refused = plova_sync({});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.err.find("is open in plova: go back to plova's main menu, or leave plova, "
                               "and sync again"),
              std::string::npos)
        << refused.err;
    ::close(held->fd);
  }
  EXPECT_TRUE(server_cards().empty());
  ASSERT_EQ(plova_sync({}).exit_code, 0);
  for (const auto& [href, card] : server_cards()) delete_card(href);
  const SyncRun stopped = plova_sync({});
  EXPECT_EQ(stopped.exit_code, 1);
  EXPECT_NE(stopped.out.find("Stopped: the address book " + book.url + " is empty"),
            std::string::npos)
      << stopped.out;
  EXPECT_EQ(entries().size(), 2u);
  const SyncRun forced = plova_sync({"--force"});
  EXPECT_EQ(forced.exit_code, 0) << forced.err;
  EXPECT_TRUE(entries().empty());
}

TEST_F(PlovaSync, WrongArgumentsAreStatusTwo) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--prefer", "phone"},
                                             {"--user", "alice"},
                                             {"--url", book.url, "--dry-run"},
                                             {"--bogus"}}) {
    const SyncRun run = plova_sync(args);
    EXPECT_EQ(run.exit_code, 2) << args[0];
    EXPECT_NE(run.err.find("usage: plova-sync"), std::string::npos) << run.err;
  }
  const SyncRun none = plova_sync({});
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_NE(none.err.find("run plova-sync --url URL"), std::string::npos) << none.err;
}

}  // namespace
}  // namespace plova::testing
