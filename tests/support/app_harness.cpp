#include "support/app_harness.h"

#include <filesystem>

#include "support/files.h"

namespace plova::testing {

AppHarness::AppHarness()
    : rt(terminal, clock, speaker, dir.str()), app(rt) {
  std::filesystem::create_directory(dir.str() + "/dosdevices");
  std::filesystem::create_directory_symlink(dir.str(), dir.str() + "/dosdevices/c:");
}

std::string AppHarness::path(std::string_view name) const {
  return dir.str() + "/" + std::string(name);
}

void AppHarness::capture_printer() {
  // A link to a file that is not there is not a printer: the file is made first.
  write_file(path("printer.out"), "");
  std::filesystem::create_symlink(path("printer.out"), path("dosdevices/lpt1"));
}

std::string AppHarness::printed() const { return read_file(path("printer.out")); }

bool AppHarness::in_scheme(int row, int col, int len, std::string_view color_text) const {
  const rt::Attr want = standard(color_text);
  for (int c = col; c < col + len; ++c) {
    if (attr(row, c) != want) return false;
  }
  return true;
}

void AppHarness::use_distinct_schemes() {
  SharedState& v = app.vars;
  v.NORMAL = v.DEF_NORMAL;
  v.BANNER = v.DEF_BANNER;
  v.BLINKR = v.DEF_BLINKR;
  v.BMENU = "W/R,W+/N";
  v.SHOW = v.DEF_SHOW;
  v.AMENU = v.DEF_AMENU;
  rt.set_color(v.NORMAL);
}

}  // namespace plova::testing
