// Every card plova-vcard exports has a UID that stays the same for the same entry, in 4.0 and
// 3.0 alike, through what plova does to the address file (an edit, reindex, optimize with
// deleted entries before, backup and reload, a reload into a data directory that lost all but
// the settings) and through an import of the cards; an entry another program added gets one at
// its first export. With --split each card is a file named by its UID, rewritten only when its
// card changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "app/uid_store.h"
#include "fileutil/backup_reload.h"
#include "fileutil/optimize.h"
#include "records/entry_form.h"
#include "runtime/runtime.h"
#include "screen/keys.h"
#include "tools/vcard_fixture.h"

namespace plova::testing {
namespace {

class VcardUidsTest : public VcardCompanionTest {
 protected:
  VcardUidsTest() {
    h.app.vars.BOOKER = " ";
    std::filesystem::create_directory(h.path("BACKUP"));
  }

  Cards exported(const std::string& version = "4.0") {
    const VcardRun run = vcard({"export", "--version", version});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return cards_of(run.out);
  }

  // Types the batches of keys in turn, one at each key wait.
  void answer(std::vector<std::string> batches) {
    batches_ = std::move(batches);
    next_ = 0;
    h.terminal.on_wait([this](HeadlessTerminal& t) {
      if (next_ < batches_.size()) t.type(batches_[next_++]);
    });
  }
  void expect_all_answered() { EXPECT_EQ(next_, batches_.size()); }

  // Changes the first address line of the entry with this last name through the entry form.
  void change_address(const std::string& last, const std::string& address) {
    ASSERT_EQ(open_address_file(h.app, true), "");
    rt::Table& table = *h.rt.table;
    for (rt::Status s = table.go_top(); s && !table.eof(); s = table.skip(1)) {
      if (table.field("LASTNAME").starts_with(last + " ")) break;
    }
    ASSERT_FALSE(table.eof());
    answer({std::string("\r\r\r\r\r") + static_cast<char>(rt::key::kCtrlY) + address +
                static_cast<char>(rt::key::kPgDn),
            "Y"});
    CHG_REC(h.app);
    expect_all_answered();
    h.rt.close_all();
  }
  void reindex() {
    answer({"Y", " "});
    ADREINX(h.app);
    expect_all_answered();
  }
  void optimize() {
    answer({"Y", "P", " "});
    ADOPTMZ(h.app);
    expect_all_answered();
  }
  void back_up() {
    answer({"Y", "C:\\BACKUP\\\r", "Y", " "});
    ADBKUP(h.app);
    expect_all_answered();
  }
  void reload() {
    answer({"Y", "C:\\BACKUP\\\r", "Y", " "});
    ADLOAD(h.app);
    expect_all_answered();
  }

  // Marks the entries with these last names deleted.
  void mark_deleted(const std::vector<std::string>& names) {
    auto table = rt::Table::open(dbf(), ntx(), kAddressKey);
    ASSERT_TRUE(table);
    for (rt::Status s = table->go_top(); s && !table->eof(); s = table->skip(1)) {
      for (const std::string& name : names) {
        if (table->field("LASTNAME").starts_with(name + " ")) {
          ASSERT_TRUE(table->mark_deleted());
        }
      }
    }
    ASSERT_TRUE(table->close());
  }

