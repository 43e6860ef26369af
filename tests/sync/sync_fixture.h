// A directory as plova leaves it (settings with five books, C:\DATA\ with the address file)
// beside a real CardDAV server started for the test, with readers of both sides: the address
// file's live entries as dbfread reads them and the server's cards as a record would hold them,
// each as "LAST|FIRST|...|BOOK" lines, sorted, so that a test compares them field by field.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/address_file.h"
#include "base/text_encoding.h"
#include "exchange/vcard.h"
#include "network/carddav_client.h"
#include "settings/settings_file.h"
#include "storage/table.h"
#include "support/app_harness.h"
#include "support/command.h"
#include "support/dav_server.h"
#include "support/files.h"
#include "sync/address_sync.h"

namespace plova::testing {

class SyncTest : public ::testing::Test {
 protected:
  explicit SyncTest(DavServer::Kind kind = DavServer::Kind::kRadicale)
      : server(kind, h.dir.path() / "server"), http(login()), dav(http) {
    SharedState& v = h.app.vars;
    v.PER_PATH = "C:\\DATA\\";
    v.PER_BOOK1 = "Friends";
    v.PER_BOOK2 = "Work";
    std::filesystem::create_directory(h.path("DATA"));
    EXPECT_EQ(save_settings(h.app), "");
    EXPECT_EQ(create_address_file(h.app), "");
    EXPECT_TRUE(server.running()) << server.log();
    if (kind == DavServer::Kind::kRadicale) {
      EXPECT_TRUE(dav.make_address_book(server.book_url(), "Book").is_ok());
    }
    rt::Result<rt::AddressBookCollection> found = dav.describe(server.book_url());
    EXPECT_TRUE(found.is_ok()) << found.message();
    if (found) book = *found;
    options.conflicts_dir = h.path("conflicts");
    options.state_path = h.path("DATA/PLOVAFIL.SYN");
  }

  rt::HttpSettings login() const {
    rt::HttpSettings settings;
    settings.user = server.options().user;
    settings.password = server.options().password;
    return settings;
  }

  std::string dbf() const { return h.path("DATA/PLOVAFIL.DBF"); }
  std::string ntx() const { return h.path("DATA/PLOVAFIL.NTX"); }

  // Appends entries given as "LAST|FIRST|...|BOOK" (UTF-8; fields left out are blank).
  void add(const std::vector<std::string>& entries) {
    auto table = rt::Table::open(dbf(), ntx(), kAddressKey);
    ASSERT_TRUE(table) << table.message();
    for (const std::string& entry : entries) ASSERT_TRUE(table->append(values_of(entry)));
    ASSERT_TRUE(table->close());
  }

  // Changes (or marks deleted) the first live entry whose last name is `last`, as plova would.
  void edit(const std::string& last, const std::string& entry) { change(last, entry, false); }
  void remove(const std::string& last) { change(last, "", true); }

  // The live entries as dbfread reads them.
  std::vector<std::string> entries() const {
    const std::string script =
        "import sys\n"
        "from dbfread import DBF\n"
        "for r in DBF(sys.argv[1], encoding='cp437'): print('|'.join(r.values()))\n";
    return sorted_lines(run_command("/usr/bin/python3 -c " + shell_quote(script) + " " +
                                    shell_quote(dbf()) + " 2>&1")
                            .output);
  }
  std::size_t deleted_entries() const {
    const std::string script =
        "import sys\nfrom dbfread import DBF\nprint(len(list(DBF(sys.argv[1]).deleted)))\n";
    return std::stoul(
        run_command("/usr/bin/python3 -c " + shell_quote(script) + " " + shell_quote(dbf()))
            .output);
  }

  // Every card of the collection with its href.
  std::map<std::string, rt::FetchedCard> server_cards() {
    std::map<std::string, rt::FetchedCard> out;
    rt::Result<rt::CollectionListing> listing = dav.list_all(book);
    EXPECT_TRUE(listing.is_ok()) << listing.message();
    if (!listing) return out;
    std::vector<std::string> hrefs;
    for (const rt::CardVersion& card : listing->cards) hrefs.push_back(card.href);
    rt::Result<rt::FetchedCards> cards = dav.fetch(book, hrefs);
    EXPECT_TRUE(cards.is_ok()) << cards.message();
    if (cards) {
      for (const rt::FetchedCard& card : cards->cards) out[card.href] = card;
    }
    return out;
  }

