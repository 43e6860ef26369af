#include "fileutil/vcard_exchange.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "app/address_file.h"
#include "app/error_report.h"
#include "app/uid_store.h"
#include "base/file_lock.h"
#include "base/file_ops.h"
#include "base/host_files.h"
#include "base/text_encoding.h"
#include "exchange/vcard.h"
#include "fileutil/export_file.h"
#include "records/entry_form.h"
#include "records/record_text.h"
#include "runtime/runtime.h"

namespace plova {
namespace {

// Keeps only the entries of the chosen book ("!": those without one).
void choose_book(App& app, const std::string& book) {
  if (book.empty()) return;
  const std::string code = book == "!" ? " " : book.substr(0, 1);
  rt::Table& table = *app.rt.table;
  table.set_filter([&table, code] { return padded(table.field("BOOK"), 1) == code; });
}

// Hands the card of each entry to sink with its UID, in name order; an error text or empty.
// The UID store is brought in line with the address file first, so that every card has its UID.
using CardSink = std::function<std::string(const std::string& card, const std::string& uid)>;

std::string each_card(App& app, const VcardExport& options, const CardSink& sink) {
  if (std::string error = open_for_exchange(app, Exchange::kExport); !error.empty()) return error;
  auto store = reconciled_uid_store(app);
  if (!store) return store.message();
  rt::Table& table = *app.rt.table;
  choose_book(app, options.book);
  rt::Status moved = table.go_top();
  for (; moved && !table.eof(); moved = table.skip(1)) {
    auto ids = store->row(table.recno());
    if (!ids) return ids.message();
    const CardIdentity identity{ids->uid, ids->rev, ids->company};
    if (std::string error = sink(
            card_of_record(app.vars, record_fields(table), options.version, identity), ids->uid);
        !error.empty()) {
      return error;
    }
  }
  if (!moved) return with_typed_names(app, moved.message());
  if (rt::Status s = store->close(); !s) return s.message();
  return {};
}

// Why the cards cannot be written: the reason of the write that failed, taken before anything
// else can change errno.
std::string write_failure() {
  return std::string("the cards cannot be written: ") + std::strerror(errno != 0 ? errno : EIO);
}

std::string write_cards(App& app, const VcardExport& options, std::ostream& out) {
  std::string error = each_card(app, options, [&out](const std::string& card, const std::string&) {
    errno = 0;
    out << card;
    return out.good() ? std::string() : write_failure();
  });
  if (error.empty()) {
    errno = 0;
    out.flush();
    if (!out.good()) error = write_failure();
  }
  return error;
}

// The file's bytes when it is a regular file (not a link) a card could be, else nothing.
std::optional<std::string> card_file(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  auto bytes = rt::read_vcard_file(path);
  if (!bytes) return std::nullopt;
  return std::move(bytes.value());
}

// The temporary names card files are written under, beside the file each is to replace.
bool is_card_temporary(std::string_view name) {
  constexpr std::size_t kUnique = 6;  // mkstemp's letters
  return name.size() > kUnique + 6 && name.front() == '.' &&
         name.substr(name.size() - kUnique - 5, 5) == ".vcf.";
}

// Puts a card at path: written apart under a temporary name in the same directory and renamed
// over path, so that a reader sees the old card or the new one; a link standing at path is
// replaced, never followed. Not forced to the disk one by one: the directory is, once, when all
// are written.
rt::Status put_card_file(const std::filesystem::path& path, const std::string& card) {
  std::string temp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = rt::create_locked_temporary(temp);
  if (fd < 0) return rt::system_error("create", temp, rt::ErrorKind::kWrite);
  rt::Status s;
  if (!rt::write_whole(fd, card.data(), card.size())) {
    s = rt::system_error("write", path.string(), rt::ErrorKind::kWrite);
  }
  struct stat st {};
  if (s && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    (void)rt::copy_permissions(path.string(), temp);
  }
  if (::close(fd) != 0 && s) s = rt::system_error("write", path.string(), rt::ErrorKind::kWrite);
  if (s) s = rt::rename_file(temp, path.string());
  if (!s) (void)::unlink(temp.c_str());
  return s;
}

// Forces the cards written into the directory, and their names, to the disk.
rt::Status sync_cards(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return rt::system_error("open", dir);
  rt::Status s;
  if (::syncfs(fd) != 0 || ::fsync(fd) != 0)
    s = rt::system_error("write", dir, rt::ErrorKind::kWrite);
  ::close(fd);
  return s;
}

bool written_here(const std::string& bytes) {
  return bytes.find(std::string("\nPRODID:") + kVcardProdid + "\r\n") != std::string::npos;
}

// Takes away the cards this program wrote into the directory for entries it holds no more.
std::string remove_stale_cards(const std::string& dir, const std::unordered_set<std::string>& kept,
                               VcardSplitSummary& summary) {
  std::error_code error;
  std::vector<std::string> stale;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".vcf") || kept.count(name) != 0) continue;
    const std::optional<std::string> bytes = card_file(entry.path().string());
    if (bytes && written_here(*bytes)) stale.push_back(entry.path().string());
  }
  if (error) return "cannot read the directory " + dir + ": " + error.message();
  for (const std::string& path : stale) {
    if (rt::Status s = rt::erase_file(path); !s) return s.message();
    ++summary.removed;
  }
  return {};
}

