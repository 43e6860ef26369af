#include "app/uid_store.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "app/error_report.h"
#include "base/file_ops.h"
#include "base/host_files.h"
#include "runtime/runtime.h"

namespace plova {
namespace {

constexpr char kOrgKind[] = "org";
constexpr char kCopySuffix[] = ".TMP";
constexpr char kDeletedFlag = '*';
// Between the values a fingerprint is taken over: no field holds it.
constexpr char kValueEnd = '\x1f';

constexpr uint64_t kFnvStart = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

void add_to_hash(uint64_t& hash, std::string_view text) {
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnvPrime;
  }
}

std::string_view without_trailing_blanks(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  return text;
}

std::string hex_of(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// A fingerprint as the store holds it, or 0 for a blank or damaged one.
uint64_t value_of(std::string_view hex) {
  hex = without_trailing_blanks(hex);
  if (hex.size() != 16) return 0;
  uint64_t value = 0;
  for (const char c : hex) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) return 0;
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  return value;
}

// The fingerprints of a record given by its sixteen values in record order.
struct Marks {
  uint64_t fingerprint = 0;
  uint64_t name_key = 0;
};

template <typename ValueAt>
Marks marks_of(ValueAt value_at) {
  Marks marks;
  uint64_t all = kFnvStart;
  for (std::size_t f = 0; f < address_fields().size(); ++f) {
    add_to_hash(all, without_trailing_blanks(value_at(f)));
    add_to_hash(all, std::string_view(&kValueEnd, 1));
  }
  uint64_t name = kFnvStart;
  for (std::size_t f = 0; f < 3; ++f) {  // LASTNAME, FIRSTNAME, MIDINIT: the index key's fields
    std::string upper(without_trailing_blanks(value_at(f)));
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    add_to_hash(name, upper);
    add_to_hash(name, std::string_view(&kValueEnd, 1));
  }
  marks.fingerprint = all;
  marks.name_key = name;
  return marks;
}

Marks marks_of(const RecordFields& fields) {
  return marks_of([&](std::size_t f) { return std::string_view(fields[f]); });
}

// The pieces of a stored record where a table holds the sixteen fields.
struct FieldPlace {
  std::size_t offset = 0;
  std::size_t length = 0;  // 0: the table lacks the field
};

std::vector<FieldPlace> places_in(const rt::Table& table,
                                  const std::vector<rt::FieldSpec>& wanted) {
  std::vector<FieldPlace> places;
  for (const rt::FieldSpec& f : wanted) {
    FieldPlace place;
    if (const auto i = table.field_index(f.name)) {
      place.offset = table.field_offset(*i);
      place.length = table.fields()[*i].length;
    }
    places.push_back(place);
  }
  return places;
}

std::string_view piece(std::string_view record, const FieldPlace& place) {
  if (place.length == 0 || place.offset + place.length > record.size()) return {};
  return record.substr(place.offset, place.length);
}

std::string trimmed(std::string_view text) {
  text = without_trailing_blanks(text);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return std::string(text);
}

std::vector<std::pair<std::string, std::string>> values_of(const EntryIds& ids) {
  return {{std::string(kUidField), ids.uid},
          {std::string(kFingerprintField), ids.fingerprint},
          {std::string(kNameKeyField), ids.name_key},
          {std::string(kRevField), ids.rev},
          {std::string(kKindField), ids.company ? kOrgKind : ""}};
}

// The layout with the fields of `more` it lacks added at its end, and those it holds narrower
// (or as other than text) made as `more` has them.
std::vector<rt::FieldSpec> widened(std::vector<rt::FieldSpec> layout,
                                   const std::vector<rt::FieldSpec>& more) {
  for (const rt::FieldSpec& f : more) {
    const auto held = std::find_if(layout.begin(), layout.end(),
                                   [&](const rt::FieldSpec& g) { return g.name == f.name; });
    if (held == layout.end()) {
      layout.push_back(f);
    } else if (held->type != f.type || held->length < f.length) {
      *held = f;
    }
  }
  return layout;
}

using RowChange = UidStore::RowChange;

// An empty table of `layout` at the copy path beside target, open for work (locked).
rt::Result<rt::Table> open_new_copy(const std::string& target,
                                    const std::vector<rt::FieldSpec>& layout) {
  const std::string path = uid_store_copy_path(target);
  if (rt::Status s = rt::Table::create(path, layout, rt::Links::kReplace); !s) return s;
  auto table = rt::Table::open(path);
  if (!table) return table.status();
  table->set_deleted_hidden(false);
  return table;
}

// The store's own fields of the table's current record.
EntryIds ids_of(const rt::Table& table) {
  EntryIds ids;
  ids.uid = trimmed(table.field(kUidField));
  ids.fingerprint = trimmed(table.field(kFingerprintField));
  ids.name_key = trimmed(table.field(kNameKeyField));
  ids.rev = trimmed(table.field(kRevField));
  ids.company = trimmed(table.field(kKindField)) == kOrgKind;
  return ids;
}

void put_ids(std::string& record, const rt::Table& copy, const EntryIds& ids) {
  for (const auto& [name, value] : values_of(ids)) {
    if (const auto i = copy.field_index(name)) copy.put_field(record, *i, value);
  }
}

// Fills the copy: row i (from 1) from row sources[i - 1] of `source` (0, or a row it lacks: a
// blank row), each field carried by name; `change`, where given, then sets the store's own
// fields of the row from those it had.
rt::Status fill_copy(rt::Table& copy, rt::Table& source, const std::vector<uint32_t>& sources,
                     const RowChange& change) {
  std::vector<std::pair<std::size_t, std::size_t>> carried;  // field of the copy, of the source
  for (std::size_t i = 0; i < copy.fields().size(); ++i) {
    if (const auto from = source.field_index(copy.fields()[i].name)) carried.emplace_back(i, *from);
  }
  rt::Status failed;
  std::size_t next = 0;
  auto appended = copy.append_records([&](std::string& record) {
    if (!failed || next == sources.size()) return false;
    const uint32_t from = sources[next++];
    EntryIds ids;
    if (from != 0 && from <= source.reccount()) {
      if (rt::Status s = source.go_to(from); !s) {
        failed = s;
        return false;
      }
      for (const auto& [to, field] : carried) {
        copy.put_field(record, to, without_trailing_blanks(source.field(field)));
      }
      if (change) ids = ids_of(source);
    }
    if (change) {
      change(static_cast<uint32_t>(next), ids);
      put_ids(record, copy, ids);
    }
    return true;
  });
  if (!failed) return failed;
  if (!appended) return appended.status();
  return copy.flush();
}

// The copy takes target's name in one rename, and the permissions its owner gave target.
rt::Status take_place_of(rt::Table& copy, const std::string& target) {
  if (rt::is_regular_file(target)) (void)rt::copy_permissions(target, copy.path());
  return copy.rename_to(target);
}

// The store written anew in `layout` (row i from row sources[i - 1] of the old one, as
// fill_copy does) in the old one's place: the new table, open.
rt::Result<rt::Table> rewritten(rt::Table& old, const std::vector<rt::FieldSpec>& layout,
                                const std::vector<uint32_t>& sources, const RowChange& change) {
  const std::string target = old.path();
  auto copy = open_new_copy(target, layout);
  if (!copy) return copy;
  rt::Status s = fill_copy(*copy, old, sources, change);
  if (s) s = take_place_of(*copy, target);
  if (!s) {
    (void)copy->close();
    (void)rt::erase_file(uid_store_copy_path(target));
    return s;
  }
  (void)old.close();
  return copy;
}

std::vector<uint32_t> every_row(uint32_t rows) {
  std::vector<uint32_t> sources(rows);
  for (uint32_t i = 0; i < rows; ++i) sources[i] = i + 1;
  return sources;
}

std::string host_of(App& app, const std::string& typed) {
  rt::HostPath resolved = app.rt.paths.resolve(typed);
  return resolved.ok() ? resolved.path : std::string();
}

// The error text of a store step, the store (and so its copy, whose name begins with the
// store's) named as typed.
std::string store_error(App& app, std::string text) {
  const std::string host = uid_store_host_path(app);
  const std::string typed = uid_store_name(app);
  if (host.empty()) return text;
  for (std::size_t at = text.find(host); at != std::string::npos;
       at = text.find(host, at + typed.size())) {
    text.replace(at, host.size(), typed);
  }
  return text;
}

int random_bytes(unsigned char* bytes, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t n = ::getrandom(bytes + filled, size - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    filled += static_cast<std::size_t>(n);
  }
  return 0;
}

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int number_at(std::string_view text, std::size_t at, std::size_t length) {
  int value = 0;
  for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

}  // namespace

const std::vector<rt::FieldSpec>& uid_store_fields() {
  static const std::vector<rt::FieldSpec> fields = {
      {std::string(kUidField), 'C', static_cast<uint8_t>(kUidLength), 0},
      {std::string(kFingerprintField), 'C', 16, 0},
      {std::string(kNameKeyField), 'C', 16, 0},
      {std::string(kRevField), 'C', 16, 0},
      {std::string(kKindField), 'C', 3, 0},
  };
  return fields;
}

std::string record_fingerprint(const RecordFields& fields) {
  return hex_of(marks_of(fields).fingerprint);
}

std::string name_fingerprint(const RecordFields& fields) {
  return hex_of(marks_of(fields).name_key);
}

std::string new_uid() {
  std::array<unsigned char, 16> bytes{};
  if (random_bytes(bytes.data(), bytes.size()) != 0) {
    // No random source at all: the time and the process make a value no other run has.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    uint64_t a = kFnvStart;
    add_to_hash(a, std::string_view(reinterpret_cast<const char*>(&now), sizeof now));
    const pid_t pid = ::getpid();
    uint64_t b = a;
    add_to_hash(b, std::string_view(reinterpret_cast<const char*>(&pid), sizeof pid));
    for (int i = 0; i < 8; ++i) {
      bytes[static_cast<std::size_t>(i)] = static_cast<unsigned char>(a >> (8 * i));
      bytes[static_cast<std::size_t>(8 + i)] = static_cast<unsigned char>(b >> (8 * i));
    }
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // the RFC 4122 variant
  std::string uid;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) uid += '-';
    char two[3];
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    uid += two;
  }
  return uid;
}

