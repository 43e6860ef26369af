#include "fileutil/export_import.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/address_file.h"
#include "app/error_report.h"
#include "app/screen_header.h"
#include "base/file_ops.h"
#include "base/host_files.h"
#include "base/text_encoding.h"
#include "exchange/text_transfer.h"
#include "fileutil/file_dialogue.h"
#include "fileutil/text_import.h"
#include "runtime/runtime.h"
#include "screen/keys.h"
#include "storage/block_writer.h"

namespace plova {
namespace {

// The export goes out in blocks this large.
constexpr std::size_t kExportBlockBytes = 512 * 1024;

PathEntry export_entry() {
  return PathEntry{{5, 12, "ENTER PATH FOR TEXT FILE:"},
                   38,
                   1,
                   {},
                   {{23, 1, kTargetPathHelp}, {24, 1, kEscapeHelp}}};
}

PathEntry import_entry() {
  return PathEntry{
      {5, 12, "ENTER NAME FOR TEXT FILE:"},
      27,
      2,
      {{7, 14, " THIS PROGRAM WILL  MODIFY  YOUR EXISTING DATABASE. "},
       {8, 15, " IF YOU HAVEN'T MADE A CURRENT BACK UP OR WISH TO "},
       {9, 18, " EXIT THE PROGRAM NOW.  HIT THE ESCape KEY! "}},
      {{24, 1,
        " ENTER THE PATH COMPLETE WITH FILE & EXT i.e. C:\\dir\\file.ext  OR  B:\\file.ext "}}};
}

// How a line of the export is made from a record: pieces of the record, each followed by blanks.
// The address fields of a table in the usual layout lie one after another at their widths, so
// their line is one piece; another program's table may hold them in another order, among fields
// of its own or at other widths, and takes a piece for each field, cut or padded to its width.
struct LinePiece {
  std::size_t offset;
  std::size_t length;
  std::size_t blanks;
};

// The pieces of a line, or empty after setting `error` when the table lacks an address field.
std::vector<LinePiece> line_pieces(const rt::Table& table, std::string& error) {
  std::vector<LinePiece> pieces;
  for (const rt::FieldSpec& wanted : address_fields()) {
    const auto column = table.field_index(wanted.name);
    if (!column) {
      error = "the address file has no field " + wanted.name;
      return {};
    }
    const std::size_t offset = table.field_offset(*column);
    const std::size_t length = std::min<std::size_t>(table.fields()[*column].length, wanted.length);
    const std::size_t blanks = wanted.length - length;
    if (!pieces.empty() && pieces.back().blanks == 0 &&
        pieces.back().offset + pieces.back().length == offset) {
      pieces.back().length += length;
      pieces.back().blanks = blanks;
    } else {
      pieces.push_back({offset, length, blanks});
    }
  }
  return pieces;
}

// Writes every visible record of the open table, in its order, into the new export file in
// blocks; an error text, or empty.
std::string write_lines(rt::Table& table, rt::AtomicFile& file) {
  std::string error;
  const std::vector<LinePiece> pieces = line_pieces(table, error);
  if (!error.empty()) return error;
  std::size_t line_bytes = 2;  // CR LF
  for (const LinePiece& piece : pieces) line_bytes += piece.length + piece.blanks;
  rt::BlockWriter out(file, kExportBlockBytes, line_bytes);
  bool any = false;
  rt::Status scanned = table.scan([&](std::string_view record, uint32_t) {
    std::string& block = out.block();
    const std::size_t line = block.size();
    for (const LinePiece& piece : pieces) {
      block.append(record.data() + piece.offset, piece.length);
      block.append(piece.blanks, ' ');
    }
    // The export is code page 437 whatever code page the table is in.
    table.to_cp437(block.data() + line, block.size() - line);
    block.append("\r\n", 2);
    any = true;
    return out.filled();
  });
  if (!scanned) return scanned.message();
  if (any) out.block().push_back(rt::kTextEndByte);
  if (rt::Status s = out.finish(); !s) return "the file cannot be written (is the disk full?)";
  rt::Status committed = file.commit();
  return committed ? std::string() : committed.message();
}

// Steps of the export after the dialogue; false when the export file cannot be made there.
bool export_text(App& app, const std::string& export_name) {
  clear_work_area(app);
  if (app.rt.table) (void)app.rt.table->go_top();
  show_copy_notice(app, " EXPORTING DATABASE TO: ", 28, export_name);

  // The new export is written apart and replaces an older one only when it is complete.
  const std::string host = host_path_of(app, export_name);
  if (host.empty()) return false;
  auto file = rt::AtomicFile::begin(host);
  if (!file) return false;
  if (!app.rt.table) {
    report_failure(app, "Export to", export_name, "the address file is not open");
    return true;
  }
  if (std::string error = put_in_name_order(app, host); !error.empty()) {
    report_failure(app, "Export to", export_name, error);
    return true;
  }
  if (std::string error = write_lines(*app.rt.table, *file); !error.empty()) {
    report_failure(app, "Export to", export_name, error);
    return true;
  }

  app.rt.set_color(app.vars.NORMAL);
  app.rt.screen.clear_rect(4, 0, 14, 79);
  app.rt.set_color(app.vars.BANNER);
  app.rt.say(12, 30, " EXPORTING COMPLETE ");
  wait_after_completion(app, 14);
  return true;
}

// Why an import stopped, and which file the failure lies in.
struct ImportFailure {
  bool in_address_file = false;  // writing the new records, else reading the import file
  std::string message;
};

// What an import did.
struct ImportRun {
  uint32_t before = 0;  // the records the address file held
  uint32_t added = 0;
  std::vector<uint32_t> lines;  // the line each entry handed to the table began on
  std::size_t next_line = 1;    // the line the reader stood on at the end
  std::size_t unnamed = 0;      // entries with nothing to file them under, not added
  ImportLayout layout;
  std::optional<ImportFailure> failure;

