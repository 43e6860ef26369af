#include "fileutil/optimize.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/address_file.h"
#include "app/screen_header.h"
#include "app/uid_store.h"
#include "app/validators.h"
#include "base/file_ops.h"
#include "base/host_files.h"
#include "fileutil/file_dialogue.h"
#include "records/maintenance.h"
#include "runtime/runtime.h"

namespace plova {
namespace {

enum OptimizeChoice { kProceed = 1, kQuitProgram = 2 };

bool confirm_optimize(App& app) {
  app.rt.set_color(app.vars.NORMAL);
  app.rt.screen.clear_to_end(4, 0);
  app.rt.set_color(app.vars.BANNER);
  app.rt.screen.frame_double(10, 13, 14, 66);
  app.rt.say(11, 14, " THIS PROGRAM WILL OVERWRITE YOUR EXISTING DATABASE ");
  app.rt.say(12, 14, "  IF YOU HAVEN'T MADE A CURRENT BACK UP OR WISH TO  ");
  app.rt.say(13, 14, "             EXIT THE PROGRAM DO SO NOW             ");
  app.rt.set_color(app.vars.BMENU);
  app.rt.screen.clear_rect(23, 0, 24, 79);
  app.vars.ANS =
      app.rt.menus.menu_to({{24, 1, " Proceed "}, {24, 12, " Quit Program "}}, kQuitProgram);
  return app.vars.ANS == kProceed;
}

// The optimized copy takes the address file's name by a rename, which replaces the old file in
// one step: there is never a moment without an address file, and until the rename the old one
// stays whole (and locked). A copy left by an earlier run is replaced: the address file is the one
// to trust. The copy is written in name order, and its index with it, stamped against the copy:
// until the copy is in place the index does not match the old file, which so has it rebuilt if
// it is opened again. The new address file is then the open table. The rows of the UID store,
// where there is one, are copied in the order of the new file before it takes the old one's name
// and are put in place after it (`uids`); a store that cannot be copied (`uids_failure`) does not
// hold the optimize up: its rows find their entries again by their fingerprints. An error text
// (operation and reason), or empty.
std::string replace_with_optimized_copy(App& app, std::optional<UidStoreCopy>& uids,
                                        std::string& uids_failure) {
  const std::string EXT = ".TMP";
  const std::string temp_host = host_path_of(app, app.vars.PER_PATH + app.vars.ADDRBOOK + EXT);
  if (temp_host.empty()) return "the drive of the data directory is not ready";
  const std::string index_host = index_file_host_path(app);
  if (index_host.empty()) return "the drive of the data directory is not ready";
  const std::string store_host = uid_store_host_path(app);
  const bool has_store = !store_host.empty() && rt::file_exists(store_host);
  std::vector<uint32_t> copied;
  if (rt::Status s = app.rt.table->copy_with_index(temp_host, index_host, rt::Links::kReplace,
                                                   has_store ? &copied : nullptr);
      !s) {
    return s.message();
  }
  if (has_store) {
    auto made = UidStoreCopy::make(store_host, store_host, copied);
    if (made) {
      uids = std::move(made.value());
    } else {
      uids_failure = made.message();
    }
  }
  return replace_address_file(app, temp_host);
}

void show_optimizing(App& app) {
  app.rt.set_color(app.vars.NORMAL);
  app.rt.screen.clear_rect(7, 0, 9, 79);
  app.rt.set_color(app.vars.BANNER);
  app.rt.say(7, 26, " OPTIMIZING N & A  DATABASE ");
  app.rt.set_color(app.vars.BLINKR);
  app.rt.say(9, 33, " PLEASE WAIT! ");
  app.rt.set_color(app.vars.BMENU);
  app.rt.screen.clear_rect(23, 0, 24, 79);
  app.rt.show_now();
  app.rt.set_color(app.vars.NORMAL);
}

void optimize(App& app) {
  show_optimizing(app);
  (void)app.rt.table->go_top();
  std::optional<UidStoreCopy> uids;
  std::string uids_failure;
  if (std::string error = replace_with_optimized_copy(app, uids, uids_failure); !error.empty()) {
    report_failure(app, "Optimize", address_file_name(app), error);
    return;
  }
  // Where this fails, the old rows still find their entries by their fingerprints.
  if (uids) {
    if (rt::Status s = uids->commit(); !s) uids_failure = s.message();
  }
  if (!uids_failure.empty()) report_failure(app, "Write", uid_store_name(app), uids_failure);
  if (std::string error = open_address_index(app); !error.empty()) {
    report_failure(app, "Index", index_file_name(app), error);
    return;
  }
  auto active = app.rt.table->count();
  app.vars.NUM_RECS = active ? *active : 0;
  app.rt.set_color(app.vars.BANNER);
  show_active_count(app, app.vars.NUM_RECS);
  show_total_count(app, app.rt.table->reccount());
  app.rt.set_color(app.vars.NORMAL);
  app.rt.screen.clear_rect(4, 0, 22, 79);
  app.rt.set_color(app.vars.BANNER);
  app.rt.say(12, 29, " OPTIMIZING COMPLETE! ");
  wait_after_completion(app, 13);
}

enum RecallWay { kIndividually = 1, kAsAGroup = 2, kQuitRecall = 3 };
enum RecallAnswer { kRecallYes = 1, kRecallNo = 2, kRecallQuit = 3 };

// The working variables of recall.
struct Recall {
  double NUM_CALL = 0;
  std::string WHICH;
};

void show_nothing_to_recall(App& app) {
  app.rt.set_color(app.vars.BANNER);
  app.rt.say(6, 26, " NO DELETED RECORDS ON FILE ");
  app.rt.set_color(app.vars.NORMAL);
  app.rt.say(8, 0, " ");
  app.rt.say(9, 0, "Press any key to continue...");
  app.rt.keyboard.inkey(0);
}

// "I", "A", or empty when the user quits.
std::string choose_recall_way(App& app) {
  app.rt.set_color(app.vars.BMENU);
  app.rt.screen.clear_rect(23, 0, 24, 79);
  app.rt.say(24, 1, "Do You Wish To Recall Records");
  app.vars.ANS = app.rt.menus.menu_to(
      {{24, 33, " Individually "}, {24, 49, " As A Group "}, {24, 63, " QUIT PROGRAM "}},
      kIndividually);
  app.rt.set_color(app.vars.NORMAL);
  if (app.vars.ANS == kIndividually) return "I";
  if (app.vars.ANS == kAsAGroup) return "A";
  return {};
}

// Sets PNOTES from " SHOW NOTES IN PROGRAM "; false on Esc.
bool choose_notes(App& app) {
  app.rt.set_color(app.vars.BMENU);
  app.rt.screen.clear_rect(23, 0, 24, 79);
  app.rt.say(24, 1, " SHOW NOTES IN PROGRAM ");
  app.rt.say(24, 33, "or");
  app.vars.ANS = app.rt.menus.menu_to({{24, 26, " YES "}, {24, 37, " NO "}}, 1);
  app.rt.set_color(app.vars.NORMAL);
  if (app.vars.ANS == 0) return false;
  app.vars.PNOTES.assign(1, app.vars.ANS == 1 ? 'Y' : 'N');
  return true;
}

// Unmarks every record of the file; NUM_CALL counts the records unmarked, so that NUM_RECS
// grows by exactly what changed even when a recall fails part way.
void recall_as_group(App& app, Recall& r) {
  app.rt.set_color(app.vars.BANNER);
  app.rt.say(11, 30, " PROCESSING RECALLS ");
  app.rt.set_color(app.vars.BLINKR);
  app.rt.say(13, 33, " PLEASE WAIT! ");
  app.rt.show_now();
  app.rt.set_color(app.vars.NORMAL);
  rt::Table& table = *app.rt.table;
  rt::Status moved = table.go_top();
  for (; moved && !table.eof(); moved = table.skip(1)) {
    if (!table.deleted()) continue;
    if (rt::Status s = table.recall(); !s) {
      moved = s;
      break;
    }
    ++r.NUM_CALL;
  }
  if (!moved) report_failure(app, "Recall", address_file_name(app), moved.message());
}

RecallAnswer ask_recall(App& app) {
  ADSHWSCR(app);
  app.rt.set_color(app.vars.BMENU);
  app.rt.screen.clear_rect(23, 0, 24, 79);
  app.rt.say(24, 1, " ARE YOU SURE YOU WANT TO ");
  app.rt.set_color(app.vars.BLINKR);
  app.rt.say(24, 27, " RECALL ");
  app.rt.set_color(app.vars.BMENU);
  app.rt.say(24, 35, " THIS RECORD?");
  app.vars.ANS = app.rt.menus.menu_to(
      {{24, 50, " Yes "}, {24, 57, " No "}, {24, 63, " QUIT PROGRAM "}}, kRecallNo);
  app.rt.set_color(app.vars.NORMAL);
  app.rt.screen.clear_rect(23, 0, 24, 79);
  const int chosen = static_cast<int>(app.vars.ANS.number);
  return chosen == kRecallYes || chosen == kRecallNo ? static_cast<RecallAnswer>(chosen)
                                                     : kRecallQuit;
}

// Shows each deleted record in key order with the question, until the end or QUIT PROGRAM.
void recall_individually(App& app, Recall& r) {
  rt::Table& table = *app.rt.table;
  rt::Status moved = table.go_top();
  for (; moved && !table.eof(); moved = table.skip(1)) {
    if (!table.deleted()) continue;
    const RecallAnswer answer = ask_recall(app);
    if (answer == kRecallQuit) break;
    if (answer == kRecallNo) continue;
    if (rt::Status s = table.recall(); !s) {
      moved = s;
      break;
    }
    ++r.NUM_CALL;
  }
  if (!moved) report_failure(app, "Recall", address_file_name(app), moved.message());
}

void show_recall_result(App& app, const Recall& r) {
  app.rt.set_color(app.vars.NORMAL);
  app.rt.screen.clear_to_end(4, 0);
  app.rt.set_color(app.vars.BANNER);
  show_active_count(app, app.vars.NUM_RECS);
  app.rt.say(11, 26, " NUMBER RECALLED: ");
  app.rt.say_number(11, 44, r.NUM_CALL, "99,999,999");
  app.rt.say(13, 31, " PROGRAM COMPLETE ");
  app.rt.say(14, 26, kPressAnyKey);
  app.rt.set_color(app.vars.NORMAL);
  if (r.WHICH == "A") notice_signal(app);
  app.rt.keyboard.inkey(0);
}

void recall(App& app) {
  Recall r;
  if (app.vars.NUM_RECS == app.rt.table->reccount()) {
    show_nothing_to_recall(app);
    return;
  }
  r.WHICH = choose_recall_way(app);
  if (r.WHICH.empty()) return;
  if (r.WHICH == "I" && !choose_notes(app)) return;

  app.rt.modes.deleted_hidden = false;
  if (r.WHICH == "A") {
    recall_as_group(app, r);
  } else {
    recall_individually(app, r);
  }
  app.vars.NUM_RECS += r.NUM_CALL;
  app.rt.modes.deleted_hidden = true;
  show_recall_result(app, r);
}

}  // namespace

void ADREINX(App& app) {
  app.vars.ANS = "Y";
  ADFSTSCR(app, "Reindex N & A Database");
  if (header_stopped(app) || !app.rt.table) {
    app.rt.close_all();
    return;
  }
  app.rt.set_color(app.vars.NORMAL);
  app.rt.screen.clear_to_end(4, 0);
  app.rt.set_color(app.vars.BLINKR);
  app.rt.say(12, 28, " REINDEXING PLEASE WAIT ");
  app.rt.show_now();
  if (std::string error = index_address_file(app); !error.empty()) {
    report_failure(app, "Reindex", index_file_name(app), error);
    app.rt.set_color(app.vars.NORMAL);
    app.rt.close_all();
    return;
  }
  app.rt.set_color(app.vars.BANNER);
  app.rt.say(12, 28, "  REINDEXING COMPLETE!  ");
  wait_after_completion(app, 14);
  app.rt.close_all();
}

void ADOPTMZ(App& app) {
  app.vars.ANS = "Y";
  ADFSTSCR(app, "Optimize N & A  Database");
  if (header_stopped(app) || !app.rt.table) {
    app.rt.close_all();
    return;
  }
  if (confirm_optimize(app)) optimize(app);
  app.rt.set_color(app.vars.NORMAL);
  app.rt.close_all();
}

void ADRECALL(App& app) {
  app.vars.ANS = "Y";
  ADFSTSCR(app, "Negate  Record Deletes");
  if (!header_stopped(app) && app.rt.table) recall(app);
  app.rt.modes.deleted_hidden = true;
  app.rt.set_color(app.vars.NORMAL);
  app.rt.close_all();
}

}  // namespace plova