uint64_t uid_hash(std::string_view uid) {
  uint64_t hash = kFnvStart;
  add_to_hash(hash, uid);
  return hash;
}

std::string vdir_file_name(std::string_view uid) {
  constexpr std::size_t kLongestName = 200;
  const bool safe = !uid.empty() && uid.size() <= kLongestName && uid.front() != '.' &&
                    std::all_of(uid.begin(), uid.end(), [](char c) {
                      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-' || c == '+';
                    });
  if (safe) return std::string(uid) + ".vcf";
  // Two hashes of the UID, the second begun elsewhere: a name no other UID comes to.
  uint64_t second = kFnvStart ^ 0x9e3779b97f4a7c15ull;
  add_to_hash(second, uid);
  return hex_of(uid_hash(uid)) + hex_of(second) + ".vcf";
}

std::string utc_stamp(rt::Clock& clock) {
  std::tm local = clock.now();
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  std::tm utc{};
  if (when == static_cast<std::time_t>(-1) || ::gmtime_r(&when, &utc) == nullptr) return {};
  char text[20];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

std::string normal_rev(std::string_view rev) {
  std::string digits;  // the date and time without their separators
  std::string_view zone;
  std::size_t i = 0;
  for (; i < rev.size(); ++i) {
    const char c = rev[i];
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c == '-' && digits.size() < 8) {
      continue;
    } else if (c == ':' || c == 'T' || c == 't') {
      continue;
    } else if (c == '.' && digits.size() == 14) {
      while (i + 1 < rev.size() && rev[i + 1] >= '0' && rev[i + 1] <= '9') ++i;  // fractions
    } else {
      break;
    }
  }
  zone = rev.substr(i);
  if (digits.size() == 8) digits += "000000";
  if (digits.size() != 14 || !all_digits(digits)) return {};
  std::tm when{};
  when.tm_year = number_at(digits, 0, 4) - 1900;
  when.tm_mon = number_at(digits, 4, 2) - 1;
  when.tm_mday = number_at(digits, 6, 2);
  when.tm_hour = number_at(digits, 8, 2);
  when.tm_min = number_at(digits, 10, 2);
  when.tm_sec = number_at(digits, 12, 2);
  if (when.tm_mon < 0 || when.tm_mon > 11 || when.tm_mday < 1 || when.tm_mday > 31 ||
      when.tm_hour > 23 || when.tm_min > 59 || when.tm_sec > 60) {
    return {};
  }
  long offset = 0;  // seconds east of UTC
  if (!zone.empty() && zone != "Z" && zone != "z") {
    std::string zone_digits;
    for (const char c : zone.substr(1)) {
      if (c != ':') zone_digits += c;
    }
    if ((zone[0] != '+' && zone[0] != '-') || !all_digits(zone_digits) ||
        (zone_digits.size() != 2 && zone_digits.size() != 4)) {
      return {};
    }
    offset = number_at(zone_digits, 0, 2) * 3600L;
    if (zone_digits.size() == 4) offset += number_at(zone_digits, 2, 2) * 60L;
    if (zone[0] == '-') offset = -offset;
  }
  const std::time_t utc_time = ::timegm(&when) - offset;
  std::tm utc{};
  if (::gmtime_r(&utc_time, &utc) == nullptr) return {};
  char text[20];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

// --- The store.

rt::Result<UidStore> UidStore::open(const std::string& host) {
  if (host.empty()) return rt::Status::error("the drive is not ready", rt::ErrorKind::kMissing);
  if (!rt::file_exists(host)) {
    return rt::Status::error("open " + host + ": there is no such file", rt::ErrorKind::kMissing);
  }
  auto table = rt::Table::open(host);
  if (!table) return table.status();
  table->set_deleted_hidden(false);
  const std::vector<rt::FieldSpec> layout = widened(table->fields(), uid_store_fields());
  if (layout != table->fields()) {
    auto wider = rewritten(*table, layout, every_row(table->reccount()), nullptr);
    if (!wider) return wider.status();
    return UidStore(std::move(wider.value()));
  }
  return UidStore(std::move(table.value()));
}

rt::Result<UidStore> UidStore::open_or_create(const std::string& host) {
  if (!host.empty() && !rt::file_exists(host)) {
    if (rt::Status s = rt::Table::create(host, uid_store_fields()); !s) return s;
  }
  return open(host);
}

rt::Result<UidStore> UidStore::open_to_read(const std::string& host) {
  if (host.empty()) return rt::Status::error("the drive is not ready", rt::ErrorKind::kMissing);
  if (!rt::file_exists(host)) {
    return rt::Status::error("open " + host + ": there is no such file", rt::ErrorKind::kMissing);
  }
  auto table = rt::Table::open_to_read(host);
  if (!table) return table.status();
  table->set_deleted_hidden(false);
  return UidStore(std::move(table.value()));
}

rt::Result<EntryIds> UidStore::row(uint32_t recno) {
  EntryIds ids;
  if (recno == 0 || recno > table_.reccount()) return ids;
  if (rt::Status s = table_.go_to(recno); !s) return s;
  return ids_of(table_);
}

rt::Result<std::string> UidStore::field(uint32_t recno, std::string_view name) {
  if (recno == 0 || recno > table_.reccount()) return std::string();
  if (rt::Status s = table_.go_to(recno); !s) return s;
  return trimmed(table_.field(name));
}

rt::Status UidStore::grow_to(uint32_t count) {
  if (table_.reccount() >= count) return rt::Status::ok();
  uint32_t missing = count - table_.reccount();
  auto added = table_.append_records([&](std::string&) { return missing-- > 0; });
  return added ? rt::Status::ok() : added.status();
}

rt::Status UidStore::write_row(uint32_t recno,
                               const std::vector<std::pair<std::string, std::string>>& values) {
  if (recno == 0) return rt::Status::error("row 0 of " + path(), rt::ErrorKind::kInvalid);
  for (const auto& [name, value] : values) {
    if (!table_.field_index(name)) {
      return rt::Status::error(path() + " has no field " + name, rt::ErrorKind::kInvalid);
    }
  }
  if (rt::Status s = grow_to(recno - 1); !s) return s;
  if (recno == table_.reccount() + 1) return table_.append(values);
  if (rt::Status s = table_.go_to(recno); !s) return s;
  return table_.replace(values);
}

rt::Status UidStore::put(uint32_t recno, const EntryIds& ids) {
  return write_row(recno, values_of(ids));
}

rt::Status UidStore::put_fields(uint32_t recno,
                                const std::vector<std::pair<std::string, std::string>>& values) {
  return write_row(recno, values);
}

rt::Status UidStore::put_rows(std::vector<std::pair<uint32_t, EntryIds>> rows) {
  std::sort(rows.begin(), rows.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  auto next = rows.begin();
  for (; next != rows.end() && next->first <= table_.reccount(); ++next) {
    if (rt::Status s = put(next->first, next->second); !s) return s;
  }
  if (next == rows.end()) return rt::Status::ok();
  if (rt::Status s = grow_to(next->first - 1); !s) return s;
  std::vector<std::size_t> own;
  for (const auto& [name, value] : values_of(EntryIds{})) {
    const auto i = table_.field_index(name);
    if (!i) return rt::Status::error(path() + " has no field " + name, rt::ErrorKind::kInvalid);
    own.push_back(*i);
  }
  uint32_t recno = table_.reccount();
  auto added = table_.append_records([&](std::string& record) {
    if (next == rows.end()) return false;
    ++recno;
    if (next->first == recno) {
      const auto values = values_of(next->second);
      for (std::size_t i = 0; i < own.size(); ++i) {
        table_.put_field(record, own[i], values[i].second);
      }
      ++next;
    }
    return true;
  });
  return added ? rt::Status::ok() : added.status();
}

rt::Result<std::vector<uint64_t>> UidStore::uid_hashes(uint32_t rows) {
  std::vector<uint64_t> hashes;
  rt::Status s = scan([&](uint32_t row) {
    if (row > rows) return rt::Status::ok();
    if (const std::string uid = row_field(kUidField); !uid.empty()) hashes.push_back(uid_hash(uid));
    return rt::Status::ok();
  });
  if (!s) return s;
  std::sort(hashes.begin(), hashes.end());
  return hashes;
}

rt::Status UidStore::add_fields(const std::vector<rt::FieldSpec>& more) {
  const std::vector<rt::FieldSpec> layout = widened(table_.fields(), more);
  if (layout == table_.fields()) return rt::Status::ok();
  auto wider = rewritten(table_, layout, every_row(table_.reccount()), nullptr);
  if (!wider) return wider.status();
  table_ = std::move(wider.value());
  return rt::Status::ok();
}

rt::Status UidStore::rewrite(const std::vector<uint32_t>& sources, const RowChange& change) {
  auto anew = rewritten(table_, table_.fields(), sources, change);
  if (!anew) return anew.status();
  table_ = std::move(anew.value());
  return rt::Status::ok();
}

rt::Status UidStore::scan(const std::function<rt::Status(uint32_t recno)>& sink) {
  rt::Status s = table_.scan([&](std::string_view record, uint32_t recno) {
    scanned_ = record;
    return sink(recno);
  });
  scanned_ = {};
  return s;
}

std::string UidStore::row_field(std::string_view name) const {
  const auto i = table_.field_index(name);
  if (!i) return {};
  return trimmed(piece(scanned_, {table_.field_offset(*i), table_.fields()[*i].length}));
}

// --- Names.

std::string uid_store_name(const App& app) {
  return app.vars.PER_PATH + app.vars.ADDRBOOK + ".UID";
}

std::string uid_store_host_path(App& app) {
  // A link the user made to keep the store elsewhere (beside an address file kept so) leads
  // there; one somebody else planted is replaced, as the address file's would be.
  const std::string host = host_of(app, uid_store_name(app));
  if (host.empty()) return host;
  auto target = rt::resolve_own_links(host);
  return target ? *target : host;
}

std::string backup_uid_store_name(const std::string& backup_name) {
  const std::size_t dot = backup_name.rfind('.');
  const std::size_t slash = backup_name.find_last_of("\\/:");
  const bool has_extension =
      dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (has_extension ? backup_name.substr(0, dot) : backup_name) + ".HLU";
}

std::string uid_store_copy_path(const std::string& target_host) {
  return target_host + kCopySuffix;
}

// --- The entry form's note.

std::string note_entry_written(App& app, uint32_t recno, const RecordFields* before,
                               const RecordFields& after) {
  const std::string host = uid_store_host_path(app);
  if (host.empty() || !rt::file_exists(host)) return {};
  auto store = UidStore::open(host);
  if (!store) return store_error(app, store.message());
  auto ids = store->row(recno);
  if (!ids) return store_error(app, ids.message());
  // The row speaks of this entry when it names the record as it was before the change;
  // otherwise it is a row left by another record (the entry is new to the store).
  bool same_entry = false;
  if (before != nullptr) {
    const Marks was = marks_of(*before);
    same_entry = !ids->uid.empty() && (value_of(ids->fingerprint) == was.fingerprint ||
                                       value_of(ids->name_key) == was.name_key);
  }
  EntryIds now;
  if (same_entry) {
    now.uid = ids->uid;
    now.company = ids->company;
  } else {
    now.uid = new_uid();
  }
  const Marks marks = marks_of(after);
  now.fingerprint = hex_of(marks.fingerprint);
  now.name_key = hex_of(marks.name_key);
  now.rev = utc_stamp(app.rt.clock);
  rt::Status s = store->put(recno, now);
  if (s) s = store->flush();
  if (rt::Status closed = store->close(); s && !closed) s = closed;
  return s ? std::string() : store_error(app, s.message());
}

// --- Reconciling the store with the address file.

namespace {

// A row of the store that no record found at its own place.
struct LooseRow {
  uint64_t fingerprint = 0;
  uint32_t row = 0;
};

// What becomes of one record: the row it keeps (its own place, another, or 0 for a new one).
struct RecordPlan {
  uint32_t row = 0;
  bool rev_unknown = false;  // its name matched, its contents did not: changed by another program
};

class Reconciler {
 public:
  Reconciler(App& app, UidStore& store) : app_(app), store_(store) {}

  std::string run() {
    if (std::string error = read_records(); !error.empty()) return error;
    if (std::string error = read_rows(); !error.empty()) return error;
    place_loose_records();
    return write();
  }

 private:
  // The fingerprints of every record of the address file, in record order, deleted ones included.
  std::string read_records() {
    const std::string host = address_file_host_path(app_);
    auto table = rt::Table::open_to_read(host);
    if (!table) return with_typed_names(app_, table.message());
    table->set_deleted_hidden(false);
    const std::vector<FieldPlace> places = places_in(*table, address_fields());
    fingerprints_.reserve(table->reccount());
    deleted_.reserve(table->reccount());
    rt::Status s = table->scan([&](std::string_view record, uint32_t) {
      fingerprints_.push_back(
          marks_of([&](std::size_t f) { return piece(record, places[f]); }).fingerprint);
      deleted_.push_back(!record.empty() && record[0] == kDeletedFlag);
      return rt::Status::ok();
    });
    if (!s) return with_typed_names(app_, s.message());
    plans_.assign(fingerprints_.size(), RecordPlan{});
    address_.emplace(std::move(table.value()));
    return {};
  }

  // The name key of record r, read again: few records need it (those without their row), and
  // it is not kept for all.
  uint64_t name_key_of(uint32_t r) {
    if (!address_ || !address_->go_to(r)) return 0;
    return marks_of(record_fields(*address_)).name_key;
  }

  // Which records find their row at their own place; the other rows are loose.
  std::string read_rows() {
    const std::size_t count = fingerprints_.size();
    rt::Status s = store_.scan([&](uint32_t row) {
      const uint64_t fingerprint = value_of(store_.row_field(kFingerprintField));
      const bool has_uid = !store_.row_field(kUidField).empty();
      if (row <= count && fingerprint != 0 && fingerprint == fingerprints_[row - 1]) {
        plans_[row - 1].row = row;
        if (!has_uid && !deleted_[row - 1]) needs_uid_.push_back(row);
        return rt::Status::ok();
      }
      loose_.push_back({fingerprint, row});
      if (row <= count) loose_names_.emplace_back(row, value_of(store_.row_field(kNameKeyField)));
      return rt::Status::ok();
    });
    if (!s) return store_error(app_, s.message());
    row_taken_.assign(store_.rows() + 1, false);
    std::sort(loose_.begin(), loose_.end(), [](const LooseRow& a, const LooseRow& b) {
      return a.fingerprint != b.fingerprint ? a.fingerprint < b.fingerprint : a.row < b.row;
    });
    return {};
  }

  LooseRow* loose_row(uint64_t fingerprint) {
    auto it = std::lower_bound(
        loose_.begin(), loose_.end(), fingerprint,
        [](const LooseRow& row, uint64_t value) { return row.fingerprint < value; });
    for (; it != loose_.end() && it->fingerprint == fingerprint; ++it) {
      if (!row_taken_[it->row]) return &*it;
    }
    return nullptr;
  }

  // The records without their row: first any loose row of the same fingerprint, then their own
  // place's row where it names them, else a new row.
  void place_loose_records() {
    std::vector<uint32_t> unplaced;
    for (uint32_t r = 1; r <= fingerprints_.size(); ++r) {
      if (plans_[r - 1].row != 0) continue;
      if (LooseRow* row = fingerprints_[r - 1] != 0 ? loose_row(fingerprints_[r - 1]) : nullptr) {
        row_taken_[row->row] = true;
        plans_[r - 1].row = row->row;
      } else {
        unplaced.push_back(r);
      }
    }
    // loose_names_ is in row order, as the rows were read.
    for (const uint32_t r : unplaced) {
      const auto named = std::lower_bound(loose_names_.begin(), loose_names_.end(),
                                          std::make_pair(r, uint64_t{0}));
      if (named == loose_names_.end() || named->first != r || named->second == 0 || row_taken_[r] ||
          named->second != name_key_of(r)) {
        continue;
      }
      row_taken_[r] = true;
      plans_[r - 1] = {r, true};
    }
  }

  bool rows_stay_in_place() const {
    for (uint32_t r = 1; r <= plans_.size(); ++r) {
      if (plans_[r - 1].row != 0 && plans_[r - 1].row != r) return false;
    }
    return true;
  }

  // The row record r is to have, from what the row it keeps held (blank for a new row). A row
  // kept has the record's name key already: its fingerprint or its name key matched.
  void finish_ids(uint32_t r, EntryIds& ids) {
    const RecordPlan& plan = plans_[r - 1];
    if (plan.row == 0) ids = EntryIds{};
    if (plan.rev_unknown) ids.rev.clear();
    if (ids.uid.empty() && !deleted_[r - 1]) ids.uid = new_uid();
    ids.fingerprint = hex_of(fingerprints_[r - 1]);
    if (plan.row == 0 || value_of(ids.name_key) == 0) {
      const uint64_t name = name_key_of(r);
      ids.name_key = name != 0 ? hex_of(name) : std::string();
    }
  }

  rt::Result<EntryIds> planned_ids(uint32_t r) {
    EntryIds ids;
    if (plans_[r - 1].row != 0) {
      auto kept = store_.row(plans_[r - 1].row);
      if (!kept) return kept.status();
      ids = *kept;
    }
    finish_ids(r, ids);
    return ids;
  }

  std::string write() { return rows_stay_in_place() ? write_in_place() : write_anew(); }

  // Rows at their own places: only the rows that change are written.
  std::string write_in_place() {
    std::vector<uint32_t> changed = needs_uid_;
    for (uint32_t r = 1; r <= plans_.size(); ++r) {
      if (plans_[r - 1].row == 0 || plans_[r - 1].rev_unknown) changed.push_back(r);
    }
    std::sort(changed.begin(), changed.end());
    for (const uint32_t r : changed) {
      auto ids = planned_ids(r);
      if (!ids) return store_error(app_, ids.message());
      if (rt::Status s = store_.put(r, *ids); !s) return store_error(app_, s.message());
    }
    if (changed.empty()) return {};
    rt::Status s = store_.flush();
    return s ? std::string() : store_error(app_, s.message());
  }

  // Rows moved: the store is written anew, row by row in record order, and takes the old one's
  // place in one step.
  std::string write_anew() {
    std::vector<uint32_t> sources(plans_.size());
    for (std::size_t r = 0; r < plans_.size(); ++r) sources[r] = plans_[r].row;
    rt::Status s = store_.rewrite(sources, [&](uint32_t r, EntryIds& ids) { finish_ids(r, ids); });
    return s ? std::string() : store_error(app_, s.message());
  }

  App& app_;
  UidStore& store_;
  std::optional<rt::Table> address_;    // read again for name keys
  std::vector<uint64_t> fingerprints_;  // of each record, in record order
  std::vector<bool> deleted_;
  std::vector<RecordPlan> plans_;
  std::vector<LooseRow> loose_;  // by fingerprint
  std::vector<bool> row_taken_;  // loose rows another record has taken, by row
  std::vector<std::pair<uint32_t, uint64_t>> loose_names_;  // row at a record's place, name key
  std::vector<uint32_t> needs_uid_;
};

}  // namespace

rt::Result<UidStore> reconciled_uid_store(App& app) {
  const std::string host = uid_store_host_path(app);
  if (host.empty()) return rt::Status::error("the drive of the data directory is not ready");
  auto store = UidStore::open_or_create(host);
  if (!store) return rt::Status::error(store_error(app, store.message()), store.kind());
  if (std::string error = reconcile_uids(app, *store); !error.empty()) {
    return rt::Status::error(error);
  }
  return store;
}

std::string reconcile_uids(App& app, UidStore& store) { return Reconciler(app, store).run(); }

// --- Copies for copies of the address file.

rt::Result<std::optional<UidStoreCopy>> UidStoreCopy::make(const std::string& source_host,
                                                           const std::string& target_host,
                                                           const std::vector<uint32_t>& rows) {
  if (source_host.empty() || !rt::file_exists(source_host)) return std::optional<UidStoreCopy>();
  // A source opened only to read: the store beside a backup may lie on a medium written to
  // by nobody, and the address file's lock keeps every other copy of the program away.
  auto source = rt::Table::open_to_read(source_host);
  if (!source) return source.status();
  source->set_deleted_hidden(false);
  const std::vector<rt::FieldSpec> layout = widened(source->fields(), uid_store_fields());
  const std::string path = uid_store_copy_path(target_host);
  const auto dropped = [&](rt::Status failure) {
    (void)rt::erase_file(path);
    return failure;
  };
  // Rows that keep their order (a backup of a file in name order) are copied as they stand, in
  // large blocks; others are gathered one by one.
  bool in_order = rows.size() == source->reccount() && layout == source->fields();
  for (std::size_t i = 0; in_order && i < rows.size(); ++i) in_order = rows[i] == i + 1;
  if (in_order) {
    if (rt::Status s = source->copy_to(path, {}, rt::Links::kReplace); !s) return dropped(s);
    auto copy = rt::Table::open(path);
    if (!copy) return dropped(copy.status());
    return std::optional<UidStoreCopy>(UidStoreCopy(std::move(copy.value()), target_host));
  }
  auto copy = open_new_copy(target_host, layout);
  if (!copy) return copy.status();
  if (rt::Status s = fill_copy(*copy, *source, rows, nullptr); !s) {
    (void)copy->close();
    return dropped(s);
  }
  return std::optional<UidStoreCopy>(UidStoreCopy(std::move(copy.value()), target_host));
}

UidStoreCopy::~UidStoreCopy() {
  if (table_ && table_->is_open()) {
    const std::string path = table_->path();
    (void)table_->close();
    if (path != target_) (void)rt::erase_file(path);
  }
}

rt::Status UidStoreCopy::commit() {
  if (!table_ || !table_->is_open()) return rt::Status::error("the store copy is gone");
  rt::Status s = take_place_of(*table_, target_);
  if (rt::Status closed = table_->close(); s && !closed) s = closed;
  if (!s) (void)rt::erase_file(uid_store_copy_path(target_));
  return s;
}

}  // namespace plova
