// plova-vcard export when things go wrong around it: a link planted at the name it writes, a
// file-size limit, a full drive, a closed pipe, a kill part way, a settings file of 3 GiB and an
// address file another program holds. Each ends with a message and status 1 (or does its work
// at the name given), and leaves no temporary file and nobody else's file changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/file_lock.h"
#include "support/card_ids.h"
#include "support/case_names.h"
#include "support/small_drive.h"
#include "tools/vcard_fixture.h"

namespace plova::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kOneCard =
    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Pat Piper\r\nN:Piper;Pat;;;\r\nEND:VCARD\r\n";
// The card the export writes of that entry, its new UID as <uuid>.
constexpr const char* kOneCardExported =
    "BEGIN:VCARD\r\nVERSION:4.0\r\nPRODID:-//PLOVA//plova-vcard//EN\r\n"
    "UID;VALUE=text:<uuid>\r\nFN:Pat Piper\r\nN:Piper;Pat;;;\r\nEND:VCARD\r\n";

class VcardFaults : public VcardCompanionTest {
 protected:
  // `count` entries Name00001, Name00002, ... appended in one go, and the index built anew.
  void add_many(uint32_t count) {
    auto table = rt::Table::open(dbf());
    ASSERT_TRUE(table) << table.message();
    const std::size_t last = *table->field_index("LASTNAME");
    const std::size_t note = *table->field_index("NOTE");
    uint32_t n = 0;
    auto appended = table->append_records([&](std::string& record) {
      if (n == count) return false;
      char name[16];
      std::snprintf(name, sizeof name, "Name%05u", ++n);
      table->put_field(record, last, name);
      table->put_field(record, note, "a note long enough to make each card a line longer");
      return true;
    });
    ASSERT_TRUE(appended) << appended.message();
    ASSERT_TRUE(table->index_on(kAddressKey, ntx()));
    ASSERT_TRUE(table->close());
  }

  // plova-vcard run by sh after `setup` (such as "ulimit -f 1"), in the directory.
  VcardRun vcard_after(const std::string& setup, const std::vector<std::string>& args) const {
    std::string command =
        "cd " + shell_quote(h.dir.str()) + " && " + setup + " && exec " + PLOVA_VCARD_BINARY;
    for (const std::string& arg : args) command += " " + shell_quote(arg);
    command += " 2>" + shell_quote(h.path("stderr.txt"));
    const CommandResult result = run_command(command);
    return {result.exit_code, result.output, read_file(h.path("stderr.txt"))};
  }

  // Starts plova-vcard with these arguments in the directory, its standard output on `out` and
  // its standard error into stderr.txt; returns its process id.
  pid_t spawn(const std::vector<std::string>& args, int out = -1) const {
    const pid_t child = ::fork();
    if (child == 0) {
      if (::chdir(h.dir.str().c_str()) != 0) ::_exit(126);
      const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err >= 0) ::dup2(err, 2);
      if (out >= 0) ::dup2(out, 1);
      std::vector<char*> argv{const_cast<char*>(PLOVA_VCARD_BINARY)};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      ::execv(PLOVA_VCARD_BINARY, argv.data());
      ::_exit(127);
    }
    return child;
  }
  static int exit_status(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

  // The names in a directory of the test's.
  std::set<std::string> names_in(const std::string& dir) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(h.path(dir))) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
};

// What stands at the export's name: a link to another program's file, a dangling link, a link to
// a directory. The export replaces the link with its cards and leaves what the link names alone.
struct PlantedAtExport {
  const char* name;
  const char* points_to;  // "file", "dangling" or "directory"
  friend void PrintTo(const PlantedAtExport& c, std::ostream* os) { *os << c.name; }
};

class VcardPlantedLinks : public VcardFaults,
                          public ::testing::WithParamInterface<PlantedAtExport> {};

