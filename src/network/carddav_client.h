// network/ speaks to servers: HTTP through libcurl with certificate checks on, WebDAV's XML
// through libxml2, and the CardDAV protocol of address book servers on top of them. It stands on
// base alone and never reaches a screen, a printer or a table.
//
// A client of one CardDAV server: finds the address books a URL leads to (the server's
// /.well-known/carddav, the user's principal and its address book home), lists a collection's
// cards with their ETags (all of them, or what changed since a sync token), fetches cards in
// batches, and writes and deletes them only on the condition that they are still what the caller
// last saw. Cards are opaque text here; hrefs are kept as decoded paths, which name a card the
// same however the server escapes them.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "base/result.h"
#include "network/dav_xml.h"
#include "network/http_client.h"

namespace plova::rt {

// How many cards one addressbook-multiget asks for.
inline constexpr std::size_t kMultigetBatch = 100;

struct AddressBookCollection {
  std::string url;               // the collection's full URL, ending in "/"
  std::string name;              // its display name, or the last part of its path
  bool sync_collection = false;  // the server offers the sync-collection report on it
  std::string sync_token;        // the collection's current token, where it tells one
};

struct CardVersion {
  std::string href;  // decoded path of the card
  std::string etag;  // empty when the server gave none
};

// What a listing of a collection found.
struct CollectionListing {
  // complete: every card of the collection is in `cards` (a PROPFIND, or a sync-collection
  // without a token); otherwise `cards` are those changed and `removed` those gone since the
  // token given.
  bool complete = true;
  std::vector<CardVersion> cards;
  std::vector<std::string> removed;
  std::string sync_token;  // to give the next time; empty without sync-collection
};

struct FetchedCard {
  std::string href;
  std::string etag;
  std::string text;
};

struct FetchedCards {
  std::vector<FetchedCard> cards;
  std::vector<std::string> missing;  // hrefs the server no longer has
};

// The condition a write is made on.
struct WriteCondition {
  // Empty with create: only where no card is at the href (If-None-Match: *); otherwise only
  // where the card's ETag is still this one (If-Match). Empty without create: unconditional.
  std::string etag;
  bool create = false;
};

enum class WriteOutcome {
  kDone,     // written (or deleted, or already gone for a delete)
  kChanged,  // 412: the card is not what the caller last saw; nothing was written
};

struct WriteAnswer {
  WriteOutcome outcome = WriteOutcome::kDone;
  std::string etag;  // the new ETag, where the server told it
};

// A collection as one PROPFIND of it and its members saw it (every property the server keeps):
// what a client needs to know before it replaces the whole collection, and to set back after.
struct CollectionLook {
  std::string etag;         // the collection's own ETag; empty when the server told none
  std::size_t members = 0;  // resources inside it
  // The properties a client sets (its display name, its description and any other the server
  // keeps for clients), with their text, by qualified name; those without a value are left out.
  std::map<std::string, std::string> settable;
  // Properties of that kind whose value is made of elements, which a text cannot give back.
  std::vector<std::string> structured;
};

class CardDavClient {
 public:
  explicit CardDavClient(HttpClient& http) : http_(http) {}

  // The address books that `url` leads to: the collection itself when it is one; else those
  // of the principal it names or leads to, through /.well-known/carddav on the server where
  // the URL has no path of its own.
  Result<std::vector<AddressBookCollection>> discover(const std::string& url);

  // The collection at url, when it is an address book.
  Result<AddressBookCollection> describe(const std::string& url);

  // Every card of the collection with its ETag (PROPFIND, depth 1).
  Result<CollectionListing> list_all(const AddressBookCollection& collection);
  // What changed since sync_token (sync-collection; an empty token lists every card). A token
  // the server no longer takes gives an error of kind kInvalid: list everything again.
  Result<CollectionListing> list_changes(const AddressBookCollection& collection,
                                         const std::string& sync_token);

  // The cards at the hrefs, kMultigetBatch to a request.
  Result<FetchedCards> fetch(const AddressBookCollection& collection,
                             const std::vector<std::string>& hrefs);

  // Writes the card text to href on the condition given.
  Result<WriteAnswer> put(const AddressBookCollection& collection, const std::string& href,
                          const std::string& text, const WriteCondition& condition);
  // Deletes the card at href on the condition given (the etag it must still have).
  Result<WriteAnswer> remove(const AddressBookCollection& collection, const std::string& href,
                             const std::string& etag);

  // The collection (and, at depth 1, what it holds) as one PROPFIND of all properties sees it.
  Result<CollectionLook> look_at(const AddressBookCollection& collection, int depth);
  // Replaces every card of the collection by those of `cards` (one vCard file holding them
  // all, PUT on the collection's own URL), only while the collection's ETag is still `etag`:
  // kChanged when it is not. Any other answer but 2xx is an error, the server's status in it.
  // The server may think for a while before it answers: stall_seconds bounds the silence.
  Result<WriteAnswer> put_collection(const AddressBookCollection& collection,
                                     const std::string& cards, const std::string& etag,
                                     long stall_seconds);
  // Sets the collection's properties (qualified name, text); the names the server set.
  Result<std::vector<std::string>> set_properties(const AddressBookCollection& collection,
                                                  const std::map<std::string, std::string>& values);

  // Makes an address book named display_name at url (an extended MKCOL).
  Status make_address_book(const std::string& url, const std::string& display_name);

  std::size_t requests_sent() const { return http_.requests_sent(); }

 private:
  // Sends the request and reads its multistatus; any answer but 207 is an error.
  Result<Multistatus> multistatus_of(const HttpRequest& request);
  Result<Multistatus> propfind_with(const std::string& url, int depth, const std::string& body,
                                    bool follow);
  Result<Multistatus> propfind(const std::string& url, int depth,
                               const std::vector<std::string>& properties, bool follow);
  Result<std::string> url_of(const AddressBookCollection& collection, const std::string& href);

  HttpClient& http_;
};

}  // namespace plova::rt
