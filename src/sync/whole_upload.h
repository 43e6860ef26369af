// sync/ keeps the address file and a CardDAV address book the same, both ways: what each side
// changed since the last run is found by content, merged field by field, and written to the
// other side under the conditions that keep a change made meanwhile from being lost.
//
// The first upload into an empty address book in one request. A server that takes a whole
// collection by a PUT on the collection's own URL (one vCard file of every card) replaces its
// cards in one step; one that checks each new card against all the others makes N cards sent
// one by one cost time growing with N². The whole upload is only for a collection that was
// listed empty and tells its ETag in the same answer: the PUT goes under If-Match on that ETag,
// so that a card another client added meanwhile fails it and nothing is replaced. The
// collection's own properties, which the replacement takes away, are read before and set back
// after. Any answer but success leaves the cards to go one by one, as if this had not been tried.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/result.h"
#include "network/carddav_client.h"

namespace plova {

// Fewer new cards than this go one by one: a few requests more are not worth the replacement.
inline constexpr std::size_t kWholeUploadLeast = 10;

struct OutgoingCard {
  std::string uid;
  std::string text;
};

// What replacing an empty collection goes on.
struct WholeUploadPlan {
  std::string etag;                               // the empty collection's, for If-Match
  std::map<std::string, std::string> properties;  // to set back after, by qualified name
};

// The plan for replacing the collection as a whole, or nothing when it must not be: it holds
// something, tells no ETag, has a property a text cannot give back, or cannot be looked at.
std::optional<WholeUploadPlan> plan_whole_upload(rt::CardDavClient& dav,
                                                 const rt::AddressBookCollection& collection);

// Sends the cards as the whole collection on the plan's condition. The answer is not told: a
// refusal leaves the collection as it was, but one lost on the way may come after the server took
// the cards all the same, so only a listing after tells what the collection holds.
void send_whole_upload(rt::CardDavClient& dav, const rt::AddressBookCollection& collection,
                       const WholeUploadPlan& plan, const std::vector<OutgoingCard>& cards);

struct PlacedCard {
  std::string href;
  std::string etag;
  std::string card_hash;  // content_hash() of the card as the server holds it
};

// The collection after an upload: every card listed and fetched, those of the UIDs sent by
// their UID, the others apart.
struct UploadFound {
  rt::CollectionListing listing;           // complete, with the token to go on from
  std::map<std::string, PlacedCard> ours;  // by UID
  std::vector<rt::FetchedCard> others;     // cards of no UID sent (another client's)
};

rt::Result<UploadFound> find_uploaded(rt::CardDavClient& dav,
                                      const rt::AddressBookCollection& collection,
                                      const std::set<std::string>& uids);

// Sets back the kept properties whose values the collection no longer has. `reached` is false
// when the server could not be asked (they are to be set back later); `problem` tells, for the
// summary, what the server would not set back.
struct PropertiesBack {
  bool reached = true;
  std::string problem;
};
PropertiesBack set_properties_back(rt::CardDavClient& dav,
                                   const rt::AddressBookCollection& collection,
                                   const std::map<std::string, std::string>& kept);

}  // namespace plova
