// The WebDAV XML reader on answers no server we start would give: damaged, hostile, or written
// with other prefixes; and the URL rules every request keeps.

#include "network/dav_xml.h"

#include <gtest/gtest.h>

#include <string>

#include "network/http_client.h"

namespace plova::rt {
namespace {

TEST(DavXml, ReadsAnyPrefixAndOnlyPropertiesWhosePropstatSucceeded) {
  const std::string body =
      "<?xml version='1.0'?><X:multistatus xmlns:X='DAV:' xmlns:Y='urn:ietf:params:xml:ns:carddav'>"
      "<X:response><X:href>/a/b%20c.vcf</X:href>"
      "<X:propstat><X:prop><X:getetag> \"e1\" </X:getetag><Y:address-data>BEGIN:VCARD&#13;\n"
      "END:VCARD</Y:address-data></X:prop><X:status>HTTP/1.1 200 OK</X:status></X:propstat>"
      "<X:propstat><X:prop><X:displayname/></X:prop><X:status>HTTP/1.1 404 Not Found</X:status>"
      "</X:propstat></X:response>"
      "<X:response><X:href>/a/gone.vcf</X:href><X:status>HTTP/1.1 404 Not Found</X:status>"
      "</X:response><X:sync-token>tok-2</X:sync-token></X:multistatus>";
  Result<Multistatus> parsed = parse_multistatus(body);
  ASSERT_TRUE(parsed.is_ok()) << parsed.message();
  ASSERT_EQ(parsed->responses.size(), 2u);
  const DavResponse& first = parsed->responses[0];
  EXPECT_EQ(first.hrefs, std::vector<std::string>{"/a/b%20c.vcf"});
  EXPECT_EQ(first.text_of("{DAV:}getetag"), "\"e1\"");
  EXPECT_EQ(first.text_of("{urn:ietf:params:xml:ns:carddav}address-data"),
            "BEGIN:VCARD\r\nEND:VCARD");
  EXPECT_EQ(first.property("{DAV:}displayname"), nullptr);
  EXPECT_EQ(parsed->responses[1].status, 404);
  EXPECT_EQ(parsed->sync_token, "tok-2");
}

TEST(DavXml, DamagedOrHostileAnswersAreErrorsNotCrashes) {
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"cut short", "<d:multistatus xmlns:d='DAV:'><d:response><d:href>/x"},
      {"not XML", "<html>Internal Server Error"},
      {"empty", ""},
      {"other root", "<d:propfind xmlns:d='DAV:'/>"},
      {"no namespace", "<multistatus><response/></multistatus>"},
      {"entity bomb",
       "<?xml version='1.0'?><!DOCTYPE m [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;"
       "&a;&a;&a;&a;&a;'><!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>]>"
       "<d:multistatus xmlns:d='DAV:'><d:sync-token>&c;</d:sync-token></d:multistatus>"},
      {"external entity",
       "<?xml version='1.0'?><!DOCTYPE m [<!ENTITY x SYSTEM 'file:///etc/passwd'>]>"
       "<d:multistatus xmlns:d='DAV:'><d:sync-token>&x;</d:sync-token></d:multistatus>"},
  };
  for (const auto& c : cases) {
    Result<Multistatus> parsed = parse_multistatus(c.body);
    EXPECT_FALSE(parsed.is_ok()) << c.name;
    EXPECT_EQ(parsed.kind(), ErrorKind::kDamaged) << c.name;
  }
}

TEST(DavXml, RequestBodiesEscapeWhatTheyCarry) {
  const std::string body = multiget_body({"/a/x&y<z>.vcf"});
  EXPECT_NE(body.find("<d:href>/a/x&amp;y&lt;z&gt;.vcf</d:href>"), std::string::npos) << body;
  Result<Multistatus> round_trip = parse_multistatus(
      "<d:multistatus xmlns:d='DAV:'><d:sync-token>" +
      sync_collection_body("a&b").substr(sync_collection_body("a&b").find("a&amp;b"), 7) +
      "</d:sync-token></d:multistatus>");
  ASSERT_TRUE(round_trip.is_ok());
  EXPECT_EQ(round_trip->sync_token, "a&b");
}

TEST(ServerUrls, OnlyHttpsOrThisMachineAndNeverAPassword) {
  const struct {
    const char* url;
    bool taken;
  } cases[] = {
      {"https://dav.example.org/", true},
      {"http://127.0.0.1:5232/", true},
      {"http://localhost:5232/alice/", true},
      {"http://[::1]:5232/", true},
      {"http://dav.example.org/", false},
      {"http://192.168.1.5:5232/", false},
      {"https://alice:secret@dav.example.org/", false},
      {"ftp://dav.example.org/", false},
      {"not a url", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(url_problem(c.url).empty(), c.taken) << c.url << ": " << url_problem(c.url);
  }
  EXPECT_EQ(url_problem("https://alice:secret@dav.example.org/").find("secret"), std::string::npos);
}

TEST(ServerUrls, PathsAreComparedDecodedAndSentEscaped) {
  EXPECT_EQ(*decoded_path("http://127.0.0.1/a/b%20c.vcf"), "/a/b c.vcf");
  EXPECT_EQ(*resolve_url("http://127.0.0.1:8/a/b/", "c.vcf"), "http://127.0.0.1:8/a/b/c.vcf");
  EXPECT_EQ(*resolve_url("http://127.0.0.1:8/a/b/", "/x/"), "http://127.0.0.1:8/x/");
  EXPECT_EQ(*resolve_url("http://127.0.0.1:8/a/", "https://other.example/y"),
            "https://other.example/y");
  const Result<std::string> escaped = with_path("http://127.0.0.1:8/a/", "/a/b c&d.vcf");
  ASSERT_TRUE(escaped.is_ok());
  EXPECT_EQ(*decoded_path(*escaped), "/a/b c&d.vcf");
  EXPECT_EQ(escaped->find(' '), std::string::npos) << *escaped;
}

}  // namespace
}  // namespace plova::rt
