// The CardDAV client against real servers started by the test: Radicale (with a login) and
// Xandikos, found from their bare URLs, and the card writes each condition guards.

#include "network/carddav_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "network/password_command.h"
#include "support/dav_server.h"
#include "support/scratch_dir.h"

namespace plova::rt {
namespace {

using testing::DavServer;
using testing::ScratchDir;

std::string card(const std::string& uid, const std::string& family) {
  return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nN:" + family + ";Ann;;;\r\nFN:Ann " +
         family + "\r\nEND:VCARD\r\n";
}

HttpSettings login(const DavServer& server) {
  HttpSettings settings;
  settings.user = server.options().user;
  settings.password = server.options().password;
  return settings;
}

struct Connected {
  explicit Connected(DavServer::Kind kind, testing::DavServerOptions options = {})
      : server(kind, scratch.path() / "server", options), http(login(server)), dav(http) {
    EXPECT_TRUE(server.running()) << server.log();
    if (kind == DavServer::Kind::kRadicale) {
      EXPECT_TRUE(dav.make_address_book(server.book_url(), "Ann's book").is_ok());
    }
    Result<AddressBookCollection> found = dav.describe(server.book_url());
    EXPECT_TRUE(found.is_ok()) << found.message();
    if (found) book = *found;
  }
  // The path of a card of the book.
  std::string href(const std::string& name) const { return *decoded_path(book.url) + name; }

