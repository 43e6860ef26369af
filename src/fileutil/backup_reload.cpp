#include "fileutil/backup_reload.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/address_file.h"
#include "app/screen_header.h"
#include "app/uid_store.h"
#include "base/file_ops.h"
#include "base/host_files.h"
#include "fileutil/file_dialogue.h"
#include "runtime/runtime.h"
#include "screen/keys.h"

namespace plova {
namespace {

PathEntry backup_entry() {
  return PathEntry{{5, 9, "ENTER PATH FOR BACKUP DATABASE:"},
                   42,
                   1,
                   {},
                   {{23, 1, kTargetPathHelp}, {24, 1, kEscapeHelp}}};
}

PathEntry reload_entry() {
  return PathEntry{{5, 9, "ENTER PATH FOR BACKUP DATABASE:"},
                   41,
                   1,
                   {{7, 14, " THIS PROGRAM WILL OVERWRITE YOUR EXISTING DATABASE "},
                    {8, 16, " IF YOU HAVEN'T MADE CURRENT BACK UP OR WISH TO "},
                    {9, 16, " EXIT THE PROGRAM NOW.    HIT THE  ESCape KEY!! "}},
                   {{24, 1, kSourcePathHelp}}};
}

// Whether a new file can be made beside `host` to take its place: the backup writes apart and
// replaces an older backup only once it is complete, so the test must not empty that backup.
bool can_write_beside(const std::string& host) {
  if (host.empty()) return false;
  auto probe = rt::AtomicFile::begin(host);
  return probe.is_ok();  // dropped uncommitted: the probe file goes, nothing else changes
}

// The UID store's rows of the entries backed up, in the backup's order, beside it; where the
// address file has no store, a store an earlier backup left there goes, since it no longer
// speaks of this backup's entries. An error text, or empty.
std::string write_backup_uids(const std::string& store_host, const std::string& host,
                              const std::vector<uint32_t>& copied) {
  if (host.empty()) return "the drive is not ready";
  auto made = UidStoreCopy::make(store_host, host, copied);
  if (!made) {
    if (rt::file_exists(host)) (void)rt::erase_file(host);
    return made.message();
  }
  if (!*made) {
    if (!rt::file_exists(host)) return {};
    rt::Status erased = rt::erase_file(host);
    return erased ? std::string() : erased.message();
  }
  rt::Status s = (*made)->commit();
  if (!s && rt::file_exists(host)) (void)rt::erase_file(host);
  return s ? std::string() : s.message();
}

// Steps of the backup after the dialogue; false when the backup file cannot be written there.
// A table with memo fields is not backed up: the backup is one table file, and its memo texts
// would be lost on the way.
bool write_backup(App& app, const std::string& backup_name) {
  if (app.rt.table && rt::has_memo_fields(app.rt.table->fields())) {
    report_failure(app, "Back up", backup_name,
                   "the address file has memo fields, which a backup cannot hold; copy " +
                       address_file_name(app) + " with " + app.vars.ADDRBOOK + ".DBT instead");
    return true;
  }
  clear_work_area(app);
  if (app.rt.table) (void)app.rt.table->go_top();
  show_copy_notice(app, " COPYING DATABASE TO: ", 29, backup_name);

  const std::string host = host_path_of(app, backup_name);
  if (!can_write_beside(host)) return false;
  if (!app.rt.table) {
    report_failure(app, "Back up", backup_name, "the address file is not open");
    return true;
  }
  if (std::string error = put_in_name_order(app, host); !error.empty()) {
    report_failure(app, "Back up", backup_name, error);
    return true;
  }
  const std::string store_host = uid_store_host_path(app);
  const bool has_store = !store_host.empty() && rt::file_exists(store_host);
  std::vector<uint32_t> copied;
  if (rt::Status s =
          app.rt.table->copy_to(host, {}, rt::Links::kReplace, has_store ? &copied : nullptr);
      !s) {
    report_failure(app, "Back up", backup_name, s.message());
    return true;
  }
  const std::string uids_name = backup_uid_store_name(backup_name);
  if (std::string error = write_backup_uids(has_store ? store_host : std::string(),
                                            host_path_of(app, uids_name), copied);
      !error.empty()) {
    report_failure(app, "Back up", uids_name, error);
    return true;
  }

  app.rt.set_color(app.vars.NORMAL);
  app.rt.screen.clear_rect(4, 0, 14, 79);
  app.rt.set_color(app.vars.BANNER);
  app.rt.say(12, 31, " COPYING COMPLETE ");
  wait_after_completion(app, 14);
  return true;
}

// The number of records the backup's header says it holds (deleted ones included).
rt::Result<uint32_t> stated_record_count(const std::string& host) {
  const int handle = rt::open_regular_for_reading(host);
  if (handle == -1) return rt::Status::error("the file cannot be read");
  unsigned char count[4] = {};
  rt::Status read = rt::read_exact_at(handle, count, sizeof count, 4, host);
  (void)rt::close_handle(handle);
  if (!read) return read;
  return static_cast<uint32_t>(count[0]) | static_cast<uint32_t>(count[1]) << 8 |
         static_cast<uint32_t>(count[2]) << 16 | static_cast<uint32_t>(count[3]) << 24;
}

// A backup that ends before the records its header counts was cut short while it was written;
// reading it would put only its first records in place of the whole address file.
std::string cut_short(const rt::Table& backup, const std::string& host) {
  auto stated = stated_record_count(host);
  if (!stated) return stated.message();
  if (*stated <= backup.reccount()) return {};
  return "the backup was cut short (" + std::to_string(backup.reccount()) + " of its " +
         std::to_string(*stated) + " records)";
}

// Opens the backup as the open table; an error text, or empty.
std::string open_backup(App& app, const std::string& host) {
  auto backup = rt::Table::open(host);
  if (!backup) return backup.message();
  if (backup->fields() != address_fields()) {
    (void)backup->close();
    return "the file is not a backup of the address file (its fields differ)";
  }
  if (std::string damage = cut_short(*backup, host); !damage.empty()) {
    (void)backup->close();
    return damage;
  }
  app.rt.table = std::move(backup.value());
  app.rt.table->bind_deleted_switch(&app.rt.modes.deleted_hidden);
  if (rt::Status s = app.rt.table->go_top(); !s) return s.message();
  return {};
}

// The records of the open backup, in its stored order, go into a new file beside the address
// file, which then takes the address file's place in one rename. The old address file stays
// locked until then, so that no other copy writes to it while it is being replaced. The UID
// store beside the backup, where there is one, is copied for the new file (`uids`), to take the
// store's place after it; without one, or where it cannot be read (`uids_failure`), the store
// stays, and finds its entries again by their fingerprints. An error text, or empty.
std::string copy_in_place_of_address_file(App& app, const std::string& backup_name,
                                          std::optional<UidStoreCopy>& uids,
                                          std::string& uids_failure) {
  rt::FileLock old_file;
  if (std::string error = lock_address_file(app, old_file); !error.empty()) return error;
  const std::string copy_host = host_path_of(app, app.vars.PER_PATH + app.vars.ADDRBOOK + ".TMP");
  if (copy_host.empty()) return "the drive of the data directory is not ready";
  const std::string backup_uids = host_path_of(app, backup_uid_store_name(backup_name));
  const bool has_uids = !backup_uids.empty() && rt::is_regular_file(backup_uids);
  std::vector<uint32_t> copied;
  if (rt::Status s =
          app.rt.table->copy_to(copy_host, {}, rt::Links::kReplace, has_uids ? &copied : nullptr);
      !s) {
    return s.message();
  }
  if (has_uids) {
    const std::string store_host = uid_store_host_path(app);
    if (store_host.empty()) return "the drive of the data directory is not ready";
    auto made = UidStoreCopy::make(backup_uids, store_host, copied);
    if (made) {
      uids = std::move(made.value());
    } else {
      uids_failure = made.message();
    }
  }
  auto active = app.rt.table->count();
  app.vars.NUM_RECS = active ? *active : 0;
  return replace_address_file(app, copy_host);
}

// Steps of the reload after the dialogue; false when no backup file can be read there.
bool reload_backup(App& app, const std::string& backup_name) {
  clear_work_area(app);
  show_copy_notice(app, " COPYING DATABASE FROM: ", 28, backup_name);

  const std::string host = host_path_of(app, backup_name);
  int HANDLE = host.empty() ? -1 : rt::open_regular_for_reading(host);
  if (HANDLE == -1 || !rt::close_handle(HANDLE)) return false;

  if (std::string error = open_backup(app, host); !error.empty()) {
    report_failure(app, "Reload from", backup_name, error);
    return true;
  }
  const double total = app.rt.table->reccount();
  std::optional<UidStoreCopy> uids;
  std::string uids_failure;
  if (std::string error = copy_in_place_of_address_file(app, backup_name, uids, uids_failure);
      !error.empty()) {
    report_failure(app, "Reload into", address_file_name(app), error);
    return true;
  }
  if (uids) {
    if (rt::Status s = uids->commit(); !s) uids_failure = s.message();
  }
  if (!uids_failure.empty()) {
    report_failure(app, "Reload the UIDs of", backup_uid_store_name(backup_name), uids_failure);
  }
  index_after_filling(app, " COPYING COMPLETE ", 31, total, index_address_file);
  return true;
}

}  // namespace

void ADBKUP(App& app) {
  run_path_utility(app, "Back Up N & A Database", true, backup_entry(), 30,
                   app.vars.ADDRBOOK + ".HLD", write_backup);
}

void ADLOAD(App& app) {
  run_path_utility(app, "Load Backup N & A Database", false, reload_entry(), 30,
                   app.vars.ADDRBOOK + ".HLD", reload_backup);
}

}  // namespace plova
