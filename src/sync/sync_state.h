// sync/ keeps the address file and a CardDAV address book the same, both ways: what each side
// changed since the last run is found by content, merged field by field, and written to the
// other side under the conditions that keep a change made meanwhile from being lost.
//
// The sync state: what the address file and the address book last agreed on, kept in
// PLOVAFIL.SYN beside the address file. For the collection it names, the sync token of the last
// complete run and, for each entry by its UID, the card's href and ETag, a hash of the card's
// content and the sixteen fields as they were synced (the base a three-way merge starts from);
// while an upload of the whole collection is under way, the collection's properties it replaces.
// The file is replaced atomically (mode 0600) after every batch, so a run killed at any moment
// leaves the state of the last batch done; what came after it is found again by content.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/result.h"
#include "fileutil/vcard_mapping.h"

namespace plova {

inline constexpr std::string_view kSyncStateName = "PLOVAFIL.SYN";
// A state file of ours never comes near this; a larger one is refused unread.
inline constexpr std::size_t kSyncStateLimit = 256u * 1024u * 1024u;

struct SyncedEntry {
  std::string href;       // decoded path of the card on the server
  std::string etag;       // its ETag when last seen; empty when the server gave none
  std::string card_hash;  // content_hash() of the card as last seen
  RecordFields base;      // the entry's sixteen fields as last synced
};

struct SyncState {
  std::string collection;  // the address book's URL these entries belong to
  std::string sync_token;  // of the last complete run; empty: list every card next time
  std::map<std::string, SyncedEntry> entries;  // by UID
  // The collection's properties as they were before a run replaced the whole collection (which
  // takes them away), by qualified name: kept until they are set back.
  std::map<std::string, std::string> kept_properties;

  // The UID of the entry synced with the card at href, or empty.
  std::string uid_at(std::string_view href) const;
};

// Reads the state file at path; a missing file is an empty state. A damaged one is an error:
// a run never goes on from a state it cannot trust.
rt::Result<SyncState> load_sync_state(const std::string& path);
// Writes the state to path in one step (owner-only).
rt::Status save_sync_state(const std::string& path, const SyncState& state);

// The file's text and back, for the tests and the two functions above.
std::string sync_state_text(const SyncState& state);
rt::Result<SyncState> parse_sync_state(std::string_view text);

}  // namespace plova