TEST_P(VcardPlantedLinks, AreReplacedAndWhatTheyNameStaysAsItWas) {
  const std::string kind = GetParam().points_to;
  add({{.last = "Piper", .first = "Pat"}});
  fs::create_directories(h.path("shared/victim"));
  const std::string victim = h.path(kind == "directory" ? "shared/victim" : "shared/victim/x");
  if (kind == "file") write_file(victim, "another program's file");
  fs::create_symlink(victim, h.path("shared/cards.vcf"));

  const VcardRun run = vcard({"export", "shared/cards.vcf"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_FALSE(fs::is_symlink(h.path("shared/cards.vcf")));
  EXPECT_EQ(masked_ids(read_file(h.path("shared/cards.vcf"))), kOneCardExported);
  if (kind == "file") {
    EXPECT_EQ(read_file(victim), "another program's file");
  } else if (kind == "dangling") {
    EXPECT_FALSE(fs::exists(victim));
  } else {
    EXPECT_TRUE(fs::is_empty(victim));
  }
  EXPECT_EQ(names_in("shared"), (std::set<std::string>{"cards.vcf", "victim"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, VcardPlantedLinks,
                         ::testing::Values(PlantedAtExport{"ToAnotherFile", "file"},
                                           PlantedAtExport{"Dangling", "dangling"},
                                           PlantedAtExport{"ToADirectory", "directory"}),
                         NameFromLabel());

// A new export is the owner's alone whatever the umask; one that replaces another keeps its mode.
TEST_F(VcardFaults, ANewExportIsOwnerOnlyAndAReplacedOneKeepsItsMode) {
  add({{.last = "Piper", .first = "Pat"}});
  ASSERT_EQ(vcard_after("umask 022", {"export", "new.vcf"}).exit_code, 0);
  struct stat st {};
  ASSERT_EQ(::stat(h.path("new.vcf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::chmod(h.path("new.vcf").c_str(), 0640), 0);
  ASSERT_EQ(vcard_after("umask 022", {"export", "new.vcf"}).exit_code, 0);
  ASSERT_EQ(::stat(h.path("new.vcf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// The write fails part way (a file-size limit, a full drive): a message with the reason and
// status 1; the older export stays as it was and no temporary file is left.
TEST_F(VcardFaults, AnExportThatCannotBeWrittenWholeLeavesTheOlderOneAndNoTemporaryFile) {
  add_many(200);
  // The UIDs are given (and kept beside the address file) by an earlier export, so that only
  // the cards are written under the limit.
  ASSERT_EQ(vcard({"export", "earlier.vcf"}).exit_code, 0);
  fs::create_directory(h.path("out"));
  write_file(h.path("out/cards.vcf"), "the older export");
  const VcardRun limited = vcard_after("ulimit -f 4", {"export", "out/cards.vcf"});
  EXPECT_EQ(limited.exit_code, 1);
  EXPECT_EQ(limited.err, "plova-vcard: the cards cannot be written: File too large\n");
  EXPECT_EQ(read_file(h.path("out/cards.vcf")), "the older export");
  EXPECT_EQ(names_in("out"), std::set<std::string>{"cards.vcf"});

  SmallDrive drive(h.path("full"), 64 * 1024);
  ASSERT_EQ(drive.unavailable(), "");
  write_file(h.path("full/cards.vcf"), "the older export");
  drive.fill();
  const VcardRun full = vcard({"export", "full/cards.vcf"});
  EXPECT_EQ(full.exit_code, 1);
  EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
  EXPECT_EQ(read_file(h.path("full/cards.vcf")), "the older export");
  EXPECT_EQ(names_in("full"), (std::set<std::string>{"FILLER", "cards.vcf"}));
}

// Standard output, or /dev/stdout named as the file, is a pipe whose reader has gone.
TEST_F(VcardFaults, AnExportIntoAClosedPipeEndsWithAMessage) {
  add_many(200);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"export"}, std::vector<std::string>{"export", "/dev/stdout"}}) {
    SCOPED_TRACE(args.size() == 1 ? "standard output" : "/dev/stdout");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    const pid_t child = spawn(args, fds[1]);
    ::close(fds[1]);
    EXPECT_EQ(exit_status(child), 1);
    const std::string err = read_file(h.path("stderr.txt"));
    EXPECT_NE(err.find("Broken pipe"), std::string::npos) << err;
    EXPECT_EQ(err.find("\n"), err.size() - 1) << "one message: " << err;
  }
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// An export killed while it writes leaves its temporary file; the next export to that name
// clears it away.
TEST_F(VcardFaults, WhatAKilledExportLeftGoesWithTheNextExport) {
  add_many(20000);
  fs::create_directory(h.path("out"));
  const auto leftover = [&] {
    for (const std::string& name : names_in("out")) {
      if (rt::is_temporary_of(name, ".cards.vcf.")) return true;
    }
    return false;
  };
  bool killed_while_writing = false;
  for (int attempt = 0; attempt < 5 && !killed_while_writing; ++attempt) {
    const pid_t child = spawn({"export", "out/cards.vcf"});
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!leftover() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(child, SIGKILL);
    exit_status(child);
    killed_while_writing = leftover();
  }
  ASSERT_TRUE(killed_while_writing) << "no export was killed while it wrote";

  const VcardRun next = vcard({"export", "out/cards.vcf"});
  ASSERT_EQ(next.exit_code, 0) << next.err;
  EXPECT_EQ(names_in("out"), std::set<std::string>{"cards.vcf"});
  const std::string cards = read_file(h.path("out/cards.vcf"));
  EXPECT_NE(cards.find("N:Name20000;"), std::string::npos) << "the whole export";
}

// No settings file is as large as this one (3 GiB, sparse): it is refused at once with a
// message, never read into memory.
TEST_F(VcardFaults, ASettingsFileLargerThanAnyIsRefusedWithAMessage) {
  ASSERT_EQ(::truncate(h.path("PLOVAFIL.MEM").c_str(), off_t{3} << 30), 0);
  const auto started = std::chrono::steady_clock::now();
  const VcardRun run = vcard({"export"});
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "plova-vcard: PLOVAFIL.MEM: is larger than a settings file can be (128 KiB); it is not "
            "read\n");
}

// Another program holds the address file (here this test, as a second plova-vcard would): the
// refusal does not claim to know which program it is.
TEST_F(VcardFaults, AnAddressFileAnotherProgramHoldsIsRefusedWithoutNamingIt) {
  write_file(h.path("cards.vcf"), kOneCard);
  auto held = rt::open_locked(dbf(), "open table");
  ASSERT_TRUE(held) << held.message();
  const VcardRun run = vcard({"import", "cards.vcf"});
  ::close(held->fd);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "plova-vcard: the address file C:\\DATA\\PLOVAFIL.DBF is in use by another program: "
            "import again once it is done (plova lets go of the file in its main menu)\n");
  EXPECT_EQ(records(), std::vector<std::string>{});
}

}  // namespace
}  // namespace plova::testing
