#include "reports/printout.h"

#include <ctime>

#include "app/error_report.h"
#include "records/record_screen.h"
#include "runtime/runtime.h"
#include "screen/keys.h"

namespace plova {

namespace {

std::string two_digits(int n) {
  return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
}

}  // namespace

std::string run_date(App& app) {
  const std::tm today = app.rt.clock.now();
  return two_digits(today.tm_mon + 1) + "/" + two_digits(today.tm_mday) + "/" +
         two_digits(today.tm_year % 100);
}

void show_printing_notice(App& app, int title_col, std::string_view title) {
  const SharedState& v = app.vars;
  app.rt.set_color(v.BANNER);
  app.rt.say(12, title_col, title);
  app.rt.set_color(v.BLINKR);
  app.rt.say(13, 33, " PLEASE WAIT! ");
  app.rt.set_color(v.NORMAL);
}

void show_printing_screen(App& app, int title_col, std::string_view title, std::string_view help) {
  const SharedState& v = app.vars;
  clear_rows(app, 4, 4);
  show_printing_notice(app, title_col, title);
  clear_menu_rows(app);
  app.rt.set_color(v.SHOW);
  app.rt.say(24, 1, help);
  app.rt.keyboard.clear_typeahead();
  app.rt.set_color(v.NORMAL);
  app.rt.show_now();
}

bool start_printout(App& app) {
  if (!app.rt.start_printing().ok()) {
    report_printing_error(app);
    return false;
  }
  app.rt.modes.device = rt::Device::kPrinter;
  return true;
}

bool printout_stopped(App& app) {
  return !app.rt.printing_error().ok() || app.rt.keyboard.poll() == rt::key::kEsc;
}

bool finish_printout(App& app) {
  app.rt.stop_printing();
  app.rt.set_color(app.vars.NORMAL);
  return !report_printing_error(app);
}

}  // namespace plova