 private:
  std::vector<std::string> batches_;
  std::size_t next_ = 0;
};

TEST_F(VcardUidsTest, EveryEntryKeepsItsUidThroughWhatPlovaDoesToTheAddressFile) {
  // Two entries before the others in record order are deleted, so that optimize renumbers.
  add({{.last = "Gone", .first = "Gus"},
       {.last = "Lost", .first = "Lou"},
       kEveryField,
       {.last = "Zoë", .first = "Åsa", .note = "a; b, c", .book = "H"},
       {.last = "Acme Widgets", .wacde = "800", .wphone = "5550199", .book = "C"},
       {.last = "Baker", .first = "Bo"}});
  const Cards first = exported("4.0");
  ASSERT_EQ(first.uid.size(), 6u);
  for (const auto& [name, uid] : first.uid) {
    EXPECT_TRUE(std::regex_match(
        uid, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << name << ": " << uid;
  }
  EXPECT_EQ(exported("4.0").text, first.text) << "a second export is the same, byte for byte";
  EXPECT_EQ(exported("3.0").uid, first.uid);

  h.clock.set(2026, 3, 4, 5, 6, 7);
  change_address("Baker", "9 New Road");
  Cards edited = exported("4.0");
  EXPECT_EQ(edited.uid, first.uid);
  for (const auto& [name, text] : first.text) {
    if (name == "Bo Baker") {
      EXPECT_NE(edited.text[name], text);
      EXPECT_NE(edited.text[name].find("9 New Road"), std::string::npos);
      EXPECT_EQ(edited.rev[name], utc_stamp(h.clock)) << "REV: the time of the change";
    } else {
      EXPECT_EQ(edited.text[name], text) << name << ": only the edited entry's card changes";
    }
  }

  reindex();
  EXPECT_EQ(exported("4.0").text, edited.text);

  mark_deleted({"Gone", "Lost"});
  optimize();
  // Acme moved from the fifth record to the first: the entry form finds its row there.
  change_address("Acme Widgets", "1 Industry Rd");
  Cards optimized = exported("3.0");
  std::map<std::string, std::string> live = edited.uid;
  live.erase("Gus Gone");
  live.erase("Lou Lost");
  EXPECT_EQ(optimized.uid, live);
  EXPECT_EQ(optimized.rev["Bo Baker"], edited.rev["Bo Baker"]);

  back_up();
  EXPECT_TRUE(std::filesystem::exists(h.path("BACKUP/PLOVAFIL.HLU")));
  reload();
  EXPECT_EQ(exported("4.0").uid, live);
  const Cards before_loss = exported("4.0");

  // The data directory loses everything; plova makes an empty address file at its next start,
  // and the backup is reloaded into it.
  for (const auto& file : std::filesystem::directory_iterator(h.path("DATA"))) {
    std::filesystem::remove(file.path());
  }
  ASSERT_EQ(create_address_file(h.app), "");
  reload();
  EXPECT_EQ(exported("4.0").text, before_loss.text) << "UIDs and REVs as they were";

  // An entry another program added gets its UID at its first export, the same at the next.
  add({{.last = "Newcomer"}});
  const Cards with_newcomer = exported("4.0");
  ASSERT_EQ(with_newcomer.uid.count("Newcomer"), 1u);
  EXPECT_EQ(exported("3.0").uid, with_newcomer.uid);
}

TEST_F(VcardUidsTest, AnImportKeepsEachCardsUidAndRevAndTheNextExportGivesThemBack) {
  h.dir.write("in.vcf",
              "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:urn:uuid:f81d4fae-7dec-11d0-a765-00a0c91e6bf6\r\n"
              "N:Doe;Jane;;;\r\nFN:Jane Doe\r\nREV:2023-05-06T07:08:09Z\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:plain-text-uid\r\nFN:Acme\r\nORG:Acme\r\n"
              "KIND:org\r\nEND:VCARD\r\n");
  ASSERT_EQ(vcard({"import", "in.vcf"}).exit_code, 0);
  Cards out = exported("4.0");
  EXPECT_EQ(out.uid["Jane Doe"], "urn:uuid:f81d4fae-7dec-11d0-a765-00a0c91e6bf6");
  EXPECT_EQ(out.rev["Jane Doe"], "20230506T070809Z");
  EXPECT_EQ(out.uid["Acme"], "plain-text-uid");
  EXPECT_NE(out.text["Acme"].find("\r\nKIND:org\r\n"), std::string::npos) << out.text["Acme"];
  EXPECT_NE(out.text["Jane Doe"].find("\r\nUID:urn:uuid:f81d4fae"), std::string::npos)
      << "a URI as it stands";

  // The same card again under another name: its UID is Jane's, so the new entry gets its own.
  h.dir.write("again.vcf",
              "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:urn:uuid:f81d4fae-7dec-11d0-a765-00a0c91e6bf6\r\n"
              "N:Doe;Janet;;;\r\nFN:Janet Doe\r\nEND:VCARD\r\n");
  const VcardRun again = vcard({"import", "again.vcf"});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_NE(again.out.find("Given a UID of their own:\n  card 1 (Janet Doe):\n    its UID "
                           "urn:uuid:f81d4fae-7dec-11d0-a765-00a0c91e6bf6 is already another "
                           "entry's: the entry has a UID of its own\n"),
            std::string::npos)
      << again.out;
  Cards both = exported("3.0");
  EXPECT_EQ(both.uid["Jane Doe"], "urn:uuid:f81d4fae-7dec-11d0-a765-00a0c91e6bf6");
  EXPECT_EQ(both.uid["Janet Doe"].size(), 36u);

  // Exported and imported into an empty address file, the cards come back with their UIDs:
  // beside the store the old entries left, and in a data directory that has none.
  const VcardRun all = vcard({"export", "all.vcf"});
  ASSERT_EQ(all.exit_code, 0) << all.err;
  for (const bool keep_store : {true, false}) {
    SCOPED_TRACE(keep_store ? "beside the old store" : "without a store");
    start_afresh();
    if (!keep_store) std::filesystem::remove(h.path("DATA/PLOVAFIL.UID"));
    const VcardRun back = vcard({"import", "all.vcf"});
    ASSERT_EQ(back.exit_code, 0) << back.err;
    EXPECT_EQ(back.out.find("UID"), std::string::npos) << back.out;
    EXPECT_EQ(exported("3.0").uid, both.uid);
  }
}

// An address file written anew by another program with the same entries, in another order (a
// round trip through a spreadsheet, or plova-csv): its entries find their UIDs again by their
// contents, as long as PLOVAFIL.UID stays beside it.
TEST_F(VcardUidsTest, EntriesWrittenAnewInAnotherOrderKeepTheirUids) {
  add({kEveryField, {.last = "Baker", .first = "Bo"}, {.last = "Clark", .first = "Cy"}});
  const Cards before = exported("4.0");
  start_afresh();
  add({{.last = "Clark", .first = "Cy"}, {.last = "Baker", .first = "Bo"}, kEveryField});
  EXPECT_EQ(exported("4.0").text, before.text);
}

struct FileState {
  ino_t inode = 0;
  std::string bytes;
};

std::map<std::string, FileState> files_in(const std::string& dir) {
  std::map<std::string, FileState> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    struct stat st {};
    ::lstat(entry.path().c_str(), &st);
    files[entry.path().filename().string()] = {st.st_ino, read_file(entry.path().string())};
  }
  return files;
}

TEST_F(VcardUidsTest, SplitWritesAFilePerCardNamedByItsUidAndReplacesOnlyTheChangedOnes) {
  add({kEveryField, {.last = "Baker", .first = "Bo"}, {.last = "Clark", .first = "Cy"}});
  const VcardRun first = vcard({"export", "--split", "cards"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(first.out, "3 cards in cards: 3 written, 0 unchanged, 0 removed.\n");
  const Cards cards = exported("4.0");
  const auto files = files_in(h.path("cards"));
  ASSERT_EQ(files.size(), 3u);
  for (const auto& [name, uid] : cards.uid) {
    ASSERT_EQ(files.count(uid + ".vcf"), 1u) << name;
    EXPECT_EQ(files.at(uid + ".vcf").bytes, cards.text.at(name));
  }

  // Someone else's card in the directory, a card a killed run was writing, and a link planted
  // at Clark's file name.
  h.dir.write("cards/theirs.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Theirs\r\nEND:VCARD\r\n");
  h.dir.write("cards/.x.vcf.a1b2c3", "half a card");
  h.dir.write("outside.txt", "keep me");
  const std::string clark = h.path("cards/" + cards.uid.at("Cy Clark") + ".vcf");
  std::filesystem::remove(clark);
  std::filesystem::create_symlink(h.path("outside.txt"), clark);
  change_address("Baker", "9 New Road");
  mark_deleted({"Smith"});
  const VcardRun second = vcard({"export", "--split", "cards"});
  ASSERT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(second.out, "2 cards in cards: 2 written, 0 unchanged, 1 removed.\n");
  const auto after = files_in(h.path("cards"));
  EXPECT_EQ(after.count(cards.uid.at("Dr. John Q. Smith") + ".vcf"), 0u) << "a deleted entry";
  EXPECT_EQ(after.count("theirs.vcf"), 1u);
  EXPECT_EQ(after.count(".x.vcf.a1b2c3"), 0u);
  EXPECT_EQ(after.size(), 3u);
  EXPECT_NE(after.at(cards.uid.at("Bo Baker") + ".vcf").bytes.find("9 New Road"),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(clark)));
  EXPECT_EQ(read_file(h.path("outside.txt")), "keep me");

  const VcardRun third = vcard({"export", "--split", "cards"});
  EXPECT_EQ(third.out, "2 cards in cards: 0 written, 2 unchanged, 0 removed.\n");
  const auto last = files_in(h.path("cards"));
  for (const auto& [name, state] : after) {
    EXPECT_EQ(last.at(name).inode, state.inode) << name << " was not written again";
  }
}

}  // namespace
}  // namespace plova::testing
