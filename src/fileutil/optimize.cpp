#include "fileutil/optimize.h"

#include <string>

#include "fileutil/file_dialogue.h"
#include "fileutil/host_files.h"
#include "records/address_file.h"
#include "runtime/file_ops.h"
#include "runtime/runtime.h"
#include "shell/error_report.h"
#include "shell/screen_header.h"

namespace plova {
namespace {

enum OptimizeChoice { kProceed = 1, kQuitProgram = 2 };

// Builds the index anew over the open table; an error text, or empty.
std::string build_index(App& app) {
  const std::string index_host = index_file_host_path(app);
  if (index_host.empty()) return "the drive of the data directory is not ready";
  rt::Status s = app.rt.table->index_on(kAddressKey, index_host);
  return s ? std::string() : s.message();
}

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
// stays whole. An error text (operation and reason), or empty.
std::string replace_with_optimized_copy(App& app) {
  const std::string EXT = ".TMP";
  const std::string temp_host = host_path_of(app, app.vars.PER_PATH + app.vars.ADDRBOOK + EXT);
  const std::string address_host = address_file_host_path(app);
  if (temp_host.empty() || address_host.empty()) {
    return "the drive of the data directory is not ready";
  }
  // A copy left by an earlier run is stale: the address file is the one to trust.
  if (rt::file_exists(temp_host)) {
    if (rt::Status s = rt::erase_file(temp_host); !s) return s.message();
  }
  if (rt::Status s = app.rt.table->copy_to(temp_host); !s) return s.message();
  app.rt.close_all();
  auto target = rt::resolve_symlinks(address_host);
  if (!target) return target.message();
  if (rt::Status s = rt::rename_file(temp_host, *target); !s) return s.message();
  sync_directory_of(*target);
  return {};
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
  app.rt.set_color(app.vars.NORMAL);
}

void optimize(App& app) {
  show_optimizing(app);
  (void)app.rt.table->go_top();
  if (std::string error = replace_with_optimized_copy(app); !error.empty()) {
    show_error(app, "Optimize", address_file_name(app), error);
    return;
  }
  if (std::string error = open_address_file(app, false); !error.empty()) {
    show_error(app, "Open", address_file_name(app), error);
    return;
  }
  if (std::string error = build_index(app); !error.empty()) {
    show_error(app, "Index", index_file_name(app), error);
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
  if (std::string error = build_index(app); !error.empty()) {
    show_error(app, "Reindex", index_file_name(app), error);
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

}  // namespace plova
