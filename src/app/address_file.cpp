#include "app/address_file.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "app/error_report.h"
#include "base/file_ops.h"
#include "base/host_files.h"
#include "runtime/runtime.h"

namespace plova {
namespace {

constexpr const char* kBuilderName = "BUILDER.DBF";

// Host path of a typed name, or the resolver's reason in `error`.
std::string host_path_of(App& app, const std::string& typed, std::string* error = nullptr) {
  rt::HostPath resolved = app.rt.paths.resolve(typed);
  if (!resolved.ok()) {
    if (error) *error = resolved.error;
    return {};
  }
  return resolved.path;
}

// Run-time messages name host paths; the user knows the files by the names as typed.
using NameMap = std::vector<std::pair<std::string, std::string>>;  // host path, typed name

std::string in_typed_names(std::string message, const NameMap& names) {
  for (const auto& [host, typed] : names) {
    if (host.empty()) continue;
    for (std::size_t at = message.find(host); at != std::string::npos;
         at = message.find(host, at + typed.size())) {
      message.replace(at, host.size(), typed);
    }
  }
  return message;
}

// What the user is told of a file that could not be opened: the reason alone when another copy
// of the program holds it (the report names the file), else the message in typed names.
std::string open_error(const std::string& message, const NameMap& names) {
  if (message.ends_with(rt::kInUseReason)) return std::string(rt::kInUseReason);
  return in_typed_names(message, names);
}

rt::Status fill_structure(const std::string& builder_path) {
  auto builder = rt::Table::open(builder_path);
  if (!builder) return builder.status();
  for (const rt::FieldSpec& f : address_fields()) {
    if (rt::Status s = builder->append_blank(); !s) return s;
    rt::Status s =
        builder->replace({{std::string(rt::kStructureFieldName), f.name},
                          {std::string(rt::kStructureFieldType), std::string(1, f.type)},
                          {std::string(rt::kStructureFieldLen), std::to_string(f.length)},
                          {std::string(rt::kStructureFieldDec), std::to_string(f.decimals)}});
    if (!s) return s;
  }
  return builder->close();
}

std::string step_error(std::string_view step, const std::string& typed, const rt::Status& s) {
  return std::string(step) + " " + typed + ": " + std::string(system_reason(s.message()));
}

// Why a table of this layout cannot be the address file: a field of the address record that it
// lacks, or holds as something other than text (a write there would spoil a number, a date or a
// memo's block number); empty when it can. Other fields, other orders and other widths are fine.
std::string unfit_layout(const std::vector<rt::FieldSpec>& layout) {
  for (const rt::FieldSpec& wanted : address_fields()) {
    const auto found = std::find_if(layout.begin(), layout.end(),
                                    [&](const rt::FieldSpec& f) { return f.name == wanted.name; });
    if (found == layout.end()) return "the table has no field " + wanted.name;
    if (found->type != 'C') {
      return "the field " + wanted.name + " is of type " + std::string(1, found->type) +
             ", not a character field (C)";
    }
  }
  return {};
}

// The steps from the structure table to the indexed empty address file; an error text or empty.
std::string build_address_file(App& app, const std::string& builder_path,
                               const std::string& table_path, const std::string& index_path) {
  if (rt::Status s = rt::Table::create_structure_table(builder_path); !s) {
    return step_error("create", kBuilderName, s);
  }
  if (rt::Status s = fill_structure(builder_path); !s) return step_error("write", kBuilderName, s);
  if (rt::Status s = rt::Table::create_from_structure(table_path, builder_path, rt::Links::kFollow);
      !s) {
    return step_error("create", address_file_name(app), s);
  }
  auto table = rt::Table::open(table_path);
  if (!table) return step_error("open", address_file_name(app), table.status());
  table->bind_deleted_switch(&app.rt.modes.deleted_hidden);
  table->bind_close_mark(&app.counted_mark);
  app.rt.table.emplace(std::move(table.value()));
  if (rt::Status s = app.rt.table->index_on(kAddressKey, index_path); !s) {
    return step_error("index", index_file_name(app), s);
  }
  if (rt::Status s = app.rt.table->close(); !s)
    return step_error("close", address_file_name(app), s);
  return {};
}

}  // namespace

const std::vector<rt::FieldSpec>& address_fields() {
  static const std::vector<rt::FieldSpec> fields = {
      {"LASTNAME", 'C', 22, 0}, {"FIRSTNAME", 'C', 14, 0}, {"MIDINIT", 'C', 1, 0},
      {"TITLE", 'C', 6, 0},     {"ADDR1", 'C', 30, 0},     {"ADDR2", 'C', 30, 0},
      {"CITY", 'C', 23, 0},     {"STATE", 'C', 2, 0},      {"ZIP", 'C', 5, 0},
      {"ZIP2", 'C', 4, 0},      {"ACDE", 'C', 3, 0},       {"PHONE", 'C', 7, 0},
      {"WACDE", 'C', 3, 0},     {"WPHONE", 'C', 7, 0},     {"NOTE", 'C', 31, 0},
      {"BOOK", 'C', 1, 0},
  };
  return fields;
}

RecordFields record_fields(const rt::Table& table) {
  RecordFields fields;
  fields.reserve(address_fields().size());
  for (const rt::FieldSpec& f : address_fields()) fields.push_back(table.field(f.name));
  return fields;
}

std::string address_file_name(const App& app) {
  return app.vars.PER_PATH + app.vars.ADDRBOOK + ".DBF";
}

std::string index_file_name(const App& app) {
  return app.vars.PER_PATH + app.vars.ADDRBOOK + ".NTX";
}

std::string address_file_host_path(App& app) { return host_path_of(app, address_file_name(app)); }

std::string index_file_host_path(App& app) { return host_path_of(app, index_file_name(app)); }

bool address_file_exists(App& app) {
  const std::string path = address_file_host_path(app);
  return !path.empty() && rt::is_regular_file(path);
}

bool index_file_exists(App& app) {
  const std::string path = index_file_host_path(app);
  return !path.empty() && rt::is_regular_file(path);
}

std::string open_address_file(App& app, bool with_index, bool or_record_order) {
  app.rt.close_all();
  std::string error;
  const std::string table_path = host_path_of(app, address_file_name(app), &error);
  if (table_path.empty()) return error;
  std::string index_path;
  if (with_index) {
    index_path = host_path_of(app, index_file_name(app), &error);
    if (index_path.empty()) return error;
  }
  const NameMap names = {{table_path, address_file_name(app)}, {index_path, index_file_name(app)}};
  // A table made by another program is refused before any work is begun on it.
  auto layout = rt::Table::read_layout(table_path);
  if (!layout) return in_typed_names(layout.message(), names);
  if (std::string unfit = unfit_layout(*layout); !unfit.empty()) return unfit;
  auto table = with_index ? rt::Table::open(table_path, index_path, kAddressKey)
                          : rt::Table::open(table_path);
  if (!table && with_index && or_record_order && table.kind() == rt::ErrorKind::kWrite) {
    table = rt::Table::open(table_path);
  }
  if (!table) return open_error(table.message(), names);
  table->bind_deleted_switch(&app.rt.modes.deleted_hidden);
  table->bind_close_mark(&app.counted_mark);
  app.rt.table.emplace(std::move(table.value()));
  if (rt::Status s = app.rt.table->go_top(); !s) {
    app.rt.close_all();
    return in_typed_names(s.message(), names);
  }
  return {};
}

std::string open_address_file_to_read(App& app) {
  app.rt.close_all();
  std::string error;
  const std::string table_path = host_path_of(app, address_file_name(app), &error);
  if (table_path.empty()) return error;
  const NameMap names = {{table_path, address_file_name(app)}};
  auto layout = rt::Table::read_layout(table_path);
  if (!layout) return in_typed_names(layout.message(), names);
  if (std::string unfit = unfit_layout(*layout); !unfit.empty()) return unfit;
  auto table = rt::Table::open_to_read(table_path);
  if (!table) return in_typed_names(table.message(), names);
  table->bind_deleted_switch(&app.rt.modes.deleted_hidden);
  app.rt.table.emplace(std::move(table.value()));
  return {};
}

std::string put_in_name_order(App& app, const std::string& target_host) {
  if (!app.rt.table) return "the address file is not open";
  if (app.rt.table->has_index()) return {};
  // The copy is written beside its name, a link there replaced: its sort order is made there too.
  rt::Status s = app.rt.table->order_without_index_file(kAddressKey, rt::directory_of(target_host));
  return s ? std::string() : s.message();
}

std::string lock_address_file(App& app, rt::FileLock& lock) {
  std::string error;
  const std::string table_path = host_path_of(app, address_file_name(app), &error);
  if (table_path.empty()) return error;
  auto held = rt::FileLock::acquire(table_path, "lock");
  if (!held) return open_error(held.message(), {{table_path, address_file_name(app)}});
  lock = std::move(held.value());
  return {};
}

std::string replace_address_file(App& app, const std::string& new_host) {
  std::string error;
  const std::string table_path = host_path_of(app, address_file_name(app), &error);
  if (table_path.empty()) return error;
  // A link the user made to keep the address file elsewhere leads the new file there.
  auto target = rt::resolve_own_links(table_path);
  if (!target) return target.message();
  auto fresh = rt::Table::open(new_host);
  if (!fresh) return fresh.message();
  // The new file takes the old one's place, and with it the permissions its owner gave it.
  if (rt::file_exists(*target)) (void)rt::copy_permissions(*target, new_host);
  if (rt::Status s = fresh->rename_to(*target); !s) return s.message();
  app.rt.close_all();
  fresh->bind_deleted_switch(&app.rt.modes.deleted_hidden);
  fresh->bind_close_mark(&app.counted_mark);
  app.rt.table.emplace(std::move(fresh.value()));
  return {};
}

namespace {

// Runs `step` on the open address file with its index file's host path; an error text or empty.
template <typename Step>
std::string with_index_path(App& app, Step step) {
  if (!app.rt.table) return "the address file is not open";
  const std::string index_host = index_file_host_path(app);
  if (index_host.empty()) return "the drive of the data directory is not ready";
  rt::Status s = step(*app.rt.table, index_host);
  return s ? std::string() : s.message();
}

}  // namespace

std::string index_address_file(App& app) {
  return with_index_path(app, [](rt::Table& table, const std::string& index_host) {
    return table.index_on(kAddressKey, index_host);
  });
}

std::string open_address_index(App& app) {
  return with_index_path(app, [](rt::Table& table, const std::string& index_host) {
    return table.use_index(index_host, kAddressKey);
  });
}

std::string create_address_file(App& app) {
  app.rt.close_all();
  std::string error;
  const std::string table_path = host_path_of(app, address_file_name(app), &error);
  if (table_path.empty()) return error;
  const std::string index_path = host_path_of(app, index_file_name(app), &error);
  if (index_path.empty()) return error;
  const std::string builder_path =
      (std::filesystem::path(app.rt.paths.current_dir()) / kBuilderName).string();

  const std::string failed = build_address_file(app, builder_path, table_path, index_path);
  app.rt.close_all();
  if (rt::file_exists(builder_path)) (void)rt::erase_file(builder_path);
  if (!failed.empty()) return failed;
  return count_active_records(app);
}

std::string count_active_records_in_use(App& app) {
  std::string error;
  const std::string table_path = host_path_of(app, address_file_name(app), &error);
  if (table_path.empty()) return error;
  auto table = rt::Table::open_to_read(table_path);
  if (!table) return in_typed_names(table.message(), {{table_path, address_file_name(app)}});
  table->bind_deleted_switch(&app.rt.modes.deleted_hidden);
  auto counted = table->count();
  if (!counted) return in_typed_names(counted.message(), {{table_path, address_file_name(app)}});
  app.vars.NUM_RECS = counted.value();
  return {};
}

std::string count_active_records(App& app) {
  const bool opened_here = !app.rt.table.has_value();
  if (opened_here) {
    if (std::string error = open_address_file(app, false); !error.empty()) return error;
  }
  rt::Table& table = *app.rt.table;
  const std::string table_path = table.path();
  const uint32_t was_at = table.eof() ? 0 : table.recno();
  auto counted = table.count();
  if (counted) {
    app.vars.NUM_RECS = counted.value();
    if (auto mark = table.file_mark()) app.counted_mark = *mark;
  }
  if (opened_here) {
    app.rt.close_all();
  } else if (was_at != 0) {
    (void)table.go_to(was_at);
  }
  if (counted) return {};
  return in_typed_names(counted.message(), {{table_path, address_file_name(app)}});
}

std::string with_typed_names(App& app, std::string message) {
  return in_typed_names(std::move(message), {{address_file_host_path(app), address_file_name(app)},
                                             {index_file_host_path(app), index_file_name(app)}});
}

void recount_if_changed(App& app) {
  if (app.rt.table) {
    auto mark = app.rt.table->file_mark();
    if (mark && !(app.counted_mark && *app.counted_mark == *mark)) {
      (void)count_active_records(app);
    }
    return;
  }
  const std::string table_path = address_file_host_path(app);
  if (table_path.empty()) return;
  auto mark = rt::Table::mark_of(table_path);
  if (!mark || (app.counted_mark && *app.counted_mark == *mark)) return;
  if (count_active_records_in_use(app).empty()) app.counted_mark = *mark;
}

}  // namespace plova
