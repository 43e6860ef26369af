// The files the utilities write at a fixed name in a directory the user types (the backup
// PLOVAFIL.HLD, the export PLOVAFIL.TXT): a link planted at the name is replaced by the new file,
// never followed to what it names; a new file is the owner's alone whatever the umask, and one
// that replaces another keeps its mode. The files the program keeps are owner-only too.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "fileutil/backup_reload.h"
#include "fileutil/export_import.h"
#include "fileutil/fileutil_fixture.h"
#include "support/case_names.h"

namespace plova::testing {
namespace {

namespace fs = std::filesystem;

struct Output {
  const char* name;
  void (*procedure)(App&);
  const char* file;  // the name written in the directory typed
};

const Output kBackup{"Backup", ADBKUP, "PLOVAFIL.HLD"};
const Output kExport{"Export", ADEXPTXT, "PLOVAFIL.TXT"};

class OutputFiles : public FileUtilTest {
 protected:
  OutputFiles() { fs::create_directory(h.path("SHARED")); }

  // Runs the utility into C:\SHARED\ through its header, path and confirmation.
  void write_into_shared(const Output& output) {
    answer({[&] { type("Y"); }, [&] { type_path("C:\\SHARED\\"); }, [&] { type("Y"); },
            [&] { type(" "); }});
    output.procedure(h.app);
    EXPECT_TRUE(all_steps_taken());
  }

  // What the utility left at its name: the seven live entries, as a table or as export lines.
  void expect_written(const Output& output) {
    const std::string path = h.path(std::string("SHARED/") + output.file);
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << output.file;
    if (output.procedure == ADBKUP) {
      EXPECT_EQ(stored(path).size(), 7u);
    } else {
      EXPECT_EQ(read_file(path).size(), 7u * 191 + 1);
    }
  }

  static mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
  }
};

// Each output, and each kind of link at its name: to another program's file of another name,
// dangling, to a directory.
struct PlantedLink {
  std::string name;
  Output output;
  std::string points_to;  // "file", "dangling" or "directory"
  friend void PrintTo(const PlantedLink& c, std::ostream* os) { *os << c.name; }
};

class PlantedLinks : public OutputFiles, public ::testing::WithParamInterface<PlantedLink> {};

TEST_P(PlantedLinks, AreReplacedAndWhatTheyNameStaysAsItWas) {
  const PlantedLink& c = GetParam();
  make_address_file(ten_entries_three_deleted());
  fs::create_directories(h.path("SHARED/victim"));
  const std::string victim =
      h.path(c.points_to == "directory" ? "SHARED/victim" : "SHARED/victim/precious.txt");
  if (c.points_to == "file") write_file(victim, "another program's file");
  fs::create_symlink(victim, h.path(std::string("SHARED/") + c.output.file));

  write_into_shared(c.output);
  expect_written(c.output);
  if (c.points_to == "file") {
    EXPECT_EQ(read_file(victim), "another program's file");
  } else if (c.points_to == "dangling") {
    EXPECT_FALSE(fs::exists(victim));
  } else {
    EXPECT_TRUE(fs::is_empty(victim));
  }
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(h.path("SHARED"))) {
    names.insert(entry.path().filename());
  }
  EXPECT_EQ(names, (std::set<std::string>{c.output.file, "victim"})) << "no temporary file left";
}

std::vector<PlantedLink> planted_links() {
  std::vector<PlantedLink> cases;
  for (const Output& output : {kBackup, kExport}) {
    for (const char* kind : {"file", "dangling", "directory"}) {
      cases.push_back({std::string(output.name) + " link to " + kind, output, kind});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedLinks, ::testing::ValuesIn(planted_links()),
                         NameFromLabel());

// Under the usual umask 022 every file that holds entries is made for its owner alone; a backup
// or an export that replaces another keeps the mode the owner gave the older one.
TEST_F(OutputFiles, FilesOfEntriesAreOwnerOnlyAndAReplacedOneKeepsItsMode) {
  const mode_t saved = ::umask(022);
  make_address_file(ten_entries_three_deleted());
  write_into_shared(kBackup);
  write_into_shared(kExport);
  EXPECT_EQ(mode_of(dbf()), 0600u);
  EXPECT_EQ(mode_of(ntx()), 0600u);
  EXPECT_EQ(mode_of(h.path("SHARED/PLOVAFIL.HLD")), 0600u);
  EXPECT_EQ(mode_of(h.path("SHARED/PLOVAFIL.TXT")), 0600u);

  ASSERT_EQ(::chmod(h.path("SHARED/PLOVAFIL.HLD").c_str(), 0640), 0);
  ASSERT_EQ(::chmod(h.path("SHARED/PLOVAFIL.TXT").c_str(), 0604), 0);
  write_into_shared(kBackup);
  write_into_shared(kExport);
  ::umask(saved);
  EXPECT_EQ(mode_of(h.path("SHARED/PLOVAFIL.HLD")), 0640u);
  EXPECT_EQ(mode_of(h.path("SHARED/PLOVAFIL.TXT")), 0604u);
}

}  // namespace
}  // namespace plova::testing
