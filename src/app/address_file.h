// The address file: its record layout, its names in the data directory, its index key, the
// creation of an empty file with its index, and the count of active records.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/file_lock.h"
#include "storage/table.h"

namespace plova {

inline constexpr const char* kAddressKey = "UPPER(LASTNAME)+UPPER(FIRSTNAME)+UPPER(MIDINIT)";

// The sixteen fields in record order.
const std::vector<rt::FieldSpec>& address_fields();

// The sixteen fields of an address record in record order, code page 437 as stored.
using RecordFields = std::vector<std::string>;
// The place of each field in RecordFields (and in address_fields()).
enum AddressField : std::size_t {
  LASTNAME,
  FIRSTNAME,
  MIDINIT,
  TITLE,
  ADDR1,
  ADDR2,
  CITY,
  STATE,
  ZIP,
  ZIP2,
  ACDE,
  PHONE,
  WACDE,
  WPHONE,
  NOTE,
  BOOK,
  kAddressFieldCount
};
// The sixteen fields of the table's current record, taken by name: a table made by another
// program may hold them in another order among fields of its own.
RecordFields record_fields(const rt::Table& table);

// Typed (DOS) names: PER_PATH + ADDRBOOK + ".DBF" / ".NTX".
std::string address_file_name(const App& app);
std::string index_file_name(const App& app);
// Host paths of the same, or empty when the drive is not ready.
std::string address_file_host_path(App& app);
std::string index_file_host_path(App& app);
bool address_file_exists(App& app);
bool index_file_exists(App& app);

// Opens the address file into app.rt.table, with its index (key order, first record) or
// without; an error text (shown by the caller) or empty. A table that lacks a field of the
// address record, or holds one as other than a character field, is refused with the field named.
// The file stays locked while it is open: another program holding it is an error. A
// stale index that cannot be rebuilt (no room or no right to write in the data directory) is an
// error too, unless or_record_order is set: the table then stands open without an index, for a
// copy that sorts it elsewhere.
std::string open_address_file(App& app, bool with_index, bool or_record_order = false);
// Opens the address file into app.rt.table in record order only to read it, as other programs
// read it: no lock is taken, so a file another copy is working on opens too, and every write is
// refused. The layout is checked as open_address_file checks it. An error text or empty.
std::string open_address_file_to_read(App& app);
// Leaves the open address file in name order: by its index, or, where it stands open without
// one, by an order sorted in memory or in scratch space beside target_host (a host path on the
// drive being written to), never on the data drive. An error text or empty.
std::string put_in_name_order(App& app, const std::string& target_host);
// Takes the address file's lock into `lock` for a step that replaces the file without opening
// it as a table (nothing is held when there is no address file). An error text when another
// copy holds it, else empty.
std::string lock_address_file(App& app, rt::FileLock& lock);
// The table file new_host (a host path in the data directory) takes the address file's name
// and permissions in one rename. It is opened and locked first, so that no other copy can take
// the new address file up in between, and is then the open table, without its index; a table
// open before is closed. An error text or empty.
std::string replace_address_file(App& app, const std::string& new_host);
// Builds the name index anew over the open address file, which then follows it; an error text
// or empty.
std::string index_address_file(App& app);
// Opens the name index with the open address file, which then follows it; an index that does
// not match the file is built anew. An error text or empty.
std::string open_address_index(App& app);
// Creates an empty address file and its index through BUILDER.DBF in the current directory
// (erased afterwards, also when a step fails), then counts it; no table is left open. An error
// text (files named as typed) or empty.
std::string create_address_file(App& app);
// Sets NUM_RECS to the records of the address file not marked deleted (opening it without
// the index, and closing it again, when no table is open; an open table keeps its record).
// An error text when the file could not be counted (NUM_RECS then stays), else empty.
std::string count_active_records(App& app);
// The same for an address file another copy of the program is working on: read as other
// programs read it, without its lock (and so without a share in the work).
std::string count_active_records_in_use(App& app);
// Counts the active records anew where the address file changed since NUM_RECS last matched it
// (another copy of the program or a companion wrote to it meanwhile): the open address file, or,
// where none is open, the file as other programs read it. NUM_RECS stays where it cannot be
// counted.
void recount_if_changed(App& app);

// A run-time message with the host paths of the address file and its index put back as the
// names the settings give them.
std::string with_typed_names(App& app, std::string message);

}  // namespace plova