std::string plural(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string card_label(std::size_t number, const CardRecord& card) {
  return "card " + std::to_string(number) + " (" + card.name + ")";
}

void add_notes(std::vector<CardNotes>& to, const std::string& label,
               const std::vector<std::string>& notes) {
  if (!notes.empty()) to.push_back({label, notes});
}

// Why a card's name cannot be added: the same last name, first name and initial, in whatever
// letter case, in the same book, as the entry form refuses it.
rt::Result<bool> already_on_file(App& app, const RecordFields& fields) {
  SharedState& v = app.vars;
  v.M_LASTNAME = fields[0];
  v.M_FIRSTNAM = fields[1];
  v.M_MIDINIT = fields[2];
  v.M_BOOK = fields[15];
  rt::Result<bool> taken = name_taken_in_book(app, 0);
  app.rt.table->clear_filter();
  return taken;
}

std::string duplicate_text(const App& app, const std::string& label, const RecordFields& f) {
  std::string name = cp437_as_utf8(trim_right(f[0]));
  if (const std::string first = trim_right(f[1]); !first.empty()) {
    name += ", " + cp437_as_utf8(first_name_and_initial(first, f[2]));
    name = trim_right(name);
  }
  const char code = padded(f[15], 1)[0];
  const std::string where = code == ' '
                                ? "among the entries in no book"
                                : "in the book " + cp437_as_utf8(book_entry_name(app.vars, code));
  return label + ": " + name + " is already " + where;
}

// The UID store's rows of the entries an import adds: each card's UID where no other entry has
// it, its REV (or the time of the import, the entry's first change here), whether it is a
// company. They are written together at the end.
class ImportedUids {
 public:
  explicit ImportedUids(App& app) : app_(app), now_(utc_stamp(app.rt.clock)) {}

  // Opens the store of the open address file, brought in line with it first: its rows past the
  // address file's records speak of no entry, and their UIDs are free again.
  std::string open() {
    auto store = reconciled_uid_store(app_);
    if (!store) return store.message();
    auto hashes = store->uid_hashes(app_.rt.table->reccount());
    if (!hashes) return with_store_name(hashes.message());
    taken_ = std::move(hashes.value());
    store_.emplace(std::move(store.value()));
    return {};
  }

  // Keeps the row of the entry added at recno for `card`; returns why its UID was not kept, or
  // empty.
  std::string add(uint32_t recno, const CardRecord& card) {
    EntryIds ids;
    std::string why;
    if (card.uid.size() > kUidLength) {
      why = "its UID is longer than the " + std::to_string(kUidLength) + " characters kept";
    } else if (!card.uid.empty() && is_taken(card.uid)) {
      why = "its UID " + card.uid + " is already another entry's";
    } else {
      ids.uid = card.uid;
    }
    if (ids.uid.empty()) ids.uid = new_uid();
    added_.insert(uid_hash(ids.uid));
    ids.fingerprint = record_fingerprint(card.fields);
    ids.name_key = name_fingerprint(card.fields);
    ids.rev = card.rev.empty() ? now_ : card.rev;
    ids.company = card.company;
    rows_.emplace_back(recno, std::move(ids));
    // Written a batch at a time, so that what is held stays small however large the file.
    if (rows_.size() >= kRowsABatch) failure_ = write_rows();
    return why.empty() ? why : why + ": the entry has a UID of its own";
  }

  std::string finish() {
    if (!store_) return {};
    rt::Status s = failure_ ? write_rows() : failure_;
    if (s) s = store_->flush();
    if (rt::Status closed = store_->close(); s && !closed) s = closed;
    return s ? std::string() : with_store_name(s.message());
  }

 private:
  static constexpr std::size_t kRowsABatch = 4096;

  rt::Status write_rows() {
    if (!failure_ || rows_.empty()) return failure_;
    rt::Status s = store_->put_rows(std::move(rows_));
    rows_.clear();
    return s;
  }

  bool is_taken(const std::string& uid) const {
    const uint64_t hash = uid_hash(uid);
    return std::binary_search(taken_.begin(), taken_.end(), hash) || added_.count(hash) != 0;
  }

  std::string with_store_name(std::string message) const {
    const std::string host = uid_store_host_path(app_);
    if (const std::size_t at = message.find(host); !host.empty() && at != std::string::npos) {
      message.replace(at, host.size(), uid_store_name(app_));
    }
    return message;
  }

  App& app_;
  std::string now_;
  std::optional<UidStore> store_;
  std::vector<uint64_t> taken_;
  std::unordered_set<uint64_t> added_;
  std::vector<std::pair<uint32_t, EntryIds>> rows_;
  rt::Status failure_;  // of a batch written before the end
};

// Appends the records of the cards the entry form would take; an error text or empty.
std::string append_cards(App& app, const std::vector<CardRecord>& cards,
                         VcardImportSummary& summary, ImportedUids& uids) {
  rt::Table& table = *app.rt.table;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const CardRecord& card = cards[i];
    const std::string label = card_label(i + 1, card);
    if (!card.named) {
      summary.unnamed.push_back(label);
      continue;
    }
    const rt::Result<bool> taken = already_on_file(app, card.fields);
    if (!taken) return with_typed_names(app, taken.message());
    if (*taken) {
      summary.duplicates.push_back(duplicate_text(app, label, card.fields));
      continue;
    }
    std::vector<std::pair<std::string, std::string>> values;
    for (std::size_t f = 0; f < card.fields.size(); ++f) {
      values.emplace_back(address_fields()[f].name, card.fields[f]);
    }
    // One write per entry: a run cut short leaves no half-filled entry behind. An entry the
    // table holds counts as added even when its index entry failed after it.
    const uint32_t before = table.reccount();
    const rt::Status appended = table.append(values);
    if (table.reccount() > before) {
      ++summary.added;
      add_notes(summary.cut, label, card.cut);
      add_notes(summary.lost, label, card.lost);
      add_notes(summary.in_note, label, card.in_note);
      add_notes(summary.left_out, label, card.left_out);
      if (std::string why = uids.add(table.reccount(), card); !why.empty()) {
        add_notes(summary.new_uids, label, {why});
      }
    }
    if (!appended) return with_typed_names(app, appended.message());
  }
  if (rt::Status s = table.flush(); !s) return with_typed_names(app, s.message());
  return {};
}

