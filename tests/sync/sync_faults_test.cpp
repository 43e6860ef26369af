// A sync run that a server's fault or a kill cuts short leaves both sides consistent, and the
// next run finishes the work: nothing lost, nothing twice. The faults come from a proxy in front
// of a real Radicale (answers of 500 or 412, a connection dropped or cut mid-answer, broken or
// huge XML, no ETags, another client's card slipped in) and from the server itself stopped; the
// kills from SIGKILL at moments drawn from a table of seeds. Both for a run with work on both
// sides and for the first upload into an empty book, which goes as one whole collection.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/case_names.h"
#include "sync/address_sync.h"
#include "sync/sync_fixture.h"

namespace plova::testing {
namespace {

std::string entry(int i) {
  return "Family" + std::to_string(i) + "|Given|||" + std::to_string(i) +
         " Main Street||Salem|OR|97301||503|555" + std::to_string(1000 + i) + "||||" +
         (i % 2 ? "F" : "W");
}

std::string server_card(int i, const std::string& note = "") {
  std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:phone-" + std::to_string(i) +
                     "\r\nN:Phone" + std::to_string(i) + ";Pat;;;\r\nFN:Pat Phone" +
                     std::to_string(i) + "\r\nEMAIL:pat" + std::to_string(i) + "@example.org\r\n";
  if (!note.empty()) card += "NOTE:" + note + "\r\n";
  return card + "END:VCARD\r\n";
}

// A book synced once, then changed on both sides: what the next run has to carry over.
class PendingWork : public SyncTest {
 protected:
  PendingWork() : proxy(server, h.dir.path() / "proxy") {}

  void SetUp() override {
    ASSERT_TRUE(proxy.running());
    book.url = proxy.through(book.url);
    std::vector<std::string> entries;
    for (int i = 0; i < 30; ++i) entries.push_back(entry(i));
    add(entries);
    sync();
    for (int i = 0; i < 4; ++i) put_card("phone-" + std::to_string(i) + ".vcf", server_card(i));
    for (int i = 0; i < 3; ++i) {
      const std::string href = href_holding("Family" + std::to_string(i) + ";");
      std::string card = server_cards().at(href).text;
      card.replace(card.find("END:VCARD"), 9, "NOTE:from the phone\r\nEND:VCARD");
      put_card(href.substr(href.rfind('/') + 1), card);
    }
    delete_card(href_holding("Family10;"));
    delete_card(href_holding("Family11;"));
    for (int i = 40; i < 44; ++i) add({entry(i)});
    for (int i = 20; i < 23; ++i) {
      edit("Family" + std::to_string(i), entry(i).replace(entry(i).find("Salem"), 5, "Eugene"));
    }
    remove("Family25");
    remove("Family26");
  }

  // Both sides as a complete run leaves them.
  void expect_work_done() {
    const std::vector<std::string> here = entries();
    EXPECT_EQ(here.size(), 30u + 4 + 4 - 2 - 2) << ::testing::PrintToString(here);
    EXPECT_EQ(server_entries(), here);
    std::size_t eugene = 0, phone_notes = 0, phones = 0;
    for (const std::string& line : here) {
      eugene += line.find("|Eugene|") != std::string::npos;
      phone_notes += line.find("from the phone") != std::string::npos;
      phones += line.starts_with("Phone");
    }
    EXPECT_EQ(eugene, 3u);
    EXPECT_EQ(phone_notes, 3u);
    EXPECT_EQ(phones, 4u);
  }