  // Cards as the records they give, in the form of entries().
  std::vector<std::string> entries_of_cards(const std::vector<std::string>& cards) const {
    auto to_cp437 = rt::Cp437Converter::open(rt::TextEncoding::kUtf8);
    std::string lines;
    for (const std::string& card : cards) {
      rt::Result<std::vector<rt::Vcard>> parsed = rt::parse_vcards(card);
      EXPECT_TRUE(parsed.is_ok()) << card;
      if (!parsed || parsed->empty()) continue;
      const CardRecord record = record_of_card(h.app.vars, parsed->front(), *to_cp437);
      std::string line;
      for (std::size_t i = 0; i < record.fields.size(); ++i) {
        std::string field = cp437_as_utf8(record.fields[i]);
        while (!field.empty() && field.back() == ' ') field.pop_back();
        line += (i == 0 ? "" : "|") + field;
      }
      lines += line + "\n";
    }
    return sorted_lines(lines);
  }
  // The server's cards so.
  std::vector<std::string> server_entries() {
    std::vector<std::string> texts;
    for (const auto& [href, card] : server_cards()) texts.push_back(card.text);
    return entries_of_cards(texts);
  }

  // The book's own properties as Radicale's storage keeps them (its JSON file).
  std::string book_properties() const {
    return read_file(h.dir.path() / "server/collections/collection-root" / server.options().user /
                     "book/.Radicale.props");
  }
  static std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
      ++count;
    }
    return count;
  }

  // How many entries and cards a run added, changed or deleted, both ways.
  static std::size_t changes(const SyncSummary& s) {
    return s.here.added + s.here.changed + s.here.deleted + s.there.added + s.there.changed +
           s.there.deleted;
  }

  // Writes a card as another client would (If-None-Match for a new one, else If-Match).
  void put_card(const std::string& name, const std::string& text) {
    const std::string href = *rt::decoded_path(book.url) + name;
    const auto cards = server_cards();
    rt::WriteCondition condition;
    if (const auto at = cards.find(href); at != cards.end()) {
      condition.etag = at->second.etag;
    } else {
      condition.create = true;
    }
    rt::Result<rt::WriteAnswer> answer = dav.put(book, href, text, condition);
    ASSERT_TRUE(answer.is_ok()) << answer.message();
    ASSERT_EQ(answer->outcome, rt::WriteOutcome::kDone);
  }
  void delete_card(const std::string& href) {
    const auto cards = server_cards();
    ASSERT_EQ(cards.count(href), 1u) << href;
    ASSERT_TRUE(dav.remove(book, href, cards.at(href).etag).is_ok());
  }
  // The href of the card whose text holds `text`.
  std::string href_holding(const std::string& text) {
    for (const auto& [href, card] : server_cards()) {
      if (card.text.find(text) != std::string::npos) return href;
    }
    return {};
  }

  SyncSummary sync(const SyncOptions& with) {
    SyncSummary summary;
    const std::string error = sync_address_book(h.app, dav, book, with, summary);
    EXPECT_EQ(error, "") << sync_summary_text(summary);
    return summary;
  }
  SyncSummary sync() { return sync(options); }

  // A run in a process of its own, with a connection of its own, for the test to kill.
  pid_t sync_in_child() {
    const pid_t child = ::fork();
    if (child == 0) {
      rt::HttpClient own_http(login());
      rt::CardDavClient own(own_http);
      SyncSummary summary;
      ::_exit(sync_address_book(h.app, own, book, options, summary).empty() ? 0 : 1);
    }
    EXPECT_GE(child, 0);
    return child;
  }
  // Kills it; whether the kill ended it (rather than the run itself, before).
  static bool kill_child(pid_t child) {
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status);
  }

  static std::vector<std::string> sorted_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  AppHarness h;
  DavServer server;
  rt::HttpClient http;
  rt::CardDavClient dav;
  rt::AddressBookCollection book;
  SyncOptions options;

 private:
  static std::vector<std::pair<std::string, std::string>> values_of(const std::string& entry) {
    auto to_cp437 = rt::Cp437Converter::open(rt::TextEncoding::kUtf8);
    std::vector<std::pair<std::string, std::string>> values;
    std::istringstream in(entry);
    std::string field;
    for (std::size_t i = 0; i < address_fields().size(); ++i) {
      if (!std::getline(in, field, '|')) field.clear();
      values.emplace_back(address_fields()[i].name, to_cp437->convert(field));
    }
    return values;
  }

  void change(const std::string& last, const std::string& entry, bool mark_deleted) {
    auto table = rt::Table::open(dbf(), ntx(), kAddressKey);
    ASSERT_TRUE(table) << table.message();
    ASSERT_TRUE(table->go_top());
    while (!table->eof()) {
      std::string name = cp437_as_utf8(table->field("LASTNAME"));
      while (!name.empty() && name.back() == ' ') name.pop_back();
      if (name == last) {
        ASSERT_TRUE(mark_deleted ? table->mark_deleted() : table->replace(values_of(entry)));
        ASSERT_TRUE(table->close());
        return;
      }
      ASSERT_TRUE(table->skip(1));
    }
    FAIL() << "no entry " << last;
  }
};

}  // namespace plova::testing