void add_section(std::string& out, std::string_view heading,
                 const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  out += std::string(heading) + "\n";
  for (const std::string& line : lines) out += "  " + line + "\n";
}

void add_section(std::string& out, std::string_view heading, const std::vector<CardNotes>& cards) {
  if (cards.empty()) return;
  out += std::string(heading) + "\n";
  for (const CardNotes& card : cards) {
    out += "  " + card.card + ":\n";
    for (const std::string& note : card.notes) out += "    " + note + "\n";
  }
}

}  // namespace

std::string open_for_exchange(App& app, Exchange exchange) {
  if (!address_file_exists(app)) {
    return "there is no address file " + address_file_name(app) +
           ": start plova in this directory once to create it";
  }
  if (!index_file_exists(app)) {
    return "the index " + index_file_name(app) +
           " is missing: rebuild it with Reindex N & A Database in plova's utility menu";
  }
  // The file is locked while it is open here, and plova holds it so while one of its functions
  // runs: neither side ever sees the other's half-done work. The lock does not say who holds it
  // (plova, another companion, another program), so the message names none of them.
  std::string error = open_address_file(app, true);
  if (error == rt::kInUseReason) {
    return "the address file " + address_file_name(app) + " is in use by another program: " +
           (exchange == Exchange::kImport ? "import" : "export") +
           " again once it is done (plova lets go of the file in its main menu)";
  }
  return error;
}

