#include "sync/address_sync.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "app/address_file.h"
#include "app/uid_store.h"
#include "base/file_ops.h"
#include "base/text_encoding.h"
#include "exchange/vcard.h"
#include "fileutil/vcard_exchange.h"
#include "runtime/runtime.h"
#include "sync/sync_state.h"
#include "sync/whole_upload.h"

namespace plova {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// How often a write refused with 412 is fetched, merged and tried again before the entry is
// left for the next run.
constexpr int kWriteTries = 3;

struct Local {
  uint32_t recno = 0;
  RecordFields fields;
  bool deleted = false;
  std::string uid;
  bool linked = false;  // synced with a card (from the state, or matched in this run)
};

enum class Work {
  kIncoming,       // a card the state does not know: link it to an entry or add one
  kServerChanged,  // its ETag moved: fetch, compare by content, merge
  kPushChange,     // changed here only: write the merged card under If-Match
  kDeleteThere,    // deleted here: DELETE under If-Match
  kDeleteHere,     // deleted on the server, unchanged here: mark the entry deleted
  kRecreateThere,  // deleted on the server, changed here: the change wins, the card comes back
  kForget,         // deleted on both sides
  kNewHere,        // an entry the server has never had
};

struct Item {
  Work work;
  std::string uid;   // the entry's, where known
  std::string href;  // the card's, where known
  std::size_t local = kNone;
};

std::string upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

std::string padded(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

// The entry form's test of the same name in the same book: the name key and the book code.
std::string name_and_book(const RecordFields& f) {
  return upper(padded(f[0], 22)) + upper(padded(f[1], 14)) + upper(padded(f[2], 1)) + "|" +
         padded(f[15], 1);
}

std::string shown_name(const RecordFields& f) {
  std::string last(f[0]), first(f[1]);
  while (!last.empty() && last.back() == ' ') last.pop_back();
  while (!first.empty() && first.back() == ' ') first.pop_back();
  return cp437_as_utf8(first.empty() ? last : last + ", " + first);
}

VcardVersion version_of(std::string_view card) {
  return card.find("VERSION:4.0") != std::string_view::npos ? VcardVersion::k40 : VcardVersion::k30;
}

// A UID as the last part of an href: letters, digits, '-', '_' and '.' kept, others as '_'.
std::string href_name(std::string_view uid) {
  std::string out;
  for (char c : uid) {
    const bool plain =
        std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
    out += plain ? c : '_';
  }
  return out.empty() ? std::string("card") : out;
}

std::string timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

class SyncRun {
 public:
  SyncRun(App& app, rt::CardDavClient& dav, const rt::AddressBookCollection& collection,
          EntryUids& uids, const SyncOptions& options, SyncSummary& summary)
      : app_(app),
        dav_(dav),
        collection_(collection),
        uids_(uids),
        options_(options),
        summary_(summary) {}

  std::string run();

 private:
  std::string read_entries();
  std::string list_server();
  bool whole_upload_fits() const;
  std::string upload_whole();
  std::string take_uploaded(const std::vector<OutgoingCard>& sent);
  std::string set_kept_properties_back();
  std::string confirmed_token(const std::string& old_token);
  void classify();
  bool guard_holds();
  std::string work_through(const std::vector<Item>& items);
  std::string fetch_for(const std::vector<Item>& items);
  std::string take(const Item& item);
  std::string take_incoming(const Item& item);
  std::string take_server_changed(const Item& item);
  std::string take_push(const Item& item);
  std::string take_delete_there(const Item& item);
  std::string take_delete_here(const Item& item);
  std::string take_recreate(const Item& item);
  std::string take_new_here(const Item& item);
  std::string settle(const std::string& uid, std::size_t local, const rt::FetchedCard& card,
                     const std::optional<RecordFields>& base);
  std::string push(const std::string& uid, std::size_t local, const RecordFields& base,
                   std::optional<rt::FetchedCard> server, const std::string& href);
  std::string write_here(std::size_t local, const RecordFields& fields);
  std::string append_here(const CardRecord& card);
  std::string save_batch();
  void keep_loser(const std::string& uid, const RecordFields& fields, const std::string& text,
                  const std::vector<std::string>& units);
  std::string card_for(std::size_t local, const RecordFields& fields, VcardVersion version);
  CardRecord record_of(const std::string& card_text);
  std::string new_href(const std::string& uid) const;

  App& app_;
  rt::CardDavClient& dav_;
  const rt::AddressBookCollection& collection_;
  EntryUids& uids_;
  const SyncOptions& options_;
  SyncSummary& summary_;

  std::optional<rt::Cp437Converter> to_cp437_;
  SyncState state_;
  std::vector<Local> locals_;
  std::map<std::string, std::size_t> by_uid_;
  std::multimap<std::string, std::size_t> by_name_;  // name_and_book() -> entries
  rt::CollectionListing listing_;
  std::map<std::string, std::string> listed_;  // href -> ETag
  std::set<std::string> removed_;
  std::vector<Item> items_;
  std::map<std::string, rt::FetchedCard> fetched_;
  std::set<std::string> missing_;
  std::size_t deletions_here_ = 0;
  std::size_t deletions_there_ = 0;
  bool created_ = false;  // a card was made on the server
};

std::string SyncRun::card_for(std::size_t local, const RecordFields& fields, VcardVersion version) {
  const Local& entry = locals_[local];
  CardIdentity identity = entry.recno != 0 ? uids_.identity_of(entry.recno) : CardIdentity{};
  if (identity.uid.empty()) identity.uid = entry.uid;
  return card_of_record(app_.vars, fields, version, identity);
}

CardRecord SyncRun::record_of(const std::string& card_text) {
  rt::Result<std::vector<rt::Vcard>> cards = rt::parse_vcards(card_text);
  if (!cards || cards->empty()) {
    CardRecord none;
    none.fields.assign(16, std::string());
    return none;
  }
  return record_of_card(app_.vars, cards->front(), *to_cp437_);
}

std::string SyncRun::new_href(const std::string& uid) const {
  rt::Result<std::string> path = rt::decoded_path(collection_.url);
  return (path ? *path : std::string("/")) + vdir_file_name(uid);
}

std::string SyncRun::read_entries() {
  rt::Table& table = *app_.rt.table;
  const std::vector<rt::FieldSpec>& specs = address_fields();
  std::vector<std::size_t> offsets;
  std::vector<std::size_t> widths;
  for (const rt::FieldSpec& spec : specs) {
    const std::optional<std::size_t> index = table.field_index(spec.name);
    if (!index) return "the address file has no field " + spec.name;
    offsets.push_back(table.field_offset(*index));
    widths.push_back(spec.length);
  }
  rt::Status scanned = table.scan([&](std::string_view record, uint32_t recno) {
    Local local;
    local.recno = recno;
    local.deleted = !record.empty() && record[0] == '*';
    for (std::size_t i = 0; i < offsets.size(); ++i) {
      local.fields.emplace_back(record.substr(offsets[i], widths[i]));
    }
    locals_.push_back(std::move(local));
    return rt::Status::ok();
  });
  if (!scanned) return scanned.message();
  for (std::size_t i = 0; i < locals_.size(); ++i) {
    by_name_.emplace(name_and_book(locals_[i].fields), i);
    locals_[i].uid = uids_.uid_of(locals_[i].recno);
    // A record copied with its UID (by another program) is a second entry: the first keeps it.
    if (!locals_[i].uid.empty() && !by_uid_.emplace(locals_[i].uid, i).second) {
      summary_.left_out.push_back("entry " + shown_name(locals_[i].fields) +
                                  ": its UID is another entry's too");
      locals_[i].uid.clear();
    }
  }
  return {};
}

std::string SyncRun::list_server() {
  rt::Result<rt::CollectionListing> listing = rt::Result<rt::CollectionListing>::error("");
  // A card written without an ETag in the answer may have been deleted since without a
  // listing by token telling (it came after the token): such a state lists everything.
  std::string token = state_.sync_token;
  for (const auto& [uid, entry] : state_.entries) {
    if (entry.etag.empty()) token.clear();
  }
  if (collection_.sync_collection) {
    listing = dav_.list_changes(collection_, token);
    if (!listing && listing.kind() == rt::ErrorKind::kInvalid) {
      listing = dav_.list_changes(collection_, "");
    }
  } else {
    listing = dav_.list_all(collection_);
  }
  if (!listing) return listing.message();
  listing_ = std::move(*listing);
  for (const rt::CardVersion& card : listing_.cards) listed_[card.href] = card.etag;
  removed_.insert(listing_.removed.begin(), listing_.removed.end());
  return {};
}

// A first upload of many entries into an address book listed empty, that the state knows
// nothing of: every item is a new entry for the server.
bool SyncRun::whole_upload_fits() const {
  if (options_.dry_run || !state_.entries.empty() || !listed_.empty()) return false;
  if (items_.size() < kWholeUploadLeast) return false;
  return std::all_of(items_.begin(), items_.end(),
                     [](const Item& item) { return item.work == Work::kNewHere; });
}

std::string SyncRun::upload_whole() {
  if (!whole_upload_fits()) return {};
  std::optional<WholeUploadPlan> plan = plan_whole_upload(dav_, collection_);
  if (!plan) return {};
  std::vector<OutgoingCard> cards;
  for (const Item& item : items_) {
    cards.push_back(
        {item.uid, card_for(item.local, locals_[item.local].fields, VcardVersion::k30)});
  }
  // What the replacement takes away is kept in the state first: a run killed after it sets it
  // back, and the UIDs the cards carry are on the disk before the cards are on the server.
  state_.kept_properties = plan->properties;
  if (std::string error = save_batch(); !error.empty()) return error;
  // Whatever the answer, the collection is listed again: a refused upload left it as it was (or
  // as another client made it), one whose answer was lost may have been taken all the same.
  send_whole_upload(dav_, collection_, *plan, cards);
  if (std::string error = set_kept_properties_back(); !error.empty()) return error;
  return take_uploaded(cards);
}

// Each card sent that the collection now holds under its UID is synced; those it does not hold
// go one by one after all, and any card of another client's comes in as it would in any run.
std::string SyncRun::take_uploaded(const std::vector<OutgoingCard>& sent) {
  std::set<std::string> uids;
  for (const OutgoingCard& card : sent) uids.insert(card.uid);
  rt::Result<UploadFound> found = find_uploaded(dav_, collection_, uids);
  if (!found) return found.message();
  std::vector<Item> rest;
  for (rt::FetchedCard& card : found->others) {
    rest.push_back({Work::kIncoming, "", card.href, kNone});
    fetched_[card.href] = std::move(card);
  }
  for (const Item& item : items_) {
    const auto placed = found->ours.find(item.uid);
    if (placed == found->ours.end()) {
      rest.push_back(item);
      continue;
    }
    locals_[item.local].linked = true;
    state_.entries[item.uid] = {placed->second.href, placed->second.etag, placed->second.card_hash,
                                locals_[item.local].fields};
    ++summary_.there.added;
  }
  listing_ = std::move(found->listing);
  listed_.clear();
  for (const rt::CardVersion& card : listing_.cards) listed_[card.href] = card.etag;
  items_ = std::move(rest);
  return save_batch();
}

// Properties kept before an upload of the whole collection, set back where it took them away.
std::string SyncRun::set_kept_properties_back() {
  if (options_.dry_run || state_.kept_properties.empty()) return {};
  const PropertiesBack back = set_properties_back(dav_, collection_, state_.kept_properties);
  if (!back.reached) return {};  // kept for the next run
  if (!back.problem.empty()) summary_.notes.push_back(back.problem);
  state_.kept_properties.clear();
  return save_batch();
}

void SyncRun::classify() {
  for (const auto& [uid, entry] : state_.entries) {
    const auto found = by_uid_.find(uid);
    const std::size_t local = found == by_uid_.end() ? kNone : found->second;
    const bool live = local != kNone && !locals_[local].deleted;
    if (local != kNone) locals_[local].linked = true;
    const auto seen = listed_.find(entry.href);
    const bool gone = listing_.complete ? seen == listed_.end() : removed_.count(entry.href) > 0;
    const bool server_changed =
        seen != listed_.end() && (seen->second.empty() || seen->second != entry.etag);
    const bool local_changed = live && !same_fields(locals_[local].fields, entry.base);
    Item item{Work::kForget, uid, entry.href, local};
    if (gone) {
      item.work = !live ? Work::kForget : local_changed ? Work::kRecreateThere : Work::kDeleteHere;
      if (item.work == Work::kDeleteHere) ++deletions_here_;
    } else if (server_changed) {
      item.work = Work::kServerChanged;
    } else if (!live) {
      item.work = Work::kDeleteThere;
      ++deletions_there_;
    } else if (local_changed) {
      item.work = Work::kPushChange;
    } else {
      continue;
    }
    items_.push_back(std::move(item));
  }
  std::set<std::string> synced_hrefs;
  for (const auto& [uid, entry] : state_.entries) synced_hrefs.insert(entry.href);
  std::vector<Item> incoming;
  for (const auto& [href, etag] : listed_) {
    if (synced_hrefs.count(href) == 0) incoming.push_back({Work::kIncoming, "", href, kNone});
  }
  items_.insert(items_.begin(), incoming.begin(), incoming.end());
  for (std::size_t i = 0; i < locals_.size(); ++i) {
    if (!locals_[i].linked && !locals_[i].deleted && !locals_[i].uid.empty()) {
      items_.push_back({Work::kNewHere, locals_[i].uid, "", i});
    }
  }
}

bool SyncRun::guard_holds() {
  if (options_.force) return true;
  std::size_t live_here = 0;
  for (const Local& local : locals_) live_here += local.deleted ? 0 : 1;
  std::size_t cards_there = listed_.size();
  if (!listing_.complete) {
    // Unchanged cards are not listed: count the synced ones still there.
    cards_there = 0;
    for (const auto& [uid, entry] : state_.entries) {
      cards_there += removed_.count(entry.href) == 0 && listed_.count(entry.href) == 0 ? 1 : 0;
    }
    cards_there += listed_.size();
  }
  const std::string go_on = "; nothing was changed (give --force to go on)";
  if (!state_.entries.empty() && cards_there == 0) {
    summary_.stopped = "the address book " + collection_.url + " is empty, but it held " +
                       std::to_string(state_.entries.size()) + " cards at the last sync" + go_on;
  } else if (deletions_here_ * 2 > live_here) {
    summary_.stopped = "the run would delete " + std::to_string(deletions_here_) + " of the " +
                       std::to_string(live_here) + " entries of the address file, more than half" +
                       go_on;
  } else if (deletions_there_ * 2 > cards_there) {
    summary_.stopped = "the run would delete " + std::to_string(deletions_there_) + " of the " +
                       std::to_string(cards_there) + " cards on the server, more than half" + go_on;
  }
  return summary_.stopped.empty();
}

std::string SyncRun::fetch_for(const std::vector<Item>& items) {
  std::vector<std::string> hrefs;
  for (const Item& item : items) {
    const bool wanted = item.work == Work::kIncoming || item.work == Work::kServerChanged ||
                        item.work == Work::kPushChange;
    if (wanted && fetched_.count(item.href) == 0) hrefs.push_back(item.href);
  }
  if (hrefs.empty()) return {};
  rt::Result<rt::FetchedCards> got = dav_.fetch(collection_, hrefs);
  if (!got) return got.message();
  for (rt::FetchedCard& card : got->cards) {
    std::string href = card.href;
    fetched_[href] = std::move(card);
  }
  missing_.insert(got->missing.begin(), got->missing.end());
  return {};
}

std::string SyncRun::write_here(std::size_t local, const RecordFields& fields) {
  Local& entry = locals_[local];
  if (same_fields(entry.fields, fields) && !entry.deleted) return {};
  if (!options_.dry_run) {
    rt::Table& table = *app_.rt.table;
    std::vector<std::pair<std::string, std::string>> values;
    for (std::size_t i = 0; i < address_fields().size(); ++i) {
      values.emplace_back(address_fields()[i].name, fields[i]);
    }
    rt::Status status = table.go_to(entry.recno);
    if (status) status = table.replace(values);
    if (status && entry.deleted) status = table.recall();
    if (!status) return status.message();
    uids_.changed(entry.recno, fields);
  }
  if (name_and_book(entry.fields) != name_and_book(fields)) {
    by_name_.emplace(name_and_book(fields), local);
  }
  entry.fields = fields;
  if (entry.deleted) {
    entry.deleted = false;
    ++summary_.here.added;
  } else {
    ++summary_.here.changed;
  }
  return {};
}

std::string SyncRun::append_here(const CardRecord& card) {
  Local local;
  local.fields = card.fields;
  local.linked = true;
  const bool uid_taken = !card.uid.empty() && by_uid_.count(card.uid) != 0;
  if (options_.dry_run) {
    local.uid =
        !card.uid.empty() && !uid_taken ? card.uid : "new-" + std::to_string(locals_.size());
  } else {
    rt::Table& table = *app_.rt.table;
    std::vector<std::pair<std::string, std::string>> values;
    for (std::size_t i = 0; i < address_fields().size(); ++i) {
      values.emplace_back(address_fields()[i].name, card.fields[i]);
    }
    if (rt::Status status = table.append(values); !status) return status.message();
    local.recno = table.recno();
    uids_.added(local.recno, card, uid_taken);
    local.uid = uids_.uid_of(local.recno);
  }
  by_uid_[local.uid] = locals_.size();
  by_name_.emplace(name_and_book(local.fields), locals_.size());
  locals_.push_back(std::move(local));
  ++summary_.here.added;
  return {};
}

void SyncRun::keep_loser(const std::string& uid, const RecordFields& fields,
                         const std::string& text, const std::vector<std::string>& units) {
  std::string joined;
  for (const std::string& unit : units) joined += (joined.empty() ? "" : ", ") + unit;
  const std::string name = href_name(uid) + "-" + timestamp() + ".vcf";
  const std::string path = options_.conflicts_dir + "/" + name;
  const std::string loser =
      options_.prefer == Prefer::kServer ? "the address file's" : "the server's";
  std::string line =
      shown_name(fields) + ": " + joined + " changed on both sides; " + loser + " version ";
  if (options_.dry_run) {
    line += "would go to " + path;
  } else {
    ::mkdir(options_.conflicts_dir.c_str(), 0700);
    rt::Status written = rt::replace_file_atomically(path, text, 0600);
    line += written ? "is in " + path : "could not be kept: " + written.message();
  }
  summary_.conflicts.push_back(line);
}

std::string SyncRun::push(const std::string& uid, std::size_t local, const RecordFields& base,
                          std::optional<rt::FetchedCard> server, const std::string& href) {
  for (int attempt = 0; attempt < kWriteTries; ++attempt) {
    const RecordFields& fields = locals_[local].fields;
    std::string text;
    rt::WriteCondition condition;
    if (server) {
      const VcardVersion version = version_of(server->text);
      text = patched_card(server->text, card_for(local, base, version),
                          card_for(local, fields, version), uid);
      condition.etag = server->etag;
      // A card the server listed without an ETag can only be written unconditionally.
    } else {
      text = card_for(local, fields, VcardVersion::k30);
      condition.create = true;
    }
    SyncedEntry entry{href, "", content_hash(text), fields};
    if (options_.dry_run) {
      ++(server ? summary_.there.changed : summary_.there.added);
      return {};
    }
    rt::Result<rt::WriteAnswer> answer = dav_.put(collection_, href, text, condition);
    if (!answer) return answer.message();
    if (answer->outcome == rt::WriteOutcome::kDone) {
      created_ = created_ || condition.create;
      entry.etag = answer->etag;
      state_.entries[uid] = std::move(entry);
      ++(server ? summary_.there.changed : summary_.there.added);
      return {};
    }
    // 412: the card changed under us (or one is there already). Fetch it and merge again.
    rt::Result<rt::FetchedCards> again = dav_.fetch(collection_, {href});
    if (!again) return again.message();
    if (again->cards.empty()) {
      server.reset();
      continue;
    }
    rt::FetchedCard current = again->cards.front();
    const RecordFields remote = record_of(current.text).fields;
    const bool ours = uid_of_card(current.text) == uid;
    const std::optional<RecordFields> merge_base =
        server && ours ? std::optional<RecordFields>(base) : std::nullopt;
    if (!ours && !server) {
      // Another client's card stands at the place this one was to go: it takes another.
      return push(uid, local, base, std::nullopt, new_href(uid + "-" + timestamp()));
    }
    MergedFields merged = merge_fields(merge_base, fields, remote, options_.prefer);
    if (!merged.conflicts.empty()) {
      keep_loser(uid, fields,
                 options_.prefer == Prefer::kServer ? card_for(local, fields, VcardVersion::k30)
                                                    : current.text,
                 merged.conflicts);
    }
    if (std::string error = write_here(local, merged.fields); !error.empty()) return error;
    if (same_fields(merged.fields, remote)) {
      state_.entries[uid] = {href, current.etag, content_hash(current.text), merged.fields};
      return {};
    }
    server = current;
  }
  summary_.left_out.push_back("entry " + shown_name(locals_[local].fields) +
                              ": its card kept changing on the server; it is synced next time");
  return {};
}

// A card fetched for an entry synced before (base) or found on both sides (no base).
std::string SyncRun::settle(const std::string& uid, std::size_t local, const rt::FetchedCard& card,
                            const std::optional<RecordFields>& base) {
  const RecordFields remote = record_of(card.text).fields;
  const SyncedEntry* entry = state_.entries.count(uid) ? &state_.entries[uid] : nullptr;
  if (entry != nullptr && base && content_hash(card.text) == entry->card_hash) {
    // Only the ETag moved (a PUT answered without one, a server re-serialising): same card.
    state_.entries[uid].etag = card.etag;
    if (locals_[local].deleted)
      return take_delete_there({Work::kDeleteThere, uid, card.href, local});
    if (!same_fields(locals_[local].fields, *base)) return push(uid, local, *base, card, card.href);
    return {};
  }
  Local& here = locals_[local];
  if (here.deleted && base && same_fields(remote, *base)) {
    state_.entries[uid].etag = card.etag;
    return take_delete_there({Work::kDeleteThere, uid, card.href, local});
  }
  RecordFields merged_fields;
  if (here.deleted) {
    // Deleted here, changed there: the change wins and the entry comes back.
    merged_fields = remote;
    summary_.conflicts.push_back(shown_name(remote) +
                                 ": deleted here but changed on the server; it is kept, with the "
                                 "server's changes");
  } else {
    MergedFields merged = merge_fields(base, here.fields, remote, options_.prefer);
    if (!merged.conflicts.empty()) {
      keep_loser(uid, here.fields,
                 options_.prefer == Prefer::kServer
                     ? card_for(local, here.fields, version_of(card.text))
                     : card.text,
                 merged.conflicts);
    }
    merged_fields = merged.fields;
  }
  if (std::string error = write_here(local, merged_fields); !error.empty()) return error;
  state_.entries[uid] = {card.href, card.etag, content_hash(card.text), remote};
  if (!same_fields(merged_fields, remote)) return push(uid, local, remote, card, card.href);
  return {};
}

std::string SyncRun::take_incoming(const Item& item) {
  const auto found = fetched_.find(item.href);
  if (found == fetched_.end()) return {};  // gone again since the listing
  const rt::FetchedCard& card = found->second;
  const CardRecord record = record_of(card.text);
  const RecordFields& remote = record.fields;
  const std::string card_uid = record.uid;
  // The same entry on both sides: by its UID, else by its name in its book.
  std::size_t match = kNone;
  if (const auto by_uid = by_uid_.find(card_uid); !card_uid.empty() && by_uid != by_uid_.end()) {
    if (!locals_[by_uid->second].linked) match = by_uid->second;
  }
  const std::string key = name_and_book(remote);
  bool taken = false;
  const auto [first, last] = by_name_.equal_range(key);
  for (auto at = first; at != last && match == kNone; ++at) {
    const std::size_t i = at->second;
    if (locals_[i].deleted || name_and_book(locals_[i].fields) != key) continue;
    if (!locals_[i].linked && !locals_[i].uid.empty()) {
      match = i;
    } else {
      taken = true;
    }
  }
  if (match != kNone) {
    locals_[match].linked = true;
    return settle(locals_[match].uid, match, card, std::nullopt);
  }
  if (!record.named) {
    summary_.left_out.push_back("card " + card.href +
                                ": no family name, ORG or FN to file it under");
    return {};
  }
  if (taken) {
    summary_.left_out.push_back("card " + card.href + " (" + record.name +
                                "): the address file holds that name in that book already");
    return {};
  }
  if (std::string error = append_here(record); !error.empty()) return error;
  const std::string uid = locals_.back().uid;
  state_.entries[uid] = {card.href, card.etag, content_hash(card.text), remote};
  return {};
}

std::string SyncRun::take_server_changed(const Item& item) {
  const auto found = fetched_.find(item.href);
  if (found == fetched_.end()) {
    // Gone since the listing: as a card deleted on the server.
    const bool live = item.local != kNone && !locals_[item.local].deleted;
    if (!live) {
      state_.entries.erase(item.uid);
      return {};
    }
    return same_fields(locals_[item.local].fields, state_.entries[item.uid].base)
               ? take_delete_here(item)
               : take_recreate(item);
  }
  if (item.local == kNone) {
    // The entry is gone from the address file (optimized away) but changed on the server: the
    // change wins, and the entry comes back.
    CardRecord record = record_of(found->second.text);
    if (record.uid.empty()) record.uid = item.uid;
    const RecordFields remote = record.fields;
    summary_.conflicts.push_back(shown_name(remote) +
                                 ": deleted here but changed on the server; it is kept, with the "
                                 "server's changes");
    state_.entries.erase(item.uid);
    if (std::string error = append_here(record); !error.empty()) return error;
    state_.entries[locals_.back().uid] = {item.href, found->second.etag,
                                          content_hash(found->second.text), remote};
    return {};
  }
  return settle(item.uid, item.local, found->second, state_.entries[item.uid].base);
}

std::string SyncRun::take_push(const Item& item) {
  const auto found = fetched_.find(item.href);
  const SyncedEntry entry = state_.entries[item.uid];
  if (found == fetched_.end()) return take_recreate(item);
  return push(item.uid, item.local, entry.base, found->second, item.href);
}

std::string SyncRun::take_delete_there(const Item& item) {
  const SyncedEntry entry = state_.entries[item.uid];
  if (options_.dry_run) {
    ++summary_.there.deleted;
    return {};
  }
  rt::Result<rt::WriteAnswer> answer = dav_.remove(collection_, item.href, entry.etag);
  if (!answer) return answer.message();
  if (answer->outcome == rt::WriteOutcome::kDone) {
    state_.entries.erase(item.uid);
    ++summary_.there.deleted;
    return {};
  }
  // 412: changed on the server since; the change wins over the deletion.
  rt::Result<rt::FetchedCards> again = dav_.fetch(collection_, {item.href});
  if (!again) return again.message();
  if (again->cards.empty()) {
    state_.entries.erase(item.uid);
    return {};
  }
  if (item.local == kNone) {
    fetched_[item.href] = again->cards.front();
    return take_server_changed(item);
  }
  return settle(item.uid, item.local, again->cards.front(), entry.base);
}

std::string SyncRun::take_delete_here(const Item& item) {
  Local& local = locals_[item.local];
  if (!options_.dry_run) {
    rt::Table& table = *app_.rt.table;
    rt::Status status = table.go_to(local.recno);
    if (status) status = table.mark_deleted();
    if (!status) return status.message();
  }
  local.deleted = true;
  state_.entries.erase(item.uid);
  ++summary_.here.deleted;
  return {};
}

std::string SyncRun::take_recreate(const Item& item) {
  summary_.conflicts.push_back(shown_name(locals_[item.local].fields) +
                               ": deleted on the server but changed here; it is kept, and put "
                               "back on the server");
  state_.entries.erase(item.uid);
  return push(item.uid, item.local, locals_[item.local].fields, std::nullopt, item.href);
}

std::string SyncRun::take_new_here(const Item& item) {
  if (locals_[item.local].linked) return {};
  locals_[item.local].linked = true;
  return push(item.uid, item.local, locals_[item.local].fields, std::nullopt, new_href(item.uid));
}

std::string SyncRun::take(const Item& item) {
  switch (item.work) {
    case Work::kIncoming:
      return take_incoming(item);
    case Work::kServerChanged:
      return take_server_changed(item);
    case Work::kPushChange:
      return take_push(item);
    case Work::kDeleteThere:
      return take_delete_there(item);
    case Work::kDeleteHere:
      return take_delete_here(item);
    case Work::kRecreateThere:
      return take_recreate(item);
    case Work::kForget:
      state_.entries.erase(item.uid);
      return {};
    case Work::kNewHere:
      return take_new_here(item);
  }
  return {};
}

std::string SyncRun::save_batch() {
  if (options_.dry_run) return {};
  if (rt::Status flushed = app_.rt.table->flush(); !flushed) return flushed.message();
  if (std::string error = uids_.save(); !error.empty()) return error;
  rt::Status saved = save_sync_state(options_.state_path, state_);
  return saved ? std::string() : saved.message();
}

std::string SyncRun::work_through(const std::vector<Item>& items) {
  for (std::size_t from = 0; from < items.size(); from += options_.batch) {
    const std::vector<Item> batch(
        items.begin() + static_cast<long>(from),
        items.begin() + static_cast<long>(std::min(items.size(), from + options_.batch)));
    if (std::string error = fetch_for(batch); !error.empty()) return error;
    std::string error;
    for (const Item& item : batch) {
      error = take(item);
      if (!error.empty()) break;
    }
    // What was done before a failure is kept: the next run goes on from there.
    if (std::string saved = save_batch(); error.empty()) error = saved;
    for (const Item& item : batch) fetched_.erase(item.href);
    if (!error.empty()) return error;
  }
  return {};
}

// The token of the listing the run began with stands before the run's own writes: a card this
// run made and another client deleted before the next run would never be named by it. So after
// a run that made cards the changes since that token are listed once more; when they are all
// this run's own (every card with the ETag written, every removal of a card no longer synced),
// the new token stands after them. Otherwise the old one is kept and the next run lists the
// same changes again, which it takes in its stride.
std::string SyncRun::confirmed_token(const std::string& old_token) {
  rt::Result<rt::CollectionListing> since = dav_.list_changes(collection_, old_token);
  if (!since) return old_token;
  std::map<std::string, std::string> etag_at;
  for (const auto& [uid, entry] : state_.entries) etag_at[entry.href] = entry.etag;
  for (const rt::CardVersion& card : since->cards) {
    const auto ours = etag_at.find(card.href);
    if (ours == etag_at.end() || ours->second.empty() || ours->second != card.etag) {
      return old_token;
    }
  }
  for (const std::string& href : since->removed) {
    if (etag_at.count(href) != 0) return old_token;
  }
  return since->sync_token.empty() ? old_token : since->sync_token;
}

std::string SyncRun::run() {
  summary_.collection = collection_.url;
  summary_.dry_run = options_.dry_run;
  rt::Result<rt::Cp437Converter> converter = rt::Cp437Converter::open(rt::TextEncoding::kUtf8);
  if (!converter) return converter.message();
  to_cp437_.emplace(std::move(*converter));
  rt::Result<SyncState> state = load_sync_state(options_.state_path);
  if (!state) return state.message();
  state_ = std::move(*state);
  if (state_.collection != collection_.url) {
    // Another address book: nothing of the last one's state holds for it.
    state_ = SyncState{};
    state_.collection = collection_.url;
  }
  if (std::string error = read_entries(); !error.empty()) return error;
  if (std::string error = set_kept_properties_back(); !error.empty()) return error;
  if (std::string error = list_server(); !error.empty()) return error;
  classify();
  if (!guard_holds()) return {};
  if (std::string error = upload_whole(); !error.empty()) return error;
  if (std::string error = work_through(items_); !error.empty()) return error;
  if (options_.dry_run) return {};
  // The run's changes and deletions of cards that were there at the listing are named by any
  // later listing from its token; a card it made is not, when another client deletes it first.
  state_.sync_token = created_ && collection_.sync_collection ? confirmed_token(listing_.sync_token)
                                                              : listing_.sync_token;
  rt::Status saved = save_sync_state(options_.state_path, state_);
  return saved ? std::string() : saved.message();
}

std::string plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string counts_text(const SyncCounts& c) {
  return std::to_string(c.added) + " added, " + std::to_string(c.changed) + " changed, " +
         std::to_string(c.deleted) + " deleted";
}

}  // namespace

std::string sync_address_book(App& app, rt::CardDavClient& dav,
                              const rt::AddressBookCollection& collection,
                              const SyncOptions& options, SyncSummary& summary) {
  if (std::string error = open_for_exchange(app, Exchange::kImport); !error.empty()) {
    return error.find("import again") != std::string::npos
               ? "the address file " + address_file_name(app) +
                     " is open in plova: go back to plova's main menu, or leave plova, and "
                     "sync again"
               : error;
  }
  const bool hidden = app.rt.modes.deleted_hidden;
  app.rt.modes.deleted_hidden = false;
  std::unique_ptr<EntryUids> uids;
  std::string error = open_entry_uids(app, uids);
  if (error.empty()) {
    SyncRun run(app, dav, collection, *uids, options, summary);
    error = run.run();
  }
  uids.reset();
  app.rt.modes.deleted_hidden = hidden;
  if (std::string counted = count_active_records(app); error.empty()) error = counted;
  app.rt.close_all();
  return error;
}

std::string sync_summary_text(const SyncSummary& s) {
  std::string out =
      "Address book " + s.collection + (s.dry_run ? " (a dry run: nothing changed)" : "") + "\n";
  if (!s.stopped.empty()) return out + "Stopped: " + s.stopped + ".\n";
  const char* verb = s.dry_run ? "would be " : "";
  out += std::string("In the address file: ") + verb + counts_text(s.here) + ".\n";
  out += std::string("On the server: ") + verb + counts_text(s.there) + ".\n";
  out += "Conflicts: " + std::to_string(s.conflicts.size()) + "\n";
  for (const std::string& line : s.conflicts) out += "  " + line + "\n";
  if (!s.left_out.empty()) {
    out += "Left out: " + plural(s.left_out.size(), "item", "items") + "\n";
    for (const std::string& line : s.left_out) out += "  " + line + "\n";
  }
  for (const std::string& line : s.notes) out += "The address book itself: " + line + ".\n";
  return out;
}

}  // namespace plova
