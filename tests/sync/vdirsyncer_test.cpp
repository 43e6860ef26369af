// A second client on the same address book, as a phone would be: vdirsyncer syncs a directory of
// one card per file with the collection, and the test edits, adds and deletes those files as a
// phone's user would, while the address file changes too. After every round the address file
// (read by dbfread), the server and the directory hold the same entries.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/command.h"
#include "sync/sync_fixture.h"

namespace plova::testing {
namespace {

class VdirsyncerPeer : public SyncTest {
 protected:
  VdirsyncerPeer() {
    std::filesystem::create_directories(h.path("vdir/book"));
    write_file(h.path("vdirsyncer.conf"),
               "[general]\nstatus_path = \"" + h.path("vdirsyncer-status") +
                   "/\"\n\n[pair phone]\na = \"phone_local\"\nb = \"phone_remote\"\n"
                   "collections = null\nconflict_resolution = \"a wins\"\n\n"
                   "[storage phone_local]\ntype = \"filesystem\"\npath = \"" +
                   h.path("vdir/book") +
                   "/\"\nfileext = \".vcf\"\n\n[storage phone_remote]\ntype = \"carddav\"\n"
                   "url = \"" +
                   book.url + "\"\nusername = \"" + server.options().user + "\"\npassword = \"" +
                   server.options().password + "\"\n");
  }

  void phone_sync() {
    const std::string vdirsyncer =
        "/usr/bin/vdirsyncer -c " + shell_quote(h.path("vdirsyncer.conf"));
    const CommandResult found = run_command("yes | " + vdirsyncer + " discover 2>&1");
    ASSERT_EQ(found.exit_code, 0) << found.output;
    const CommandResult result = run_command(vdirsyncer + " sync 2>&1");
    ASSERT_EQ(result.exit_code, 0) << result.output;
  }

  std::string vdir() const { return h.path("vdir/book"); }

  // The directory's cards as records, in the form of entries().
  std::vector<std::string> phone_entries() const {
    std::vector<std::string> texts;
    for (const auto& file : std::filesystem::directory_iterator(vdir())) {
      texts.push_back(read_file(file.path()));
    }
    return entries_of_cards(texts);
  }

  // The file of the card whose text holds `text`.
  std::filesystem::path phone_file(const std::string& text) {
    for (const auto& file : std::filesystem::directory_iterator(vdir())) {
      if (read_file(file.path()).find(text) != std::string::npos) return file.path();
    }
    ADD_FAILURE() << "no card holds " << text;
    return {};
  }
  void phone_edit(const std::string& text, const std::string& from, const std::string& to) {
    const std::filesystem::path file = phone_file(text);
    std::string card = read_file(file);
    const std::size_t at = card.find(from);
    ASSERT_NE(at, std::string::npos) << card;
    card.replace(at, from.size(), to);
    write_file(file, card);
  }

  void expect_all_alike() {
    const std::vector<std::string> here = entries();
    EXPECT_EQ(server_entries(), here);
    EXPECT_EQ(phone_entries(), here);
  }
};

std::string person(int i) {
  return "Person" + std::to_string(i) + "|Pat|" + std::string(1, static_cast<char>('A' + i % 26)) +
         "||" + std::to_string(i) + " Main Street||Salem|OR|97301||503|555" +
         std::to_string(1000 + i % 9000) + "|||note " + std::to_string(i) + "|" +
         (i % 3 == 0   ? "F"
          : i % 3 == 1 ? "W"
                       : "");
}

TEST_F(VdirsyncerPeer, AThousandEntriesThenRoundsOfChangesOnBothSides) {
  std::vector<std::string> people;
  for (int i = 0; i < 1000; ++i) people.push_back(person(i));
  add(people);
  const SyncSummary first = sync();
  EXPECT_EQ(first.there.added, 1000u) << sync_summary_text(first);
  // The empty book took the thousand cards in one PUT, and kept its name.
  EXPECT_EQ(occurrences(server.log(), "PUT request for"), 1u);
  EXPECT_NE(book_properties().find("\"D:displayname\": \"Book\""), std::string::npos)
      << book_properties();
  phone_sync();
  expect_all_alike();

  // Round 1: the phone adds, changes and deletes; plova changes, adds and deletes; one entry is
  // changed on both sides in different fields, one in the same field.
  write_file(std::filesystem::path(vdir()) / "phone-new.vcf",
             "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:phone-new\r\nN:Quist;Ida;;;\r\nFN:Ida Quist\r\n"
             "TEL;TYPE=home:(503) 555-0142\r\nEMAIL:ida@example.org\r\nEND:VCARD\r\n");
  phone_edit("Person7;", "note 7", "note from the phone");
  std::filesystem::remove(phone_file("Person8;"));
  phone_edit("Person9;", "note 9", "phone note 9");
  phone_edit("Person10;", "note 10", "phone note 10");
  edit("Person9", "Person9|Pat|J||9 Harbour Road||Salem|OR|97301||503|5551009|||note 9|");
  edit("Person10", "Person10|Pat|K||10 Main Street||Salem|OR|97301||503|5551010|||plova note 10|W");
  edit("Person11", "Person11|Pat|L||11 Main Street||Portland|OR|97201||503|5551011|||note 11|");
  add({"Vance|Otto|||||Bend|OR||||||||F"});
  remove("Person12");
  phone_sync();
  const SyncSummary round = sync();
  EXPECT_EQ(round.here.added, 1u) << sync_summary_text(round);
  EXPECT_EQ(round.here.deleted, 1u);
  EXPECT_EQ(round.there.added, 1u);
  EXPECT_EQ(round.there.deleted, 1u);
  ASSERT_EQ(round.conflicts.size(), 1u) << sync_summary_text(round);
  EXPECT_NE(round.conflicts[0].find("Person10"), std::string::npos);
  phone_sync();
  expect_all_alike();
  const std::vector<std::string> here = entries();
  auto holds = [&](const std::string& line) {
    return std::find(here.begin(), here.end(), line) != here.end();
  };
  EXPECT_TRUE(
      holds("Person7|Pat|H||7 Main Street||Salem|OR|97301||503|5551007|||note from the phone|W"));
  EXPECT_TRUE(holds("Person9|Pat|J||9 Harbour Road||Salem|OR|97301||503|5551009|||phone note 9|"));
  EXPECT_TRUE(
      holds("Person10|Pat|K||10 Main Street||Salem|OR|97301||503|5551010|||plova note 10|W"));
  EXPECT_TRUE(holds("Quist|Ida||||||||||5550142|||||") ||
              holds("Quist|Ida|||||||||503|5550142||||"))
      << ::testing::PrintToString(here);
  EXPECT_EQ(here.size(), 1000u);
  // The email the phone gave its new card is still there after the rounds.
  EXPECT_NE(read_file(phone_file("Quist")).find("ida@example.org"), std::string::npos);

  // Round 2: nothing changed anywhere; nothing moves.
  phone_sync();
  const SyncSummary quiet = sync();
  EXPECT_EQ(changes(quiet), 0u) << sync_summary_text(quiet);
}

}  // namespace
}  // namespace plova::testing
