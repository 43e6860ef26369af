#include "fileutil/export_import.h"

#include <algorithm>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/address_file.h"
#include "app/screen_header.h"
#include "base/file_ops.h"
#include "base/host_files.h"
#include "base/text_encoding.h"
#include "exchange/text_transfer.h"
#include "fileutil/file_dialogue.h"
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

std::vector<std::size_t> field_widths() {
  std::vector<std::size_t> widths;
  for (const rt::FieldSpec& f : address_fields()) widths.push_back(f.length);
  return widths;
}

std::vector<std::string> field_names() {
  std::vector<std::string> names;
  for (const rt::FieldSpec& f : address_fields()) names.push_back(f.name);
  return names;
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

// Appends one record per line of the import file, read in the encoding it is found to be in and
// without a heading line that names the address fields; empty when every line went in. Records
// appended before a failure stay.
std::optional<ImportFailure> append_lines(rt::Table& table, int handle) {
  rt::HandleReadBuffer buffer(handle);
  std::istream in(&buffer);
  const rt::Result<rt::TextEncoding> encoding = rt::detect_text_encoding(in);
  if (!encoding) return ImportFailure{false, encoding.message()};
  rt::DelimitedReader reader(in, field_widths(), {*encoding, field_names()});
  // The address fields by name: a table made by another program may hold them elsewhere.
  std::vector<std::size_t> columns;
  for (const rt::FieldSpec& f : address_fields()) {
    const auto column = table.field_index(f.name);
    if (!column) return ImportFailure{true, "the address file has no field " + f.name};
    columns.push_back(*column);
  }
  std::vector<std::string> values;
  // Whole records in batches: a run cut short leaves no blank or half-filled record behind.
  auto appended = table.append_records([&](std::string& record) {
    if (!reader.next(values)) return false;
    for (std::size_t i = 0; i < columns.size(); ++i) table.put_field(record, columns[i], values[i]);
    return true;
  });
  if (!appended) return ImportFailure{true, appended.message()};
  if (buffer.failed() || !reader.error().empty()) {
    return ImportFailure{false, buffer.failed() || reader.error().empty()
                                    ? "the file cannot be read"
                                    : reader.error()};
  }
  return std::nullopt;
}

void recount(App& app) {
  rt::Table& table = *app.rt.table;
  (void)table.go_top();
  auto active = table.count();
  if (active) app.vars.NUM_RECS = *active;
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
  const std::optional<ImportFailure> failure = append_lines(*app.rt.table, HANDLE);
  const bool closed = rt::close_handle(HANDLE).is_ok();
  recount(app);
  // A full disk or a write-protected data directory is told of the address file, so that the
  // user looks there and not at the file being read.
  if (failure && failure->in_address_file) {
    report_failure(app, "Import into", address_file_name(app), failure->message);
    return true;
  }
  if (failure || !closed) {
    report_failure(app, "Import from", import_name,
                   failure ? failure->message : "the file cannot be closed");
    return true;
  }

  index_after_filling(app, " IMPORTING COMPLETE ", 30, app.rt.table->reccount(),
                      index_address_file);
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
