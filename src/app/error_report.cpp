#include "app/error_report.h"

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/runtime.h"

namespace plova {

namespace {

constexpr int kTop = 7;
constexpr int kBottom = 17;
constexpr int kLeft = 4;
constexpr int kRight = 75;
constexpr int kTextCol = 6;
constexpr std::size_t kLabelWidth = 11;
constexpr std::size_t kValueWidth = kRight - 1 - kTextCol - kLabelWidth;

// Cuts a text into lines of the value width, at most `lines` of them; the last shows the end.
std::vector<std::string> wrap(std::string_view text, std::size_t lines) {
  std::vector<std::string> out;
  while (!text.empty() && out.size() < lines) {
    const std::size_t take = std::min(text.size(), kValueWidth);
    out.emplace_back(text.substr(0, take));
    text.remove_prefix(take);
  }
  if (!text.empty() && !out.empty()) {
    std::string& last = out.back();
    last.replace(last.size() - 3, 3, "...");
  }
  if (out.empty()) out.emplace_back();
  return out;
}

void write_item(App& app, int row, std::string_view label, std::string_view value,
                std::size_t lines) {
  app.rt.say(row, kTextCol, label);
  for (const std::string& line : wrap(value, lines)) {
    app.rt.say(row++, kTextCol + static_cast<int>(kLabelWidth), line);
  }
}

}  // namespace

void show_error(App& app, std::string_view operation, std::string_view file,
                std::string_view reason) {
  app.rt.screen.set_cursor_visible(false);
  app.rt.set_color(app.vars.BANNER);
  app.rt.screen.clear_rect(kTop, kLeft, kBottom, kRight);
  app.rt.screen.frame_double(kTop, kLeft, kBottom, kRight);
  app.rt.say(kTop, 36, " ERROR ");
  write_item(app, 9, "OPERATION: ", operation, 1);
  write_item(app, 11, "FILE     : ", file.empty() ? "(none)" : file, 2);
  write_item(app, 13, "REASON   : ", reason, 3);
  app.rt.say(kBottom - 1, kTextCol, "Press any key to continue...");
  app.rt.keyboard.inkey(0);
  app.rt.set_color(app.vars.NORMAL);
}

bool report_printing_error(App& app) {
  const rt::PrintResult& failure = app.rt.printing_error();
  if (failure.ok()) return false;
  report_print_failure(app, failure);
  return true;
}

void report_print_failure(App& app, const rt::PrintResult& failure) {
  const std::string file = failure.file.empty() ? app.rt.printer_port().path() : failure.file;
  show_error(app, "Print", "LPT1 (" + file + ")",
             failure.reason.empty() ? failure.error : failure.reason);
}

}  // namespace plova
