#include "app/error_report.h"

#include <string>
#include <string_view>
#include <vector>

#include "base/text_wrap.h"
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

constexpr std::string_view kPathSeparators = "\\/";

// A text in at most `lines` lines, broken at blanks or after the separators of a path; the
// last shows "..." when more was to come.
std::vector<std::string> text_lines(std::string_view text, std::size_t lines) {
  std::vector<std::string> out = rt::wrap_text(text, kValueWidth, kPathSeparators);
  if (out.size() > lines) {
    out.resize(lines);
    out.back() = rt::with_ellipsis(out.back(), kValueWidth);
  }
  return out;
}

// A file name in at most two lines, broken after its separators. One too long for them keeps
// its beginning (the drive and the first directories) and its end (the name itself), with
// "..." where the middle was left out.
std::vector<std::string> file_lines(std::string_view name) {
  std::vector<std::string> out = rt::wrap_text(name, kValueWidth, kPathSeparators);
  if (out.size() <= 2) return out;
  constexpr std::string_view kDots = "...";
  const std::size_t room = kValueWidth - kDots.size();
  std::string_view tail = name.substr(name.size() - room);
  const std::size_t separator = tail.find_first_of(kPathSeparators);
  if (separator != std::string_view::npos) tail.remove_prefix(separator);
  return {out.front(), std::string(kDots) + std::string(tail)};
}

void write_item(App& app, int row, std::string_view label, const std::vector<std::string>& lines) {
  app.rt.say(row, kTextCol, label);
  for (const std::string& line : lines) {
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
  write_item(app, 9, "OPERATION: ", text_lines(operation, 1));
  write_item(app, 11,
             "FILE     : ", file.empty() ? std::vector<std::string>{"(none)"} : file_lines(file));
  write_item(app, 13, "REASON   : ", text_lines(reason, 3));
  app.rt.say(kBottom - 1, kTextCol, "Press any key to continue...");
  app.rt.keyboard.inkey(0);
  app.rt.set_color(app.vars.NORMAL);
}

std::string_view system_reason(std::string_view message) {
  const std::size_t colon = message.rfind(": ");
  return colon == std::string_view::npos ? message : message.substr(colon + 2);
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
