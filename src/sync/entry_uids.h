// sync/ keeps the address file and a CardDAV address book the same, both ways: what each side
// changed since the last run is found by content, merged field by field, and written to the
// other side under the conditions that keep a change made meanwhile from being lost.
//
// What the sync needs of the entries' identities, which the UID store keeps beside the address
// file (app/uid_store, docs/uid_store.md): each record's UID (every live record has one once the
// store is reconciled), what its card carries besides (REV, whether it is a company's), a row for
// an entry made from a card, new fingerprints for an entry the sync changed, and the rows written
// with the same care as the address file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/app.h"
#include "fileutil/vcard_mapping.h"

namespace plova {

class EntryUids {
 public:
  virtual ~EntryUids() = default;
  // The UID of the record at recno; empty for a deleted record that never had one.
  virtual std::string uid_of(uint32_t recno) = 0;
  // What a card of the record carries from the store (UID, REV, company).
  virtual CardIdentity identity_of(uint32_t recno) = 0;
  // The record at recno was just appended from `card`: its row takes the card's UID (a new one
  // where the card has none, or another entry holds it: `uid_taken`), REV and kind.
  virtual void added(uint32_t recno, const CardRecord& card, bool uid_taken) = 0;
  // The sync changed the record at recno (or brought it back) to `after`.
  virtual void changed(uint32_t recno, const RecordFields& after) = 0;
  // Writes what changed since the last save to the disk; an error text or empty.
  virtual std::string save() = 0;
};

// The UID store of the open address file (made where there is none), reconciled with it, so
// that every live entry has a UID. An error text or empty.
std::string open_entry_uids(App& app, std::unique_ptr<EntryUids>& uids);

}  // namespace plova
