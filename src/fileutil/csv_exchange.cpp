#include "fileutil/csv_exchange.h"

#include <istream>
#include <unordered_set>
#include <utility>

#include "app/address_file.h"
#include "app/error_report.h"
#include "base/file_ops.h"
#include "base/host_files.h"
#include "exchange/text_transfer.h"
#include "fileutil/export_file.h"
#include "fileutil/vcard_exchange.h"
#include "fileutil/vcard_mapping.h"
#include "records/entry_form.h"
#include "records/record_text.h"
#include "runtime/runtime.h"

namespace plova {
namespace {

// A list in the summary shows this many items, then how many more there are.
constexpr std::size_t kShownItems = 10;
// An item of the summary shows this many characters of what it quotes.
constexpr std::size_t kShownChars = 100;
// A dry run shows this many entries.
constexpr std::size_t kFirstEntries = 5;

void choose_book(rt::Table& table, const std::string& book) {
  if (book.empty()) return;
  const std::string code = book == "!" ? " " : book.substr(0, 1);
  table.set_filter([&table, code] { return padded(table.field("BOOK"), 1) == code; });
}

std::string write_entries(App& app, const std::string& book, std::ostream& out) {
  if (std::string error = open_for_exchange(app, Exchange::kExport); !error.empty()) return error;
  rt::Table& table = *app.rt.table;
  std::vector<std::size_t> offsets;
  std::vector<std::string> values;
  for (const rt::FieldSpec& f : address_fields()) {
    const auto column = table.field_index(f.name);
    if (!column) return "the address file has no field " + f.name;
    offsets.push_back(*column);
    values.push_back(f.name);
  }
  std::string block;
  rt::append_csv_line(block, values);
  choose_book(table, book);
  std::string stored;
  rt::Status scanned = table.scan([&](std::string_view record, uint32_t) {
    for (std::size_t i = 0; i < offsets.size(); ++i) {
      const std::size_t at = table.field_offset(offsets[i]);
      stored.assign(record.substr(
          at, std::min<std::size_t>(table.fields()[offsets[i]].length, record.size() - at)));
      table.to_cp437(stored.data(), stored.size());
      values[i] = cp437_as_utf8(trim_right(stored));
    }
    rt::append_csv_line(block, values);
    if (block.size() >= 256 * 1024) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      block.clear();
    }
    return out.good() ? rt::Status::ok() : rt::Status::error("the file cannot be written");
  });
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
  out.flush();
  if (!scanned) return with_typed_names(app, scanned.message());
  if (!out.good()) return "the entries cannot be written (is the disk full?)";
  return {};
}

std::string with_thousands(std::size_t n) {
  std::string digits = std::to_string(n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string shortened(std::string text) {
  if (text.size() <= kShownChars) return text;
  // Cut at the start of a UTF-8 character.
  std::size_t at = kShownChars;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return text.substr(0, at) + "...";
}

std::string line_label(std::size_t line) { return "line " + std::to_string(line); }

void add_notes(std::vector<std::string>& to, std::size_t line,
               const std::vector<std::string>& notes) {
  for (const std::string& note : notes) to.push_back(line_label(line) + ": " + note);
}

std::string entry_text(const ImportedEntry& entry) {
  std::string out = line_label(entry.line) + ":";
  const auto& fields = address_fields();
  for (std::size_t f = 0; f < fields.size(); ++f) {
    const std::string value = trim_right(entry.fields[f]);
    if (!value.empty()) out += " " + fields[f].name + "=" + cp437_as_utf8(value);
  }
  return out;
}

// The key the entry form refuses a second entry under: the name in capitals, and the book.
std::string name_and_book(const ImportedEntry& entry) {
  return name_key(entry.fields[0], entry.fields[1], entry.fields[2]) + padded(entry.fields[15], 1);
}

std::string duplicate_text(const App& app, const ImportedEntry& entry) {
  std::string name = cp437_as_utf8(trim_right(entry.fields[0]));
  if (const std::string first = trim_right(entry.fields[1]); !first.empty()) {
    name = trim_right(name + ", " + cp437_as_utf8(first_name_and_initial(first, entry.fields[2])));
  }
  const char code = padded(entry.fields[15], 1)[0];
  const std::string where = code == ' '
                                ? "among the entries in no book"
                                : "in the book " + cp437_as_utf8(book_entry_name(app.vars, code));
  return line_label(entry.line) + ": " + name + " is already " + where;
}

class CsvImport {
 public:
  CsvImport(App& app, const CsvImportOptions& options, CsvImportSummary& summary)
      : app_(app), options_(options), summary_(summary) {}

  // The first pass: every entry read, mapped and tested; which of them go in. An error text.
  std::string check(std::istream& in, const rt::HandleReadBuffer& buffer, rt::TextEncoding enc) {
    TextImport import(in, enc, app_.vars, options_.choices);
    ImportedEntry entry;
    std::unordered_set<std::string> taken_here;
    while (import.next(entry)) {
      if (summary_.entries++ == 0) describe(import);
      if (options_.dry_run && summary_.first.size() < kFirstEntries) {
        summary_.first.push_back(entry_text(entry));
      }
      if (!entry.named) {
        summary_.unnamed.push_back(line_label(entry.line));
        accepted_.push_back(false);
        continue;
      }
      rt::Result<bool> taken = already_on_file(entry);
      if (!taken) return with_typed_names(app_, taken.message());
      if (*taken || !taken_here.insert(name_and_book(entry)).second) {
        summary_.duplicates.push_back(duplicate_text(app_, entry));
        accepted_.push_back(false);
        continue;
      }
      accepted_.push_back(true);
      ++summary_.added;
      add_notes(summary_.cut, entry.line, entry.cut);
      add_notes(summary_.lost, entry.line, entry.lost);
      note_letters_the_table_lacks(entry);
    }
    if (summary_.entries == 0) describe(import);
    if (!import.error().empty()) {
      return buffer.failed() ? buffer.error() : import.error();
    }
    return {};
  }

  // The second pass: the entries taken go in, in batches. An error text.
  std::string append(std::istream& in, const rt::HandleReadBuffer& buffer, rt::TextEncoding enc) {
    rt::Table& table = *app_.rt.table;
    const uint32_t before = table.reccount();
    TextImport import(in, enc, app_.vars, options_.choices);
    std::vector<std::size_t> columns;
    for (const rt::FieldSpec& f : address_fields()) columns.push_back(*table.field_index(f.name));
    std::vector<uint32_t> lines;
    std::size_t k = 0;
    ImportedEntry entry;
    auto appended = table.append_records([&](std::string& record) {
      while (import.next(entry)) {
        if (k >= accepted_.size() || !accepted_[k++]) continue;
        for (std::size_t i = 0; i < columns.size(); ++i) {
          table.put_field(record, columns[i], entry.fields[i]);
        }
        lines.push_back(static_cast<uint32_t>(entry.line));
        return true;
      }
      return false;
    });
    uint32_t added = table.reccount() - before;
    std::string error;
    if (!appended) {
      error = with_typed_names(app_, appended.message());
    } else if (!import.error().empty()) {
      error = buffer.failed() ? buffer.error() : import.error();
    }
    if (!error.empty()) {
      const std::string index_error = repair_after_stop(app_, before, added);
      summary_.added = added;
      summary_.not_added_from = added < lines.size() ? lines[added] : import.next_line();
      if (!index_error.empty()) error += "; " + index_error;
      return error;
    }
    return index_address_file(app_);
  }

 private:
  void describe(TextImport& import) {
    const ImportLayout& layout = import.layout();
    summary_.format = layout.format;
    summary_.encoding = import.encoding();
    summary_.separator = import.separator();
    summary_.left_out = {};
    for (const std::string& heading : layout.left_out()) {
      summary_.left_out.push_back(cp437_as_utf8(heading));
    }
    if (!options_.dry_run) return;
    for (const Column& c : layout.columns) {
      summary_.columns.push_back((c.heading.empty() ? "(a column)" : cp437_as_utf8(c.heading)) +
                                 " -> " + use_of_column(c));
    }
  }

  rt::Result<bool> already_on_file(const ImportedEntry& entry) {
    SharedState& v = app_.vars;
    v.M_LASTNAME = entry.fields[0];
    v.M_FIRSTNAM = entry.fields[1];
    v.M_MIDINIT = entry.fields[2];
    v.M_BOOK = entry.fields[15];
    rt::Result<bool> taken = name_taken_in_book(app_, 0);
    app_.rt.table->clear_filter();
    return taken;
  }

  // A table in another code page may lack letters code page 437 has: they are replaced.
  void note_letters_the_table_lacks(const ImportedEntry& entry) {
    const rt::Table& table = *app_.rt.table;
    for (std::size_t f = 0; f < entry.fields.size(); ++f) {
      if (!table.holds(entry.fields[f])) {
        summary_.lost.push_back(line_label(entry.line) + ": " + address_fields()[f].name + " \"" +
                                cp437_as_utf8(trim_right(entry.fields[f])) +
                                "\" (the address file's code page lacks a letter of it)");
      }
    }
  }

  App& app_;
  const CsvImportOptions& options_;
  CsvImportSummary& summary_;
  std::vector<bool> accepted_;
};

void add_section(std::string& out, std::string_view heading,
                 const std::vector<std::string>& items) {
  if (items.empty()) return;
  out += std::string(heading) + "\n";
  for (std::size_t i = 0; i < items.size() && i < kShownItems; ++i) {
    out += "  " + shortened(items[i]) + "\n";
  }
  if (items.size() > kShownItems) {
    out += "  ... and " + with_thousands(items.size() - kShownItems) + " more\n";
  }
}

std::string separator_name(char separator) {
  return separator == ';' ? "semicolons" : separator == '\t' ? "tabs" : "commas";
}

}  // namespace

std::string export_csv(App& app, const std::string& book, std::ostream& out) {
  std::string error = write_entries(app, book, out);
  app.rt.close_all();
  return error;
}

std::string export_csv_file(App& app, const std::string& book, const std::string& host_path) {
  return write_export_file(host_path,
                           [&](std::ostream& out) { return export_csv(app, book, out); });
}

std::string import_csv(App& app, const std::string& host_path, const std::string& shown,
                       const CsvImportOptions& options, CsvImportSummary& summary) {
  summary.dry_run = options.dry_run;
  const int handle = rt::open_regular_for_reading(host_path);
  if (handle < 0) {
    return rt::file_exists(host_path) ? shown + ": not a file that can be read"
                                      : rt::system_error("open", shown).message();
  }
  std::string error;
  {
    rt::HandleReadBuffer buffer(handle);
    std::istream in(&buffer);
    const rt::Result<rt::TextEncoding> encoding = read_encoding(in);
    if (!encoding) {
      error = shown + ": " + encoding.message();
    } else if (error = open_for_exchange(app, Exchange::kImport); error.empty()) {
      CsvImport import(app, options, summary);
      error = import.check(in, buffer, *encoding);
      if (!error.empty()) {
        error = shown + ": " + error;
      } else if (!options.dry_run) {
        in.clear();
        in.seekg(0);
        error = import.append(in, buffer, *encoding);
        if (std::string counted = count_active_records(app); error.empty()) error = counted;
      }
    }
  }
  (void)rt::close_handle(handle);
  app.rt.close_all();
  return error;
}

std::string summary_text(const CsvImportSummary& s) {
  std::string out;
  if (s.dry_run) {
    out += "A dry run: nothing is written.\n";
  }
  out += "Read as " + std::string(rt::encoding_title(s.encoding)) + ", values separated by " +
         separator_name(s.separator) + "; " +
         (s.format.empty() ? std::string("no heading: the values in the order of the fields")
                           : "the heading of " + s.format) +
         ".\n";
  add_section(out, "Columns:", s.columns);
  add_section(out, "First entries:", s.first);
  std::string counts = with_thousands(s.entries) + (s.entries == 1 ? " entry" : " entries") +
                       " read: " + with_thousands(s.added) +
                       (s.dry_run ? " would be added, " : " added, ") +
                       with_thousands(s.duplicates.size()) +
                       (s.duplicates.size() == 1 ? " duplicate" : " duplicates") + " skipped";
  if (!s.unnamed.empty()) counts += ", " + with_thousands(s.unnamed.size()) + " without a name";
  out += counts + ".\n";
  if (s.not_added_from > 0) {
    out += "The entries from line " + with_thousands(s.not_added_from) +
           " of the file on were not added.\n";
  }
  add_section(out, "Skipped as duplicates (the same name in the same book):", s.duplicates);
  add_section(out, "Not added (nothing to file them under):", s.unnamed);
  add_section(out, "Cut to their field's width:", s.cut);
  add_section(out, "Characters the address file cannot hold, replaced:", s.lost);
  add_section(out, "Columns left out (no field holds them):", s.left_out);
  return out;
}

}  // namespace plova
