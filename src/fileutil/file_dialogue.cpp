#include "fileutil/file_dialogue.h"

#include "app/address_file.h"
#include "app/error_report.h"
#include "app/screen_header.h"
#include "app/validators.h"
#include "runtime/runtime.h"
#include "screen/keys.h"
#include "screen/picture.h"

namespace plova {
namespace {

enum Confirmation { kEscaped = 0, kYes = 1, kNo = 2 };

void say_all(App& app, const std::vector<PlacedText>& texts) {
  for (const PlacedText& t : texts) app.rt.say(t.row, t.col, t.text);
}

// Shows the entry screen and reads the field; false when the read ended with Esc.
bool read_path_field(App& app, const PathEntry& entry, std::string& path) {
  app.rt.set_color(app.vars.NORMAL);
  app.rt.say(entry.prompt.row, entry.prompt.col, entry.prompt.text);
  const int mode = entry.chkpath_mode;
  app.rt.reads.get(entry.prompt.row, entry.field_col, path, "@!",
                   [&app, &path, mode] { return CHKPATH(app, mode, path); });
  app.rt.set_color(app.vars.BANNER);
  say_all(app, entry.warnings);
  app.rt.set_color(app.vars.BMENU);
  app.rt.screen.clear_rect(23, 0, 24, 79);
  app.rt.set_color(app.vars.SHOW);
  say_all(app, entry.help);
  app.rt.set_color(app.vars.NORMAL);

  app.rt.screen.set_cursor_visible(true);
  app.rt.modes.escape = true;
  app.rt.reads.read();
  app.rt.modes.escape = false;
  app.rt.screen.set_cursor_visible(false);
  return app.rt.keyboard.last_key() != rt::key::kEsc;
}

Confirmation confirm_entry(App& app) {
  app.rt.set_color(app.vars.BMENU);
  app.rt.screen.clear_rect(23, 0, 24, 79);
  app.rt.say(24, 1, "SATISFIED WITH THE ENTRY?");
  app.vars.ANS = app.rt.menus.menu_to({{24, 29, " YES "}, {24, 36, " NO "}}, kNo);
  app.rt.set_color(app.vars.NORMAL);
  return static_cast<Confirmation>(static_cast<int>(app.vars.ANS.number));
}

}  // namespace

bool ask_for_path(App& app, const PathEntry& entry, std::string& path) {
  for (;;) {
    if (!read_path_field(app, entry, path)) return false;
    switch (confirm_entry(app)) {
      case kYes:
        path = upper_trimmed(path);
        return true;
      case kNo:
        continue;
      case kEscaped:
        return false;
    }
  }
}

int centred_on_40(std::size_t length) { return 40 - static_cast<int>((length + 1) / 2); }

void show_copy_notice(App& app, std::string_view heading, int heading_col,
                      std::string_view file_name) {
  app.rt.set_color(app.vars.BANNER);
  app.rt.say(11, heading_col, heading);
  app.rt.say(12, centred_on_40(file_name.size()), file_name);
  app.rt.set_color(app.vars.BLINKR);
  app.rt.say(14, 33, " PLEASE WAIT! ");
  app.rt.show_now();
  app.rt.set_color(app.vars.NORMAL);
}

void wait_after_completion(App& app, int row) {
  app.rt.set_color(app.vars.BANNER);
  app.rt.say(row, 26, kPressAnyKey);
  app.rt.set_color(app.vars.NORMAL);
  notice_signal(app);
  app.rt.keyboard.inkey(0);
}

void report_failure(App& app, std::string_view operation, std::string_view file,
                    std::string_view message) {
  show_error(app, operation, file, system_reason(message));
}

void show_error_screen(App& app) {
  app.rt.set_color(app.vars.NORMAL);
  app.rt.screen.clear_rect(4, 0, 22, 79);
  app.rt.set_color(app.vars.BANNER);
  app.rt.say(11, 29, " *****  ERROR!  ***** ");
  app.rt.say(12, 30, " CHECK PATH & RERUN ");
  app.rt.say(14, 26, kPressAnyKey);
  app.rt.set_color(app.vars.NORMAL);
  refusal_signal(app);
  app.rt.keyboard.inkey(0);
}

bool header_stopped(App& app) {
  return app.vars.ANS == "N" || app.rt.keyboard.last_key() == rt::key::kEsc;
}

void clear_work_area(App& app) {
  app.rt.set_color(app.vars.NORMAL);
  app.rt.screen.clear_rect(4, 0, 22, 79);
  app.rt.set_color(app.vars.BMENU);
  app.rt.screen.clear_rect(23, 0, 24, 79);
  app.rt.set_color(app.vars.NORMAL);
}

std::string host_path_of(App& app, const std::string& typed) {
  const rt::HostPath host = app.rt.paths.resolve(typed);
  return host.ok() ? host.path : std::string();
}

void end_file_utility(App& app, const std::string& ERR) {
  if (ERR == "E") show_error_screen(app);
  status_line_off(app);
  app.rt.set_color(app.vars.NORMAL);
  app.rt.close_all();
}

std::string upper_trimmed(std::string_view text) {
  std::string out(text);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  for (char& c : out) c = rt::upper_ascii(c);
  return out;
}

void index_after_filling(App& app, std::string_view done, int done_col, double total,
                         const std::function<std::string(App&)>& build_index,
                         std::string_view told) {
  app.rt.set_color(app.vars.NORMAL);
  app.rt.screen.clear_rect(4, 0, 13, 79);
  app.rt.set_color(app.vars.BANNER);
  show_active_count(app, app.vars.NUM_RECS);
  show_total_count(app, total);
  app.rt.say(11, done_col, done);
  app.rt.say(12, 30, " INDEXING  DATABASE ");
  app.rt.show_now();

  if (std::string error = build_index(app); !error.empty()) {
    report_failure(app, "Index", index_file_name(app), error);
    return;
  }
  app.rt.set_color(app.vars.BANNER);
  app.rt.say(14, 30, " INDEXING  COMPLETE ");
  if (!told.empty()) app.rt.say(15, centred_on_40(told.size()), told);
  wait_after_completion(app, 16);
}

void run_path_utility(App& app, std::string_view title, bool test_files, const PathEntry& entry,
                      std::size_t width, std::string_view file_name,
                      const std::function<bool(App&, const std::string&)>& work) {
  app.vars.ANS = "Y";
  ADFSTSCR(app, title, test_files);
  if (header_stopped(app)) {
    app.rt.close_all();
    return;
  }
  std::string ERR = "N";
  std::string path(width, ' ');

  app.rt.modes.status_line = true;
  app.rt.set_color(app.vars.NORMAL);
  app.rt.screen.clear_to_end(4, 0);
  if (ask_for_path(app, entry, path)) {
    if (!work(app, path + std::string(file_name))) ERR = "E";
  }
  end_file_utility(app, ERR);
}

}  // namespace plova