  ScratchDir scratch;
  DavServer server;
  HttpClient http;
  CardDavClient dav;
  AddressBookCollection book;
};

class CardDavServers : public ::testing::TestWithParam<DavServer::Kind> {};

INSTANTIATE_TEST_SUITE_P(Servers, CardDavServers,
                         ::testing::Values(DavServer::Kind::kRadicale, DavServer::Kind::kXandikos),
                         [](const auto& info) {
                           return info.param == DavServer::Kind::kRadicale ? "Radicale"
                                                                           : "Xandikos";
                         });

TEST_P(CardDavServers, DiscoveryFromTheBareServerFindsTheAddressBook) {
  Connected c(GetParam());
  Result<std::vector<AddressBookCollection>> books = c.dav.discover(c.server.root_url());
  ASSERT_TRUE(books.is_ok()) << books.message();
  ASSERT_EQ(books->size(), 1u);
  EXPECT_EQ(books->front().url, c.server.book_url());
  EXPECT_TRUE(books->front().sync_collection);
  // The collection's own URL leads to it alone.
  Result<std::vector<AddressBookCollection>> direct = c.dav.discover(c.server.book_url());
  ASSERT_TRUE(direct.is_ok()) << direct.message();
  ASSERT_EQ(direct->size(), 1u);
  EXPECT_EQ(direct->front().url, c.server.book_url());
}

TEST_P(CardDavServers, WritesHoldOnlyWhileTheCardIsWhatTheWriterSaw) {
  Connected c(GetParam());
  const std::string href = c.href("ann-1.vcf");
  Result<WriteAnswer> created = c.dav.put(c.book, href, card("ann-1", "Lee"), {"", true});
  ASSERT_TRUE(created.is_ok()) << created.message();
  EXPECT_EQ(created->outcome, WriteOutcome::kDone);
  // A second creation at the same place is refused.
  Result<WriteAnswer> again = c.dav.put(c.book, href, card("ann-1", "Lee"), {"", true});
  ASSERT_TRUE(again.is_ok()) << again.message();
  EXPECT_EQ(again->outcome, WriteOutcome::kChanged);

  Result<CollectionListing> listing = c.dav.list_all(c.book);
  ASSERT_TRUE(listing.is_ok()) << listing.message();
  ASSERT_EQ(listing->cards.size(), 1u);
  EXPECT_EQ(listing->cards[0].href, href);
  const std::string first_etag = listing->cards[0].etag;
  ASSERT_FALSE(first_etag.empty());

  Result<WriteAnswer> changed = c.dav.put(c.book, href, card("ann-1", "Leigh"), {first_etag});
  ASSERT_TRUE(changed.is_ok()) << changed.message();
  EXPECT_EQ(changed->outcome, WriteOutcome::kDone);
  // The first ETag is stale now: neither a change nor a delete on it goes through.
  Result<WriteAnswer> stale = c.dav.put(c.book, href, card("ann-1", "Lea"), {first_etag});
  ASSERT_TRUE(stale.is_ok());
  EXPECT_EQ(stale->outcome, WriteOutcome::kChanged);
  Result<WriteAnswer> stale_delete = c.dav.remove(c.book, href, first_etag);
  ASSERT_TRUE(stale_delete.is_ok());
  EXPECT_EQ(stale_delete->outcome, WriteOutcome::kChanged);

  Result<FetchedCards> fetched = c.dav.fetch(c.book, {href});
  ASSERT_TRUE(fetched.is_ok()) << fetched.message();
  ASSERT_EQ(fetched->cards.size(), 1u);
  EXPECT_NE(fetched->cards[0].text.find("Leigh"), std::string::npos);
  Result<WriteAnswer> removed = c.dav.remove(c.book, href, fetched->cards[0].etag);
  ASSERT_TRUE(removed.is_ok()) << removed.message();
  EXPECT_EQ(removed->outcome, WriteOutcome::kDone);
  Result<CollectionListing> empty = c.dav.list_all(c.book);
  ASSERT_TRUE(empty.is_ok());
  EXPECT_TRUE(empty->cards.empty());
}

TEST_P(CardDavServers, SyncTokenTellsWhatChangedAndWhatWentSince) {
  Connected c(GetParam());
  for (const char* name : {"a", "b", "c"}) {
    ASSERT_TRUE(c.dav.put(c.book, c.href(std::string(name) + ".vcf"), card(name, name), {"", true})
                    .is_ok());
  }
  Result<CollectionListing> all = c.dav.list_changes(c.book, "");
  ASSERT_TRUE(all.is_ok()) << all.message();
  EXPECT_TRUE(all->complete);
  EXPECT_EQ(all->cards.size(), 3u);
  ASSERT_FALSE(all->sync_token.empty());

  std::string etag_of_b;
  for (const CardVersion& v : all->cards) {
    if (v.href == c.href("b.vcf")) etag_of_b = v.etag;
  }
  ASSERT_TRUE(c.dav.put(c.book, c.href("b.vcf"), card("b", "Bee"), {etag_of_b}).is_ok());
  ASSERT_TRUE(c.dav.put(c.book, c.href("d.vcf"), card("d", "Dee"), {"", true}).is_ok());
  Result<FetchedCards> c_card = c.dav.fetch(c.book, {c.href("c.vcf")});
  ASSERT_TRUE(c_card.is_ok() && c_card->cards.size() == 1u);
  ASSERT_TRUE(c.dav.remove(c.book, c.href("c.vcf"), c_card->cards[0].etag).is_ok());

  Result<CollectionListing> since = c.dav.list_changes(c.book, all->sync_token);
  ASSERT_TRUE(since.is_ok()) << since.message();
  EXPECT_FALSE(since->complete);
  std::vector<std::string> changed;
  for (const CardVersion& v : since->cards) changed.push_back(v.href);
  std::sort(changed.begin(), changed.end());
  EXPECT_EQ(changed, (std::vector<std::string>{c.href("b.vcf"), c.href("d.vcf")}));
  EXPECT_EQ(since->removed, std::vector<std::string>{c.href("c.vcf")});
  EXPECT_NE(since->sync_token, all->sync_token);

  Result<CollectionListing> refused = c.dav.list_changes(c.book, "http://example.invalid/x/1");
  ASSERT_FALSE(refused.is_ok());
  EXPECT_EQ(refused.kind(), ErrorKind::kInvalid) << refused.message();
}

TEST_P(CardDavServers, FetchAsksInBatchesAndTellsWhatIsMissing) {
  Connected c(GetParam());
  std::vector<std::string> hrefs;
  for (int i = 0; i < 230; ++i) {
    const std::string uid = "card-" + std::to_string(i);
    hrefs.push_back(c.href(uid + ".vcf"));
    ASSERT_TRUE(
        c.dav.put(c.book, hrefs.back(), card(uid, "N" + std::to_string(i)), {"", true}).is_ok());
  }
  // A name with a blank and a letter beyond ASCII travels escaped and comes back as it was.
  const std::string odd = c.href("J\xC3\xB8rgen Lee.vcf");
  ASSERT_TRUE(c.dav.put(c.book, odd, card("jorgen", "S\xC3\xB8rensen"), {"", true}).is_ok());
  hrefs.push_back(odd);
  hrefs.push_back(c.href("never-there.vcf"));
  const std::size_t before = c.dav.requests_sent();
  Result<FetchedCards> fetched = c.dav.fetch(c.book, hrefs);
  ASSERT_TRUE(fetched.is_ok()) << fetched.message();
  EXPECT_EQ(c.dav.requests_sent() - before, 3u);
  EXPECT_EQ(fetched->cards.size(), 231u);
  EXPECT_EQ(fetched->missing, std::vector<std::string>{c.href("never-there.vcf")});
  const auto jorgen = std::find_if(fetched->cards.begin(), fetched->cards.end(),
                                   [&](const FetchedCard& f) { return f.href == odd; });
  ASSERT_NE(jorgen, fetched->cards.end());
  EXPECT_NE(jorgen->text.find("S\xC3\xB8rensen"), std::string::npos);
  EXPECT_FALSE(jorgen->etag.empty());
}

TEST(CardDavLogin, PasswordFromNetrcOrACommandAndAWrongOneIsNamed) {
  ScratchDir scratch;
  DavServer server(DavServer::Kind::kRadicale, scratch.path() / "server");
  ASSERT_TRUE(server.running()) << server.log();

  HttpSettings wrong;
  wrong.user = "alice";
  wrong.password = "not-it";
  wrong.netrc_file = scratch.file("none");
  HttpClient wrong_http(wrong);
  CardDavClient wrong_dav(wrong_http);
  Result<std::vector<AddressBookCollection>> refused = wrong_dav.discover(server.root_url());
  ASSERT_FALSE(refused.is_ok());
  EXPECT_NE(refused.message().find("401"), std::string::npos) << refused.message();
  EXPECT_NE(refused.message().find("~/.netrc"), std::string::npos);
  EXPECT_EQ(refused.message().find("not-it"), std::string::npos);

  scratch.write("netrc", "machine 127.0.0.1 login alice password wonderland\n");
  HttpSettings from_netrc;
  from_netrc.netrc_file = scratch.file("netrc");
  HttpClient netrc_http(from_netrc);
  CardDavClient netrc_dav(netrc_http);
  EXPECT_TRUE(netrc_dav.make_address_book(server.book_url(), "Book").is_ok());
  Result<std::vector<AddressBookCollection>> found = netrc_dav.discover(server.root_url());
  ASSERT_TRUE(found.is_ok()) << found.message();
  EXPECT_EQ(found->size(), 1u);

  scratch.write("secret", "wonderland\nsecond line never used\n");
  Result<std::string> password = run_password_command("cat " + scratch.file("secret"));
  ASSERT_TRUE(password.is_ok()) << password.message();
  EXPECT_EQ(*password, "wonderland");
  HttpSettings from_command;
  from_command.user = "alice";
  from_command.password = *password;
  from_command.netrc_file = scratch.file("none");
  HttpClient command_http(from_command);
  CardDavClient command_dav(command_http);
  EXPECT_TRUE(command_dav.discover(server.root_url()).is_ok());
}

TEST(CardDavLogin, APasswordCommandThatFailsOrSaysNothingIsRefused) {
  for (const char* command : {"exit 3", "true", "/no/such/program 2>/dev/null"}) {
    Result<std::string> password = run_password_command(command);
    EXPECT_FALSE(password.is_ok()) << command;
    EXPECT_NE(password.message().find(command), std::string::npos) << password.message();
  }
  testing::ScratchDir scratch;
  scratch.write("secret", "top-secret\n");
  Result<std::string> secret = run_password_command("cat " + scratch.file("secret") + "; exit 1");
  ASSERT_FALSE(secret.is_ok());
  EXPECT_EQ(secret.message().find("top-secret"), std::string::npos);
}

TEST(CardDavTls, ASelfSignedCertificateIsRefusedUnlessItsCaFileIsGiven) {
  ScratchDir scratch;
  testing::DavServerOptions options;
  options.tls = true;
  DavServer server(DavServer::Kind::kRadicale, scratch.path() / "server", options);
  ASSERT_TRUE(server.running()) << server.log();
  HttpSettings settings = login(server);
  {
    HttpClient http(settings);
    CardDavClient dav(http);
    Result<std::vector<AddressBookCollection>> refused = dav.discover(server.root_url());
    ASSERT_FALSE(refused.is_ok());
    EXPECT_NE(refused.message().find("certificate"), std::string::npos) << refused.message();
  }
  settings.ca_file = server.ca_file();
  HttpClient http(settings);
  CardDavClient dav(http);
  EXPECT_TRUE(dav.make_address_book(server.book_url(), "Book").is_ok());
  Result<std::vector<AddressBookCollection>> found = dav.discover(server.root_url());
  ASSERT_TRUE(found.is_ok()) << found.message();
  EXPECT_EQ(found->size(), 1u);
}

}  // namespace
}  // namespace plova::rt
