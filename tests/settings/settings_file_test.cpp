#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "security/password_hash.h"
#include "storage/mem_file.h"
#include "support/app_harness.h"

namespace plova {
namespace {

using testing::AppHarness;

// The pointer to member lets one table both set a setting and check it, while name is the variable
// name that failure messages show.
struct TextCase {
  const char* name;
  std::string SharedState::*member;
  std::string value;  // differs from the start value
};

// Every text setting with a value unlike its start value; control bytes and texts longer or
// shorter than their form fields included, since texts keep their current length.
std::vector<TextCase> text_cases() {
  // One hash for the whole run: each hashing takes a new salt.
  static const std::string hash = rt::hash_password("Secret1").value_or("$argon2id$fallback");
  // The table is built anew on every call, so the values must be the same each time; callers fill
  // from one call and compare with another. The byte strings are given explicit lengths, and
  // trailing blanks, as in "12  ", have to survive unchanged.
  return {
      {"PER_LSTNAM", &SharedState::PER_LSTNAM, "Smith"},
      {"PER_FSTNAM", &SharedState::PER_FSTNAM, "Ann"},
      {"PER_INIT", &SharedState::PER_INIT, "Q"},
      {"PER_ADDR1", &SharedState::PER_ADDR1, "12 Main Street"},
      {"PER_ADDR2", &SharedState::PER_ADDR2, "Apt. 4"},
      {"PER_CITY", &SharedState::PER_CITY, "Springfield"},
      {"PER_STATE", &SharedState::PER_STATE, "IL"},
      {"PER_ZIP", &SharedState::PER_ZIP, "62701"},
      {"PER_ZIP2", &SharedState::PER_ZIP2, "12  "},
      {"PER_ACDE", &SharedState::PER_ACDE, "217"},
      {"PER_PHONE", &SharedState::PER_PHONE, "5551234"},
      {"PER_WACDE", &SharedState::PER_WACDE, "312"},
      {"PER_WPHONE", &SharedState::PER_WPHONE, "5559876"},
      {"PER_PATH", &SharedState::PER_PATH, "C:\\DATA\\"},
      {"PER_COLOR", &SharedState::PER_COLOR, "Y"},
      {"PER_DIAL_T", &SharedState::PER_DIAL_T, "P"},
      {"PER_SIX", &SharedState::PER_SIX, "27/50"},
      {"PER_EIGHT", &SharedState::PER_EIGHT, "27/48"},
      {"PER_BKSP", &SharedState::PER_BKSP, "27/51/20"},
      {"PER_REG", &SharedState::PER_REG, "18/27/80"},
      {"PER_CON", &SharedState::PER_CON, "27/15"},
      {"PER_SIXZ", &SharedState::PER_SIXZ, std::string("\x1B\x32\x01", 3)},
      {"PER_EIGHTZ", &SharedState::PER_EIGHTZ, std::string("\x1B\xFF", 2)},
      {"PER_BKSPZ", &SharedState::PER_BKSPZ, std::string("\x1B\x33\x14", 3)},
      {"PER_REGZ", &SharedState::PER_REGZ, std::string("\x12", 1)},
      {"PER_CONZ", &SharedState::PER_CONZ, ""},
      {"PER_NORMAL", &SharedState::PER_NORMAL, "GR+/B,N/W,,,N/W"},
      {"PER_BANNER", &SharedState::PER_BANNER, "GR+/R,N/W,,,N/W"},
      {"PER_BLINKR", &SharedState::PER_BLINKR, "GR+/R*"},
      {"PER_BMENU", &SharedState::PER_BMENU, "N/W,W+/N"},
      {"PER_SHOW", &SharedState::PER_SHOW, "N/G,"},
      {"PER_AMENU", &SharedState::PER_AMENU, "GR+/B,N/W,,,N/G"},
      {"PER_PASSWD", &SharedState::PER_PASSWD, hash},
      {"PER_BOOK1", &SharedState::PER_BOOK1, "Home" + std::string(26, ' ')},
      {"PER_BOOK2", &SharedState::PER_BOOK2, "Work" + std::string(26, ' ')},
      {"PER_BOOK3", &SharedState::PER_BOOK3, std::string(30, ' ')},
      {"PER_BOOK4", &SharedState::PER_BOOK4, "Club" + std::string(26, ' ')},
      {"PER_BOOK5", &SharedState::PER_BOOK5, "Family" + std::string(24, ' ')},
  };
}

// The port and the speed are set by hand because the table holds texts only. A new text setting
// belongs in text_cases(), a new numeric one here and in the checks.
void set_every_setting(SharedState& vars) {
  for (const TextCase& c : text_cases()) vars.*c.member = c.value;
  vars.PER_COMPOR = 3;
  vars.PER_BAUD = 2400;
}

TEST(SettingsFile, EverySettingSurvivesASaveAndARestore) {
  AppHarness h;
  set_every_setting(h.app.vars);
  ASSERT_EQ(save_settings(h.app), "");

  // Puts every variable back to its start value. Without this the comparisons would pass even if
  // the restore did nothing.
  h.app.vars = SharedState{};
  EXPECT_EQ(restore_settings(h.app), "");
  for (const TextCase& c : text_cases()) {
    EXPECT_EQ(h.app.vars.*c.member, c.value) << c.name;
  }
  EXPECT_EQ(h.app.vars.PER_COMPOR, 3);
  EXPECT_EQ(h.app.vars.PER_BAUD, 2400);
  EXPECT_TRUE(rt::verify_password("Secret1", h.app.vars.PER_PASSWD));
}

TEST(SettingsFile, HoldsThePerVariablesByNameAndTypeOnly) {
  AppHarness h;
  set_every_setting(h.app.vars);
  ASSERT_EQ(save_settings(h.app), "");
  ASSERT_EQ(settings_file_path(h.app), h.path("PLOVAFIL.MEM"));

  // Reads the raw entries instead of calling restore_settings, which ignores unknown names and
  // would therefore hide a surplus variable in the file.
  rt::MemContents contents = rt::load_mem(h.path("PLOVAFIL.MEM"));
  ASSERT_TRUE(contents.ok()) << contents.error;
  // The 2 stands for PER_COMPOR and PER_BAUD, the numeric settings that the text table leaves out.
  EXPECT_EQ(contents.vars.size(), text_cases().size() + 2);
  for (const rt::MemVar& var : contents.vars) {
    EXPECT_TRUE(var.name.starts_with("PER_")) << var.name;
    const bool number = var.name == "PER_COMPOR" || var.name == "PER_BAUD";
    EXPECT_EQ(std::holds_alternative<double>(var.value), number) << var.name;
    if (var.name == "PER_BOOK3") {
      EXPECT_EQ(std::get<std::string>(var.value), std::string(30, ' '));
    }
  }
}

TEST(SettingsFile, IsWrittenForTheOwnerOnly) {
  AppHarness h;
  ASSERT_EQ(save_settings(h.app), "");
  struct stat st {};
  ASSERT_EQ(stat(h.path("PLOVAFIL.MEM").c_str(), &st), 0);
  // st_mode also holds the file type, so the mask 0777 keeps just the permission bits. 0600 means
  // read and write for the owner and nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(settings_file_exists(h.app));
  // Only the settings file itself is left: the atomic write's temporary file is gone.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(h.dir.path())) {
    if (entry.is_regular_file()) ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST(SettingsFile, MissingFileIsNotThereAndRestoreSaysSo) {
  AppHarness h;
  EXPECT_FALSE(settings_file_exists(h.app));
  const std::string error = restore_settings(h.app);
  EXPECT_NE(error.find("PLOVAFIL.MEM"), std::string::npos) << error;
  // A failed restore must leave the start value of 300 in place.
  EXPECT_EQ(h.app.vars.PER_BAUD, 300);
}

TEST(SettingsFile, UnknownNamesAndWrongTypesAreIgnored) {
  AppHarness h;
  // Mixes an unknown name, three settings of the wrong type and NUM_RECS, a real variable that is
  // no setting. The valid city and port come after bad entries, so they show that the restore
  // skips an entry and carries on.
  const std::vector<rt::MemVar> vars = {
      {"PER_OTHER", std::string("x")},
      {"PER_BAUD", std::string("1200")},
      {"PER_PATH", 5.0},
      {"PER_COLOR", true},
      {"PER_CITY", std::string("Town")},
      {"NUM_RECS", 7.0},
      {"PER_COMPOR", 2.0},
  };
  ASSERT_TRUE(rt::save_mem(h.path("PLOVAFIL.MEM"), vars).ok());

  // Skipped entries are no error: the result stays empty although five of the seven were ignored.
  EXPECT_EQ(restore_settings(h.app), "");
  EXPECT_EQ(h.app.vars.PER_CITY, "Town");
  EXPECT_EQ(h.app.vars.PER_COMPOR, 2);
  EXPECT_EQ(h.app.vars.PER_BAUD, 300);
  EXPECT_EQ(h.app.vars.PER_PATH, "");
  EXPECT_EQ(h.app.vars.PER_COLOR, "N");
  EXPECT_EQ(h.app.vars.NUM_RECS, 0);
}

TEST(SettingsFile, TruncatedFileKeepsTheSettingsReadWholeAndReports) {
  AppHarness h;
  const std::vector<rt::MemVar> vars = {
      {"PER_LSTNAM", std::string("Smith")},
      {"PER_BAUD", 1200.0},
      {"PER_CITY", std::string("Springfield")},
  };
  rt::MemEncoding encoded = rt::encode_mem(vars);
  ASSERT_TRUE(encoded.ok());
  // Entries: 32 + 6, 32 + 8, then the city's header and part of its value.
  const std::size_t cut = 38 + 40 + 32 + 4;
  // The cut falls at 38 + 40 + 32 + 4 = 114 bytes, so just four bytes of "Springfield" are in the
  // file. The two entries before it are complete.
  h.dir.write("PLOVAFIL.MEM", encoded.bytes.substr(0, cut));

  const std::string error = restore_settings(h.app);
  EXPECT_EQ(h.app.vars.PER_LSTNAM, "Smith");
  EXPECT_EQ(h.app.vars.PER_BAUD, 1200);
  // The incomplete value is dropped, not stored as "Spri".
  EXPECT_EQ(h.app.vars.PER_CITY, "");
  EXPECT_TRUE(error.starts_with("PLOVAFIL.MEM")) << error;
  EXPECT_NE(error.find("PER_CITY"), std::string::npos) << error;
  // The message gives the bare file name and must not show the host directory.
  EXPECT_EQ(error.find(h.dir.str()), std::string::npos) << error;
}

TEST(SettingsFile, DamagedEntryAfterGoodOnesStopsThereAndReports) {
  AppHarness h;
  rt::MemEncoding encoded =
      rt::encode_mem({{"PER_STATE", std::string("IL")}, {"PER_ZIP", std::string("62701")}});
  ASSERT_TRUE(encoded.ok());
  std::string bytes = encoded.bytes;
  // The first entry takes 32 bytes of header and 3 for "IL" with its terminator, so the second
  // starts at 35 and the changed byte is at 46. Longer text in the first entry would shift this
  // offset.
  bytes[35 + 11] = 'Q';  // the second entry's type byte
  h.dir.write("PLOVAFIL.MEM", bytes);

  const std::string error = restore_settings(h.app);
  EXPECT_EQ(h.app.vars.PER_STATE, "IL");
  // The bytes of the postcode are intact, but an entry with an unknown type must not be stored.
  EXPECT_EQ(h.app.vars.PER_ZIP, "");
  EXPECT_FALSE(error.empty());
}

// A file that names a setting more than once (written by hand or by another program): the last
// value of the right type is in force, and a save keeps it, as the merge with the file reads it.
TEST(SettingsFile, ASettingNamedTwiceTakesItsLastValueOfTheRightType) {
  AppHarness h;
  const std::vector<rt::MemVar> vars = {
      {"PER_BAUD", 1200.0}, {"PER_CITY", std::string("Salem")},
      {"PER_BAUD", 2400.0}, {"PER_CITY", std::string("Springfield")},
      {"PER_CITY", 5.0},
  };
  ASSERT_TRUE(rt::save_mem(h.path("PLOVAFIL.MEM"), vars).ok());
  ASSERT_EQ(restore_settings(h.app), "");
  EXPECT_EQ(h.app.vars.PER_BAUD, 2400);
  EXPECT_EQ(h.app.vars.PER_CITY, "Springfield");

  ASSERT_EQ(save_settings(h.app), "");
  EXPECT_EQ(h.app.vars.PER_BAUD, 2400);
  App next_start(h.rt);
  ASSERT_EQ(restore_settings(next_start), "");
  EXPECT_EQ(next_start.vars.PER_BAUD, 2400);
  EXPECT_EQ(next_start.vars.PER_CITY, "Springfield");
}

// Two copies of the program read the same settings; each changes a setting of its own and saves.
// The file keeps both changes, and a copy that saves takes on what the other saved before it.
// Where both changed the same setting, the one saved last stands.
TEST(SettingsFile, TwoCopiesSavingKeepEachOthersChanges) {
  AppHarness h;
  h.app.vars.PER_BOOK1 = "Friends";
  h.app.vars.PER_LSTNAM = "Doe";
  ASSERT_EQ(save_settings(h.app), "");
  App first(h.rt);
  App second(h.rt);
  ASSERT_EQ(restore_settings(first), "");
  ASSERT_EQ(restore_settings(second), "");

  first.vars.PER_BOOK1 = "Family";
  first.vars.PER_CITY = "Springfield";
  ASSERT_EQ(save_settings(first), "");
  second.vars.PER_LSTNAM = "Smith";
  second.vars.PER_CITY = "Shelbyville";
  ASSERT_EQ(save_settings(second), "");
  EXPECT_EQ(second.vars.PER_BOOK1, "Family");

  App next_start(h.rt);
  ASSERT_EQ(restore_settings(next_start), "");
  EXPECT_EQ(next_start.vars.PER_BOOK1, "Family");
  EXPECT_EQ(next_start.vars.PER_LSTNAM, "Smith");
  EXPECT_EQ(next_start.vars.PER_CITY, "Shelbyville");

  // The first copy saves again without changing the last name: the second copy's stays.
  first.vars.PER_BOOK2 = "Work";
  ASSERT_EQ(save_settings(first), "");
  ASSERT_EQ(restore_settings(next_start), "");
  EXPECT_EQ(next_start.vars.PER_LSTNAM, "Smith");
  EXPECT_EQ(next_start.vars.PER_BOOK2, "Work");
}

// A settings file larger than any can be (3 GiB, sparse) is refused with a message before any of
// it is read; every setting keeps its start value.
TEST(SettingsFile, AFileLargerThanAnySettingsFileIsRefusedUnread) {
  AppHarness h;
  h.app.vars.PER_LSTNAM = "Smith";
  ASSERT_EQ(save_settings(h.app), "");
  ASSERT_EQ(::truncate(h.path("PLOVAFIL.MEM").c_str(), off_t{3} << 30), 0);
  App fresh(h.rt);
  EXPECT_EQ(restore_settings(fresh),
            "PLOVAFIL.MEM: is larger than a settings file can be (128 KiB); it is not read");
  EXPECT_EQ(fresh.vars.PER_LSTNAM, "");
}

}  // namespace
}  // namespace plova
