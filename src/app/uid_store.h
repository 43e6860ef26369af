// The UID store: what the program keeps about entries beyond their sixteen fields, in a table
// of its own beside the address file (PLOVAFIL.UID), so that the address file keeps its layout
// for every other program. Row n speaks of record n: the entry's vCard UID, fingerprints of the
// record and of its name as they were when the row was last written, the time of the entry's
// last change where it is known, and whether the entry is a company. Other companions keep more
// of their own there (the CardDAV sync its href and etag) in fields they add: every reader takes
// the fields it knows by name and keeps the others as they are. docs/uid_store.md has the format.
//
// The rows follow their records wherever the records are renumbered (optimize, reload, and the
// backup, beside which they are written as PLOVAFIL.HLU); the entry form writes the row of each
// entry it adds or changes. Where the address file was changed by another program, or a step was
// cut short between the address file and its store, `reconcile_uids` finds each entry's row again
// by its fingerprint or, at its own place, by its name.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/address_file.h"
#include "app/app.h"
#include "base/clock.h"
#include "base/result.h"
#include "storage/table.h"

namespace plova {

// The longest UID the store holds; a card's longer UID is not kept (its entry gets one of ours).
inline constexpr std::size_t kUidLength = 128;

// The names of the store's own fields.
inline constexpr std::string_view kUidField = "UID";
inline constexpr std::string_view kFingerprintField = "FPRINT";
inline constexpr std::string_view kNameKeyField = "NAMEKEY";
inline constexpr std::string_view kRevField = "REV";
inline constexpr std::string_view kKindField = "KIND";

// The layout of a new store: the fields above.
const std::vector<rt::FieldSpec>& uid_store_fields();

// What the store says of one entry.
struct EntryIds {
  std::string uid;          // empty: none given yet
  std::string fingerprint;  // record_fingerprint() of the record when the row was written
  std::string name_key;     // name_fingerprint() of the record then
  std::string rev;          // UTC "YYYYMMDDTHHMMSSZ" of the entry's last change, empty: unknown
  bool company = false;     // the entry came from a company's card
  friend bool operator==(const EntryIds&, const EntryIds&) = default;
};

// A fingerprint of the sixteen fields (their text without trailing blanks), and one of the name
// as the index sees it (last name, first name and initial in capitals): 16 hexadecimal digits.
std::string record_fingerprint(const RecordFields& fields);
std::string name_fingerprint(const RecordFields& fields);
// A new random UID (a version 4 UUID in small letters).
std::string new_uid();
// A 64-bit hash of a UID, for telling whether an entry has it already.
uint64_t uid_hash(std::string_view uid);
// The name of a card's file in a directory of one card per file (a vdir): the UID and ".vcf"
// where the UID is made of letters, digits, "_", ".", "-" and "+" alone (and is no longer than
// 200 characters, not beginning with "."), else 32 hexadecimal digits made from it and ".vcf".
std::string vdir_file_name(std::string_view uid);
// The clock's local time now as a UTC time for REV: "YYYYMMDDTHHMMSSZ".
std::string utc_stamp(rt::Clock& clock);
// A REV value as a card gives it (basic or extended ISO 8601, UTC or with an offset, or a date
// alone) in the store's form, or empty when it is none of these.
std::string normal_rev(std::string_view rev);

// The store as a table open for work (locked, as the address file is).
class UidStore {
 public:
  // Opens the store at host; an error of kind kMissing where there is none. A store that lacks
  // one of the fields of uid_store_fields() is rewritten with it first, its other fields kept.
  static rt::Result<UidStore> open(const std::string& host);
  // The same, creating an empty store where there is none.
  static rt::Result<UidStore> open_or_create(const std::string& host);
  // Opens the store at host only to read it, as other programs read a table: no lock is taken,
  // its layout stays as it is (a field it lacks reads as blank) and every write is refused. For
  // a reader that never writes (plova-find); an error of kind kMissing where there is none.
  static rt::Result<UidStore> open_to_read(const std::string& host);

  UidStore(UidStore&&) noexcept = default;
  UidStore& operator=(UidStore&&) noexcept = default;

  const std::string& path() const { return table_.path(); }
  uint32_t rows() const { return table_.reccount(); }
  const std::vector<rt::FieldSpec>& fields() const { return table_.fields(); }