  FaultProxy proxy;
};

struct FaultCase {
  std::string name;
  std::string faults;  // for the proxy
  bool run_fails;      // the faulted run reports an error
  friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class ServerFaults : public PendingWork, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ServerFaults, TheNextRunFinishesTheWork) {
  rt::AddressBookCollection through = book;
  proxy.set_faults(GetParam().faults);
  {
    // What the client knows of the collection comes through the proxy too.
    rt::Result<rt::AddressBookCollection> described = dav.describe(through.url);
    if (described) through = *described;
  }
  SyncSummary faulted;
  const std::string error = sync_address_book(h.app, dav, through, options, faulted);
  EXPECT_EQ(!error.empty(), GetParam().run_fails) << error << "\n"
                                                  << sync_summary_text(faulted) << proxy.log();
  EXPECT_EQ(error.find("wonderland"), std::string::npos);
  proxy.set_faults("[]");
  SyncSummary next;
  EXPECT_EQ(sync_address_book(h.app, dav, through, options, next), "") << sync_summary_text(next);
  expect_work_done();
  // And a run after that has nothing left to do.
  const SyncSummary last = sync();
  EXPECT_EQ(changes(last), 0u) << sync_summary_text(last);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerFaults,
    ::testing::Values(
        FaultCase{"a 500 on the second PUT", R"([{"method":"PUT","nth":2,"fault":"500"}])", true},
        FaultCase{"a 500 on the listing", R"([{"method":"REPORT","nth":1,"fault":"500"}])", false},
        FaultCase{
            "a 412 on a PUT",
            R"([{"method":"PUT","nth":1,"fault":"412"},{"method":"PUT","nth":5,"fault":"412"}])",
            false},
        FaultCase{"a 412 on a DELETE", R"([{"method":"DELETE","nth":1,"fault":"412"}])", false},
        FaultCase{"the server gone at the third PUT",
                  R"([{"method":"PUT","nth":3,"fault":"close","every":true}])", true},
        FaultCase{"the listing cut mid-answer", R"([{"method":"REPORT","nth":1,"fault":"cut"}])",
                  true},
        FaultCase{"the multiget cut mid-answer", R"([{"method":"REPORT","nth":2,"fault":"cut"}])",
                  true},
        FaultCase{"malformed XML in the multiget",
                  R"([{"method":"REPORT","nth":2,"fault":"malformed"}])", true},
        FaultCase{"a huge listing", R"([{"method":"REPORT","nth":1,"fault":"huge"}])", true},
        FaultCase{"PUTs answered without an ETag",
                  R"([{"method":"PUT","nth":1,"fault":"no-etag","every":true}])", false},
        FaultCase{"no sync-collection offered",
                  R"([{"method":"PROPFIND","nth":1,"fault":"hide-sync","every":true}])", false}),
    NameFromLabel());

TEST_F(PendingWork, AStoppedServerFailsTheRunAndTheNextRunAfterItsRestartFinishes) {
  server.stop();
  SyncSummary faulted;
  const std::string error = sync_address_book(h.app, dav, book, options, faulted);
  EXPECT_NE(error.find("127.0.0.1"), std::string::npos) << error;
  server.start();
  ASSERT_TRUE(server.running());
  sync();
  expect_work_done();
}

class KilledRun : public PendingWork, public ::testing::WithParamInterface<unsigned> {};

TEST_P(KilledRun, AKillAtAnyMomentIsFinishedByTheNextRun) {
  std::mt19937 random(GetParam());
  const int delay_ms = static_cast<int>(random() % 600);
  const pid_t child = sync_in_child();
  std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
  kill_child(child);
  sync();
  expect_work_done();
}

INSTANTIATE_TEST_SUITE_P(Seeds, KilledRun, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u),
                         [](const auto& info) { return "seed_" + std::to_string(info.param); });

// An address file of many entries and an empty book with a description, behind the proxy: the
// first sync uploads the whole book in one PUT, unless a fault stops it, and the book keeps its
// properties whatever happens.
class EmptyBook : public SyncTest {
 protected:
  static constexpr std::size_t kEntries = 30;
  EmptyBook() : proxy(server, h.dir.path() / "proxy") {}

  void SetUp() override {
    ASSERT_TRUE(proxy.running());
    const std::string description = "{urn:ietf:params:xml:ns:carddav}addressbook-description";
    ASSERT_TRUE(dav.set_properties(book, {{description, "Everyone we know"}}).is_ok());
    book.url = proxy.through(book.url);
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < kEntries; ++i) entries.push_back(entry(static_cast<int>(i)));
    add(entries);
  }

  void expect_uploaded(std::size_t others) {
    const std::vector<std::string> here = entries();
    EXPECT_EQ(here.size(), kEntries + others) << ::testing::PrintToString(here);
    EXPECT_EQ(server_entries(), here);
  }
  bool properties_kept() const {
    const std::string kept = book_properties();
    return kept.find("\"D:displayname\": \"Book\"") != std::string::npos &&
           kept.find("\"CR:addressbook-description\": \"Everyone we know\"") != std::string::npos;
  }

  FaultProxy proxy;
};

struct UploadFault {
  std::string name;
  std::string faults;
  bool run_fails;       // the faulted run reports an error
  std::size_t others;   // cards of another client's that come in
  bool properties_set;  // the book's properties are set back
  friend void PrintTo(const UploadFault& c, std::ostream* os) { *os << c.name; }
};

class UploadFaults : public EmptyBook, public ::testing::WithParamInterface<UploadFault> {};