  // The line the first entry not added began on.
  std::size_t resume_line() const { return added < lines.size() ? lines[added] : next_line; }
};

// Appends one record per entry of the import file, read in the encoding it is found to be in;
// records appended before a failure stay.
void append_entries(App& app, int handle, ImportRun& run) {
  rt::Table& table = *app.rt.table;
  run.before = table.reccount();
  rt::HandleReadBuffer buffer(handle);
  std::istream in(&buffer);
  const rt::Result<rt::TextEncoding> encoding = read_encoding(in);
  if (!encoding) {
    run.failure = ImportFailure{false, encoding.message()};
    return;
  }
  TextImport import(in, *encoding, app.vars);
  // The address fields by name: a table made by another program may hold them elsewhere.
  std::vector<std::size_t> columns;
  for (const rt::FieldSpec& f : address_fields()) {
    const auto column = table.field_index(f.name);
    if (!column) {
      run.failure = ImportFailure{true, "the address file has no field " + f.name};
      return;
    }
    columns.push_back(*column);
  }
  ImportedEntry entry;
  // Whole records in batches: a run cut short leaves no blank or half-filled record behind.
  auto appended = table.append_records([&](std::string& record) {
    while (import.next(entry)) {
      if (!entry.named) {
        ++run.unnamed;
        continue;
      }
      for (std::size_t i = 0; i < columns.size(); ++i) {
        table.put_field(record, columns[i], entry.fields[i]);
      }
      run.lines.push_back(static_cast<uint32_t>(entry.line));
      return true;
    }
    return false;
  });
  run.added = table.reccount() - run.before;
  run.next_line = import.next_line();
  run.layout = import.layout();
  if (!appended) {
    run.failure = ImportFailure{true, appended.message()};
  } else if (!import.error().empty()) {
    run.failure = ImportFailure{false, buffer.failed() ? buffer.error() : import.error()};
  }
}

void recount(App& app) {
  rt::Table& table = *app.rt.table;
  (void)table.go_top();
  auto active = table.count();
  if (active) app.vars.NUM_RECS = *active;
}

std::string with_thousands(std::size_t n) {
  std::string digits = std::to_string(n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// What the error report says of the entries: how many went in, and where the rest begin.
std::string entries_kept(const ImportRun& run) {
  const std::string added = run.added == 0   ? "No entry was added"
                            : run.added == 1 ? "1 entry was added"
                                             : with_thousands(run.added) + " entries were added";
  return added + "; the entries from line " + with_thousands(run.resume_line()) +
         " of the file on were not.";
}

// What the completion screen says under " INDEXING  COMPLETE ": the entries added, and the
// format of a heading, the columns left out and the entries without a name, as far as they fit.
std::string import_told(const ImportRun& run) {
  std::string told =
      " " + with_thousands(run.added) + (run.added == 1 ? " ENTRY" : " ENTRIES") + " ADDED";
  std::vector<std::string> more;
  if (!run.layout.format.empty()) {
    more.push_back((run.layout.heading ? "HEADINGS: " : "") + upper_trimmed(run.layout.format));
  }
  if (const std::size_t out = run.layout.left_out().size(); out > 0) {
    more.push_back(with_thousands(out) + (out == 1 ? " COLUMN" : " COLUMNS") + " LEFT OUT");
  }
  if (run.unnamed > 0) more.push_back(with_thousands(run.unnamed) + " WITHOUT A NAME");
  for (const std::string& piece : more) {
    if (told.size() + piece.size() + 3 > 78) break;
    told += "; " + piece;
  }
  return told + " ";
}

// Steps of the import after the dialogue; false when the file named cannot be read.
bool import_text(App& app, const std::string& import_name) {
  clear_work_area(app);
  show_copy_notice(app, " IMPORTING DATABASE FROM: ", 27, import_name);

  const std::string host = host_path_of(app, import_name);
  // Only a regular file is read: a directory, FIFO or device would never end or not read.
  const int HANDLE = host.empty() ? -1 : rt::open_regular_for_reading(host);
  if (HANDLE == -1) return false;
  if (!app.rt.table) {
    (void)rt::close_handle(HANDLE);
    report_failure(app, "Import from", import_name, "the address file is not open");
    return true;
  }
  ImportRun run;
  append_entries(app, HANDLE, run);
  const bool closed = rt::close_handle(HANDLE).is_ok();
  if (!run.failure && !closed) run.failure = ImportFailure{false, "the file cannot be closed"};
  if (run.failure) {
    const std::string index_error = repair_after_stop(app, run.before, run.added);
    recount(app);
    // A full disk or a write-protected data directory is told of the address file, so that the
    // user looks there and not at the file being read.
    const bool there = run.failure->in_address_file;
    std::string reason(system_reason(run.failure->message));
    if (!reason.empty() && reason.back() != '.') reason += '.';
    reason += " " + entries_kept(run);
    if (!index_error.empty()) reason += " " + std::string(system_reason(index_error));
    show_error(app, there ? "Import into" : "Import from",
               there ? address_file_name(app) : import_name, reason);
    return true;
  }
  recount(app);
  index_after_filling(app, " IMPORTING COMPLETE ", 30, app.rt.table->reccount(), index_address_file,
                      import_told(run));
  return true;
}

}  // namespace

void ADEXPTXT(App& app) {
  run_path_utility(app, "Export N & A Database To Text File", true, export_entry(), 30,
                   app.vars.ADDRBOOK + ".TXT", export_text);
}

void ADIMPTXT(App& app) {
  run_path_utility(app, "Import N & A Database From Text File", true, import_entry(), 40, "",
                   import_text);
}

}  // namespace plova
