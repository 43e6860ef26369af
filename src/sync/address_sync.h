// sync/ keeps the address file and a CardDAV address book the same, both ways: what each side
// changed since the last run is found by content, merged field by field, and written to the
// other side under the conditions that keep a change made meanwhile from being lost.
//
// One sync run of the address file with an address book. The address file is held under its
// lock throughout. The server's changes since the last run are listed first (by sync token where
// the server keeps them, else every ETag), and every decision is made before anything is
// written, so that a run that would delete more than half of either side, or that finds the
// address book empty after it held cards, stops having changed nothing. The cards are then
// fetched in batches, merged and written both ways, batch by batch, each batch ending with the
// address file flushed and the sync state replaced: a run cut short anywhere is finished by the
// next one, which finds what the last one did by content. The first upload of many entries into
// an empty address book goes as one request where the server takes it (sync/whole_upload).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/app.h"
#include "network/carddav_client.h"
#include "sync/card_merge.h"
#include "sync/entry_uids.h"

namespace plova {

struct SyncOptions {
  bool dry_run = false;  // decide and tell, change nothing on either side
  bool force = false;    // go on past the mass-delete guard
  Prefer prefer = Prefer::kAddressFile;
  std::string conflicts_dir;  // host path where the losing versions go
  std::string state_path;     // host path of the sync state file
  std::size_t batch = 500;    // entries between two saves of the state
};

struct SyncCounts {
  std::size_t added = 0;
  std::size_t changed = 0;
  std::size_t deleted = 0;
};

struct SyncSummary {
  std::string collection;
  SyncCounts here;                     // in the address file, from the server
  SyncCounts there;                    // on the server, from the address file
  std::vector<std::string> conflicts;  // one line each: the entry, the units, where the loser went
  std::vector<std::string> left_out;   // cards or entries not synced, and why
  std::vector<std::string> notes;      // what went wrong with the address book's own properties
  std::string stopped;  // why the run stopped before changing anything (the guard), or empty
  bool dry_run = false;
};

// Syncs the address file (opened here under its lock with its UID store, closed after) with the
// collection. An error text or empty; the summary tells what was done also when a failure
// stopped the run.
std::string sync_address_book(App& app, rt::CardDavClient& dav,
                              const rt::AddressBookCollection& collection,
                              const SyncOptions& options, SyncSummary& summary);

// The summary as lines for the user (UTF-8, each ending with a line feed).
std::string sync_summary_text(const SyncSummary& summary);

}  // namespace plova