std::string export_vcards(App& app, const VcardExport& options, std::ostream& out) {
  std::string error = write_cards(app, options, out);
  app.rt.close_all();
  return error;
}

std::string export_vcard_file(App& app, const VcardExport& options, const std::string& host_path) {
  return write_export_file(host_path,
                           [&](std::ostream& out) { return export_vcards(app, options, out); });
}

std::string export_vcard_split(App& app, const VcardExport& options, const std::string& dir,
                               VcardSplitSummary& summary) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT || ::mkdir(dir.c_str(), 0777) != 0) {
      return rt::system_error("create the directory", dir).message();
    }
  } else if (!S_ISDIR(st.st_mode)) {
    return dir + " is not a directory";
  }
  // Cards a killed run was writing.
  (void)rt::remove_unused_files(dir, is_card_temporary);
  std::unordered_set<std::string> names;
  std::string error = each_card(app, options, [&](const std::string& card, const std::string& uid) {
    ++summary.cards;
    const std::string name = vdir_file_name(uid);
    names.insert(name);
    const std::string path = (std::filesystem::path(dir) / name).string();
    if (const std::optional<std::string> now = card_file(path); now && *now == card) {
      ++summary.unchanged;
      return std::string();
    }
    if (rt::Status s = put_card_file(path, card); !s) {
      return "cannot write " + path + ": " + std::string(system_reason(s.message()));
    }
    ++summary.written;
    return std::string();
  });
  app.rt.close_all();
  if (error.empty()) error = remove_stale_cards(dir, names, summary);
  if (summary.written + summary.removed > 0) {
    if (rt::Status s = sync_cards(dir); !s && error.empty()) error = s.message();
  }
  return error;
}

std::string split_summary_text(const VcardSplitSummary& s, const std::string& dir) {
  return plural(s.cards, "card", "cards") + " in " + dir + ": " + std::to_string(s.written) +
         " written, " + std::to_string(s.unchanged) + " unchanged, " + std::to_string(s.removed) +
         " removed.\n";
}

std::string import_vcards(App& app, const std::string& host_path, const std::string& shown,
                          VcardImportSummary& summary) {
  rt::Result<std::string> bytes = rt::read_vcard_file(host_path);
  if (!bytes) return bytes.message();
  rt::Result<std::vector<rt::Vcard>> cards = rt::parse_vcards(*bytes);
  if (!cards) return shown + ": " + cards.message();
  rt::Result<rt::Cp437Converter> to_cp437 = rt::Cp437Converter::open(rt::TextEncoding::kUtf8);
  if (!to_cp437) return to_cp437.message();
  std::vector<CardRecord> records;
  records.reserve(cards->size());
  for (const rt::Vcard& card : *cards) records.push_back(record_of_card(app.vars, card, *to_cp437));
  summary.cards = records.size();

  if (std::string error = open_for_exchange(app, Exchange::kImport); !error.empty()) return error;
  ImportedUids uids(app);
  if (std::string error = uids.open(); !error.empty()) {
    app.rt.close_all();
    return error;
  }
  std::string error = append_cards(app, records, summary, uids);
  // The rows of the entries that went in are kept also after a failure.
  if (std::string kept = uids.finish(); error.empty()) error = kept;
  // The index is built anew also after a failure, over the entries that did go in.
  if (std::string indexed = index_address_file(app); error.empty()) error = indexed;
  if (std::string counted = count_active_records(app); error.empty()) error = counted;
  app.rt.close_all();
  return error;
}

std::string summary_text(const VcardImportSummary& s) {
  std::string out = plural(s.cards, "card", "cards") + " read: " + std::to_string(s.added) +
                    " added, " + plural(s.duplicates.size(), "duplicate", "duplicates") +
                    " skipped";
  if (!s.unnamed.empty()) out += ", " + std::to_string(s.unnamed.size()) + " without a name";
  out += ".\n";
  add_section(out, "Skipped as duplicates (the same name in the same book):", s.duplicates);
  add_section(out, "Not added (no family name, ORG or FN to file them under):", s.unnamed);
  add_section(out, "Cut to their field's width:", s.cut);
  add_section(out, "Characters code page 437 lacks, replaced:", s.lost);
  add_section(out, "Numbers kept whole in the note (no field takes them):", s.in_note);
  add_section(out, "Left out (no field holds them):", s.left_out);
  add_section(out, "Given a UID of their own:", s.new_uids);
  return out;
}

}  // namespace plova
