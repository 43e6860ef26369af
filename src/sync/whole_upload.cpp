#include "sync/whole_upload.h"

#include <algorithm>

#include "sync/card_merge.h"

namespace plova {
namespace {

// Cards fetched at a time while the upload is checked: their texts are not all held at once.
constexpr std::size_t kCheckedAtOnce = 1000;
// A server that takes a whole collection reads every card before it answers: the silence
// allowed grows with the number of cards (20 ms a card beyond the usual minute).
constexpr long kStallSeconds = 60;
constexpr std::size_t kCardsASecond = 50;

std::string property_words(const std::string& name) {
  if (name == "{DAV:}displayname") return "display name";
  if (name == "{urn:ietf:params:xml:ns:carddav}addressbook-description") return "description";
  return "property " + name;
}

}  // namespace

std::optional<WholeUploadPlan> plan_whole_upload(rt::CardDavClient& dav,
                                                 const rt::AddressBookCollection& collection) {
  // One answer tells both that the collection is empty and its ETag then: a card added after
  // it changes the ETag, and the PUT on that ETag fails.
  rt::Result<rt::CollectionLook> look = dav.look_at(collection, 1);
  if (!look || look->members != 0 || look->etag.empty() || !look->structured.empty()) {
    return std::nullopt;
  }
  return WholeUploadPlan{look->etag, look->settable};
}

void send_whole_upload(rt::CardDavClient& dav, const rt::AddressBookCollection& collection,
                       const WholeUploadPlan& plan, const std::vector<OutgoingCard>& cards) {
  std::string body;
  for (const OutgoingCard& card : cards) body += card.text;
  const long stall = kStallSeconds + static_cast<long>(cards.size() / kCardsASecond);
  (void)dav.put_collection(collection, body, plan.etag, stall);
}

rt::Result<UploadFound> find_uploaded(rt::CardDavClient& dav,
                                      const rt::AddressBookCollection& collection,
                                      const std::set<std::string>& uids) {
  rt::Result<rt::CollectionListing> listing =
      collection.sync_collection ? dav.list_changes(collection, "") : dav.list_all(collection);
  if (!listing) return listing.status();
  UploadFound found;
  found.listing = std::move(*listing);
  const std::vector<rt::CardVersion>& cards = found.listing.cards;
  for (std::size_t from = 0; from < cards.size(); from += kCheckedAtOnce) {
    std::vector<std::string> hrefs;
    for (std::size_t i = from; i < std::min(cards.size(), from + kCheckedAtOnce); ++i) {
      hrefs.push_back(cards[i].href);
    }
    rt::Result<rt::FetchedCards> fetched = dav.fetch(collection, hrefs);
    if (!fetched) return fetched.status();
    for (rt::FetchedCard& card : fetched->cards) {
      const std::string uid = uid_of_card(card.text);
      if (uids.count(uid) != 0 && found.ours.count(uid) == 0) {
        found.ours[uid] = {card.href, card.etag, content_hash(card.text)};
      } else {
        found.others.push_back(std::move(card));
      }
    }
  }
  return found;
}

PropertiesBack set_properties_back(rt::CardDavClient& dav,
                                   const rt::AddressBookCollection& collection,
                                   const std::map<std::string, std::string>& kept) {
  PropertiesBack back;
  if (kept.empty()) return back;
  rt::Result<rt::CollectionLook> now = dav.look_at(collection, 0);
  if (!now) {
    back.reached = false;
    return back;
  }
  std::map<std::string, std::string> lost;
  for (const auto& [name, value] : kept) {
    const auto found = now->settable.find(name);
    if (found == now->settable.end() || found->second != value) lost[name] = value;
  }
  if (lost.empty()) return back;
  rt::Result<std::vector<std::string>> set = dav.set_properties(collection, lost);
  if (!set && set.kind() == rt::ErrorKind::kUnreadable) {
    back.reached = false;
    return back;
  }
  std::string missed;
  for (const auto& [name, value] : lost) {
    if (set && std::find(set->begin(), set->end(), name) != set->end()) continue;
    missed += (missed.empty() ? "" : ", ") + property_words(name) + " \"" + value + "\"";
  }
  if (!missed.empty()) {
    back.problem = "its " + missed + " could not be set back after the upload replaced it (" +
                   (set ? std::string("the server refused") : set.message()) + ")";
  }
  return back;
}

}  // namespace plova