TEST_P(UploadFaults, NoCardIsLostAndTheNextRunFinishes) {
  proxy.set_faults(GetParam().faults);
  SyncSummary faulted;
  const std::string error = sync_address_book(h.app, dav, book, options, faulted);
  EXPECT_EQ(!error.empty(), GetParam().run_fails) << error << "\n"
                                                  << sync_summary_text(faulted) << proxy.log();
  EXPECT_EQ(faulted.notes.empty(), GetParam().properties_set) << sync_summary_text(faulted);
  // A run that finishes counts every card it put there, however they went.
  if (!GetParam().run_fails) {
    EXPECT_EQ(faulted.there.added, kEntries);
  }
  proxy.set_faults("[]");
  SyncSummary next;
  EXPECT_EQ(sync_address_book(h.app, dav, book, options, next), "") << sync_summary_text(next);
  expect_uploaded(GetParam().others);
  EXPECT_EQ(properties_kept(), GetParam().properties_set) << book_properties();
  if (GetParam().others != 0) {
    // The other client's card is still on the server, and came into the address file.
    EXPECT_EQ(href_holding("UID:phone-99"), *rt::decoded_path(book.url) + "phone-99.vcf");
    const std::vector<std::string> here = entries();
    EXPECT_TRUE(std::any_of(here.begin(), here.end(), [](const std::string& line) {
      return line.starts_with("Phone99|Pat|");
    })) << ::testing::PrintToString(here);
  }
  const SyncSummary last = sync();
  EXPECT_EQ(changes(last), 0u) << sync_summary_text(last);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UploadFaults,
    ::testing::Values(
        UploadFault{"the whole upload answered 500", R"([{"method":"PUT","nth":1,"fault":"500"}])",
                    false, 0, true},
        UploadFault{"the whole upload answered 405", R"([{"method":"PUT","nth":1,"fault":"405"}])",
                    false, 0, true},
        UploadFault{"the whole upload answered 412", R"([{"method":"PUT","nth":1,"fault":"412"}])",
                    false, 0, true},
        UploadFault{"another client's card arrives just before the whole upload",
                    R"([{"method":"PUT","nth":1,"fault":"another-client",
                         "put":"/alice/book/phone-99.vcf",
                         "card":"BEGIN:VCARD\r\nVERSION:3.0\r\nUID:phone-99\r\nN:Phone99;Pat;;;\r\nFN:Pat Phone99\r\nEND:VCARD\r\n"}])",
                    false, 1, true},
        UploadFault{
            "the connection dropped mid-upload",
            R"([{"method":"PUT","path":"/alice/book/","nth":1,"fault":"drop-upload","every":true}])",
            false, 0, true},
        UploadFault{"the answer cut after the server took the upload",
                    R"([{"method":"PUT","nth":1,"fault":"cut"}])", false, 0, true},
        UploadFault{"the server gone once it took the upload",
                    R"([{"method":"*","nth":4,"fault":"close","every":true}])", true, 0, true},
        UploadFault{"the listing after the upload cut",
                    R"([{"method":"REPORT","nth":2,"fault":"cut"}])", true, 0, true},
        UploadFault{"the book's properties refused",
                    R"([{"method":"PROPPATCH","nth":1,"fault":"500"}])", false, 0, false}),
    NameFromLabel());

// Killed while the server holds the whole upload but has not answered: the next run sets the
// book's properties back and links every entry to its card.
TEST_F(EmptyBook, AKillBeforeTheAnswerToTheWholeUploadIsFinishedByTheNextRun) {
  proxy.set_faults(R"([{"method":"PUT","nth":1,"fault":"hold","ms":4000}])");
  const pid_t child = sync_in_child();
  for (int i = 0; i < 500 && occurrences(server.log(), "PUT response status") == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(kill_child(child));
  EXPECT_FALSE(properties_kept()) << "the server took the upload: " << book_properties();
  proxy.set_faults("[]");
  const SyncSummary next = sync();
  EXPECT_EQ(changes(next), 0u) << sync_summary_text(next);
  expect_uploaded(0);
  EXPECT_TRUE(properties_kept()) << book_properties();
  EXPECT_EQ(changes(sync()), 0u);
}

class KilledUpload : public EmptyBook, public ::testing::WithParamInterface<unsigned> {};

TEST_P(KilledUpload, AKillAtAnyMomentOfTheFirstSyncIsFinishedByTheNextRun) {
  std::mt19937 random(GetParam());
  const int delay_ms = static_cast<int>(random() % 400);
  const pid_t child = sync_in_child();
  std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
  kill_child(child);
  sync();
  expect_uploaded(0);
  EXPECT_TRUE(properties_kept()) << book_properties();
  EXPECT_EQ(changes(sync()), 0u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, KilledUpload, ::testing::Values(11u, 12u, 13u, 14u, 15u, 16u),
                         [](const auto& info) { return "seed_" + std::to_string(info.param); });

}  // namespace
}  // namespace plova::testing