  // The row of record recno; blank past the last row.
  rt::Result<EntryIds> row(uint32_t recno);
  // Any field of that row, trimmed (also a field another program added); empty past the last row.
  rt::Result<std::string> field(uint32_t recno, std::string_view name);
  // Writes the store's own fields of row recno (blank rows are added up to it first); other
  // fields of the row stay as they are.
  rt::Status put(uint32_t recno, const EntryIds& ids);
  // Writes some fields of row recno, as put() does.
  rt::Status put_fields(uint32_t recno,
                        const std::vector<std::pair<std::string, std::string>>& values);
  // Adds fields (a companion's own) to the store's layout where it lacks them, rewriting it.
  rt::Status add_fields(const std::vector<rt::FieldSpec>& more);
  // Writes the rows, each at its record number, as put() does, those past the last row with
  // one write a batch.
  rt::Status put_rows(std::vector<std::pair<uint32_t, EntryIds>> rows);
  // The uid_hash() of every UID of the first `rows` rows, sorted.
  rt::Result<std::vector<uint64_t>> uid_hashes(uint32_t rows);
  // Writes the store anew in its place: row i from row sources[i - 1] (0: a blank row), every
  // field kept, and then `change` sets the store's own fields of the row from those it had.
  using RowChange = std::function<void(uint32_t row, EntryIds& ids)>;
  rt::Status rewrite(const std::vector<uint32_t>& sources, const RowChange& change);
  // Hands every row to sink, in order; the row's fields by name are read with row_field.
  rt::Status scan(const std::function<rt::Status(uint32_t recno)>& sink);
  // A field of the row scan() is handing over, trimmed.
  std::string row_field(std::string_view name) const;
  // Forces what was written to the disk.
  rt::Status flush() { return table_.flush(); }
  rt::Status close() { return table_.close(); }

 private:
  explicit UidStore(rt::Table table) : table_(std::move(table)) {}
  // Appends blank rows until the store has `count`.
  rt::Status grow_to(uint32_t count);
  rt::Status write_row(uint32_t recno,
                       const std::vector<std::pair<std::string, std::string>>& values);

  rt::Table table_;
  std::string_view scanned_;  // the record scan() is handing over
};

// Names as typed (for messages) and host paths: the address file's store
// (PER_PATH + ADDRBOOK + ".UID") and the store beside a backup file (its name with ".HLU" for
// ".HLD").
std::string uid_store_name(const App& app);
std::string uid_store_host_path(App& app);
std::string backup_uid_store_name(const std::string& backup_name);

// What the entry form writes after it stored an entry at recno: the new fingerprints, the time
// now as its last change, and for an entry added (or one whose row spoke of another record) a
// UID of its own. Only where a store exists: the program makes none of its own accord. An error
// text or empty.
std::string note_entry_written(App& app, uint32_t recno, const RecordFields* before,
                               const RecordFields& after);

// Brings the store of the open address file (created where there is none) in line with it: each
// record finds its row at its place by its fingerprint, else any other row of the same
// fingerprint (a record moved by another program), else the row at its place when the name there
// is its own (an entry edited by another program; its last change is then unknown), else a new
// row. Every record not marked deleted then has a UID. What changed is written to the store. An
// error text (the store named as typed) or empty.
std::string reconcile_uids(App& app, UidStore& store);
// Opens the store of the open address file (created where there is none) and reconciles it, for
// a pass that needs each entry's UID (an export) or the UIDs entries hold (an import).
rt::Result<UidStore> reconciled_uid_store(App& app);

// A store for a copy of a table, made beside the store it is to replace and put in its place by
// commit(): row i is row rows[i - 1] of the source store (a blank row where it has none), all
// fields kept. Dropped uncommitted, it leaves nothing behind.
class UidStoreCopy {
 public:
  // Nothing (no copy to make) where there is no source store.
  static rt::Result<std::optional<UidStoreCopy>> make(const std::string& source_host,
                                                      const std::string& target_host,
                                                      const std::vector<uint32_t>& rows);
  UidStoreCopy(UidStoreCopy&&) noexcept = default;
  UidStoreCopy& operator=(UidStoreCopy&&) noexcept = default;
  ~UidStoreCopy();
  rt::Status commit();

 private:
  UidStoreCopy(rt::Table table, std::string target)
      : table_(std::move(table)), target_(std::move(target)) {}
  std::optional<rt::Table> table_;
  std::string target_;
};

// The temporary name a store copy is written under before it takes target's place.
std::string uid_store_copy_path(const std::string& target_host);

}  // namespace plova
