#include "fileutil/vcard_exchange.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "app/address_file.h"
#include "base/file_lock.h"
#include "base/file_ops.h"
#include "base/host_files.h"
#include "base/text_encoding.h"
#include "exchange/vcard.h"
#include "records/entry_form.h"
#include "records/record_text.h"
#include "runtime/runtime.h"

namespace plova {
namespace {

// The sixteen fields of the current record, taken by name: a table made by another program may
// hold them in another order among fields of its own.
RecordFields current_fields(const rt::Table& table) {
  RecordFields fields;
  for (const rt::FieldSpec& f : address_fields()) fields.push_back(table.field(f.name));
  return fields;
}

// Keeps only the entries of the chosen book ("!": those without one).
void choose_book(App& app, const std::string& book) {
  if (book.empty()) return;
  const std::string code = book == "!" ? " " : book.substr(0, 1);
  rt::Table& table = *app.rt.table;
  table.set_filter([&table, code] { return padded(table.field("BOOK"), 1) == code; });
}

std::string write_cards(App& app, const VcardExport& options, std::ostream& out) {
  if (std::string error = open_for_exchange(app, Exchange::kExport); !error.empty()) return error;
  rt::Table& table = *app.rt.table;
  choose_book(app, options.book);
  // The reason of the write that failed, taken before anything else can change errno.
  int write_error = 0;
  rt::Status moved = table.go_top();
  for (; moved && !table.eof() && write_error == 0; moved = table.skip(1)) {
    errno = 0;
    out << card_of_record(app.vars, current_fields(table), options.version);
    if (!out.good()) write_error = errno != 0 ? errno : EIO;
  }
  if (write_error == 0) {
    errno = 0;
    out.flush();
    if (!out.good()) write_error = errno != 0 ? errno : EIO;
  }
  if (!moved) return with_typed_names(app, moved.message());
  if (write_error != 0) {
    return std::string("the cards cannot be written: ") + std::strerror(write_error);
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

// Appends the records of the cards the entry form would take; an error text or empty.
std::string append_cards(App& app, const std::vector<CardRecord>& cards,
                         VcardImportSummary& summary) {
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
      add_notes(summary.left_out, label, card.left_out);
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
  // The cards go to a temporary file beside the one named; the user knows only that name.
  auto cannot_write = [&host_path](const std::string& message) {
    const std::size_t colon = message.rfind(": ");
    return "cannot write " + host_path + ": " +
           (colon == std::string::npos ? message : message.substr(colon + 2));
  };
  auto file = rt::OutputFile::begin(host_path);
  if (!file) return cannot_write(file.message());
  std::string error;
  {
    rt::HandleWriteBuffer buffer(file->fd());
    std::ostream out(&buffer);
    error = export_vcards(app, options, out);
  }
  if (!error.empty()) return error;
  rt::Status committed = file->commit();
  return committed ? std::string() : cannot_write(committed.message());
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
  std::string error = append_cards(app, records, summary);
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
  add_section(out, "Left out (no field holds them):", s.left_out);
  return out;
}

}  // namespace plova
