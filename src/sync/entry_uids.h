// sync/ keeps the address file and a CardDAV address book the same, both ways: what each side
// changed since the last run is found by content, merged field by field, and written to the
// other side under the conditions that keep a change made meanwhile from being lost.
//
// What the sync needs of the entries' vCard UIDs, which the vCard exchange keeps beside the
// address file: the UID of each record (a record that has none is given one), a card's own UID
// for the entry made from it, and the changes written with the same care as the address file.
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
  // The UID of the record at recno, whose fields are given.
  virtual std::string uid_of(uint32_t recno, const RecordFields& fields) = 0;
  // The record at recno (just appended from a card) takes the card's UID.
  virtual void assign(uint32_t recno, const RecordFields& fields, const std::string& uid) = 0;
  // The record at recno was changed by the sync from `before` to `after`.
  virtual void changed(uint32_t recno, const RecordFields& before, const RecordFields& after) = 0;
  // Writes what changed since the last save; an error text or empty.
  virtual std::string save() = 0;
};

// The UIDs of the open address file's entries from the store beside it (made where there is
// none), every live entry given one. An error text or empty.
std::string open_entry_uids(App& app, std::unique_ptr<EntryUids>& uids);

}  // namespace plova
