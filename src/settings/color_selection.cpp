#include "settings/color_selection.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "app/error_report.h"
#include "app/screen_header.h"
#include "app/validators.h"
#include "runtime/runtime.h"
#include "screen/keys.h"
#include "screen/menu.h"
#include "settings/settings_file.h"

namespace plova {
namespace {

namespace key = rt::key;

constexpr std::string_view kTitle = "Change System's Colors";
// The editor's frames, erased markers and swatch row are drawn on black with bright white.
constexpr std::string_view kFrameColor = "W+/N";
constexpr std::string_view kExitColor = "GR+/N";

constexpr char kRightTriangle = '\x10';
constexpr char kLeftTriangle = '\x11';
constexpr char kUpArrow = '\x18';
constexpr char kFullBlock = '\xDB';

constexpr int kLeftColumn = 5;
constexpr int kRightColumn = 75;
constexpr int kExitPosition = 9;

// One editor position: the marker's place, the sample's place and text, and the part's name.
struct PartSpot {
  int row;
  int marker_col;
  int sample_col;
  std::string_view sample;
  std::string_view name;
};

// In the order the Down arrow walks them; the tenth is the exit.
constexpr std::array<PartSpot, 10> kSpots = {{
    {7, kLeftColumn, 7, "THIS IS NORMAL TEXT & BACKGROUND", "NORMAL TEXT"},
    {8, kLeftColumn, 7, "THIS IS NORMAL ANSWER & INDICATE", "NORMAL ANSWER"},
    {9, kLeftColumn, 7, "THIS IS NORMAL UNSELECTED ANSWER", "NORMAL UNSELECTED"},
    {11, kLeftColumn, 7, "THIS IS BOTTOM TEXT & BACKGROUND", "BOTTOM TEXT"},
    {12, kLeftColumn, 7, "THIS IS BOTTOM ANSWER & INDICATE", "BOTTOM ANSWER"},
    {7, kRightColumn, 42, "THIS IS BANNER TEXT & BACKGROUND", "BANNER TEXT"},
    {8, kRightColumn, 42, "THIS IS BANNER ANSWER & INDICATE", "BANNER ANSWER"},
    {9, kRightColumn, 42, "THIS IS BANNER UNSELECTED ANSWER", "BANNER UNSELECTED"},
    {11, kRightColumn, 42, "NO ENTRY AREAS TEXT & BACKGROUND", "NO ENTRY TEXT"},
    {12, kRightColumn, 42, "EXIT PROGRAM SAVE COLOR CHANGES ", ""},
}};

// Colour codes of the swatches, by pointer column 24, 26, ... 54.
constexpr std::array<std::string_view, 16> kSwatches = {
    "B", "N", "G", "BG", "R", "RB", "GR", "W", "N+", "B+", "G+", "BG+", "R+", "RB+", "GR+", "W+"};
constexpr int kFirstSwatchColumn = 24;
constexpr int kLastForeground = 54;
constexpr int kLastBackground = 38;

// Part number 0 to 8, in editor order.
template <typename Parts>
auto& part_text(Parts& parts, int part) {
  switch (part) {
    case 0:
      return parts.TEMP_NT;
    case 1:
      return parts.TEMP_NA;
    case 2:
      return parts.TEMP_NU;
    case 3:
      return parts.TEMP_MT;
    case 4:
      return parts.TEMP_MA;
    case 5:
      return parts.TEMP_BT;
    case 6:
      return parts.TEMP_BA;
    case 7:
      return parts.TEMP_BU;
    default:
      return parts.TEMP_ST;
  }
}

// The text before the first comma (all of it when there is none).
std::string before_first_comma(std::string_view text) {
  return std::string(text.substr(0, static_cast<std::size_t>(ATNEXT(',', text, 1) - 1)));
}

// The text after the first comma up to the second comma or the end; empty without a comma.
std::string after_first_comma(std::string_view text) {
  const int first = ATNEXT(',', text, 1);
  if (first > static_cast<int>(text.size())) return {};
  const int second = ATNEXT(',', text, 2);
  return std::string(
      text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(second - first - 1)));
}

// The text after the last comma; empty without a comma.
std::string after_last_comma(std::string_view text) {
  const std::size_t last = text.rfind(',');
  if (last == std::string_view::npos) return {};
  return std::string(text.substr(last + 1));
}

void set_schemes_from_defaults(SharedState& v) {
  v.NORMAL = v.DEF_NORMAL;
  v.BANNER = v.DEF_BANNER;
  v.BLINKR = v.DEF_BLINKR;
  v.BMENU = v.DEF_BMENU;
  v.SHOW = v.DEF_SHOW;
  v.AMENU = v.DEF_AMENU;
}

void set_schemes_from_settings(SharedState& v) {
  v.NORMAL = v.PER_NORMAL;
  v.BANNER = v.PER_BANNER;
  v.BLINKR = v.PER_BLINKR;
  v.BMENU = v.PER_BMENU;
  v.SHOW = v.PER_SHOW;
  v.AMENU = v.PER_AMENU;
}

void set_settings_from_schemes(SharedState& v) {
  v.PER_NORMAL = v.NORMAL;
  v.PER_BANNER = v.BANNER;
  v.PER_BLINKR = v.BLINKR;
  v.PER_BMENU = v.BMENU;
  v.PER_SHOW = v.SHOW;
  v.PER_AMENU = v.AMENU;
}

void set_monochrome_schemes(SharedState& v) {
  v.NORMAL = "W/N,N/W,,,N/W";
  v.BANNER = "N/W,W+/N,,,W+/N";
  v.BLINKR = "W+/N*";
  v.BMENU = "N/W,W+/N";
  v.SHOW = "N/W";
  v.AMENU = "W+/N,N/W,,,W/N";
}

// In first setup the personalize procedure writes the file with the rest of the settings.
void write_settings_unless_first_setup(App& app) {
  if (app.vars.WAY_ACCESS == "S") return;
  const std::string error = save_settings(app);
  if (!error.empty()) {
    show_error(app, "Write the settings file", app.vars.ADDRBOOK + ".MEM", error);
  }
}

void show_not_selected(App& app) {
  auto& screen = app.rt.screen;
  screen.clear_all();
  app.rt.set_color(app.vars.BANNER);
  screen.say(1, 28, " Change System's Colors ");
  screen.say(6, 8, " COLOR OPTION NOT SELECTED!  MUST BE SET BY PERSONALIZE PROGRAM ");
  app.rt.set_color(app.vars.NORMAL);
  screen.say(8, 0, " ");
  screen.say(9, 0, "Press any key to continue...");
  app.rt.keyboard.inkey(0);
}

void clear_work_area_and_bottom(App& app) {
  app.rt.set_color(app.vars.NORMAL);
  app.rt.screen.clear_rect(4, 0, 22, 79);
  app.rt.set_color(app.vars.BMENU);
  app.rt.screen.clear_rect(23, 0, 24, 79);
}

enum class Choice { kQuit, kKeep, kChange, kDefaults };

Choice choice_menu(App& app) {
  clear_work_area_and_bottom(app);
  auto& screen = app.rt.screen;
  app.rt.set_color(app.vars.BANNER);
  screen.frame_double(8, 27, 14, 52);
  screen.say(9, 28, " SELECT DESIRED OPTION  ");
  screen.say(10, 27, std::string(1, '\xC7') + std::string(24, '\xC4') + std::string(1, '\xB6'));
  app.rt.set_color(app.vars.NORMAL);
  const std::vector<rt::MenuPrompt> prompts = {{11, 28, " Keep the Same Colors   "},
                                               {12, 28, " Change System's Colors "},
                                               {13, 28, " System Default Colors  "}};
  switch (app.rt.menus.menu_to(prompts, 3)) {
    case 1:
      return Choice::kKeep;
    case 2:
      return Choice::kChange;
    case 3:
      return Choice::kDefaults;
    default:
      return Choice::kQuit;
  }
}

// A one-character "Y"/"N" field for ANS right after the text just written, read with the
// cursor shown and Esc allowed. Returns false when the read ended with Esc.
bool read_yes_no(App& app) {
  auto& screen = app.rt.screen;
  app.rt.reads.get(screen.text_row(), screen.text_col() + 1, app.vars.ANS.text, "!",
                   [&app] { return CHKANS(app, app.vars.ANS.text); });
  app.rt.modes.escape = true;
  screen.set_cursor_visible(true);
  app.rt.reads.read();
  app.rt.modes.escape = false;
  screen.set_cursor_visible(false);
  return app.rt.keyboard.last_key() != key::kEsc;
}

void draw_marker(App& app, int spot) {
  const PartSpot& s = kSpots[static_cast<std::size_t>(spot)];
  app.rt.set_color(app.vars.BLINKR);
  const char marker = s.marker_col == kLeftColumn ? kRightTriangle : kLeftTriangle;
  app.rt.screen.say(s.row, s.marker_col, std::string(1, marker));
}

void erase_marker(App& app, int spot) {
  const PartSpot& s = kSpots[static_cast<std::size_t>(spot)];
  app.rt.set_color(kFrameColor);
  app.rt.screen.say(s.row, s.marker_col, " ");
}

int spot_at(int row, int col) {
  for (int i = 0; i < static_cast<int>(kSpots.size()); ++i) {
    const PartSpot& s = kSpots[static_cast<std::size_t>(i)];
    if (s.row == row && s.marker_col == col) return i;
  }
  return 0;
}

// The position a movement key leads to, or -1 for a key that moves nothing.
int next_spot(int spot, int key_code) {
  const int count = static_cast<int>(kSpots.size());
  const PartSpot& s = kSpots[static_cast<std::size_t>(spot)];
  switch (key_code) {
    case key::kDown:
      return (spot + 1) % count;
    case key::kUp:
      return (spot + count - 1) % count;
    case key::kRight:
    case key::kLeft:
      return spot_at(s.row, s.marker_col == kLeftColumn ? kRightColumn : kLeftColumn);
    case key::kPgDn:
      return spot_at(12, s.marker_col);
    case key::kPgUp:
      return spot_at(7, s.marker_col);
    case key::kHome:
      return 0;
    case key::kEnd:
      return kExitPosition;
    default:
      return -1;
  }
}

void say_sample(App& app, const ColorParts& parts, int part) {
  const PartSpot& s = kSpots[static_cast<std::size_t>(part)];
  app.rt.set_color(part_text(parts, part));
  app.rt.screen.say(s.row, s.sample_col, s.sample);
}

void draw_editor(App& app, const ColorParts& parts) {
  clear_work_area_and_bottom(app);
  auto& screen = app.rt.screen;
  app.rt.set_color(app.vars.BANNER);
  screen.say(23, 7, " Use CURSOR KEYS to position & ENTER to select or use ESCape to: ");
  screen.say(24, 3, " in SELECT AREA  EXIT PROGRAM  or in  CHOOSE COLOR  KEEP EXISTING COLOR. ");
  app.rt.set_color(kFrameColor);
  screen.clear_rect(6, 4, 13, 76);
  screen.frame_double(6, 4, 13, 76);
  NORM_SHOW(app, parts);
  BMNU_SHOW(app, parts);
  BANN_SHOW(app, parts);
  SHOW_SHOW(app, parts);
  const PartSpot& exit = kSpots[kExitPosition];
  app.rt.set_color(kExitColor);
  screen.say(exit.row, exit.sample_col, exit.sample);
  app.rt.set_color(kFrameColor);
  screen.clear_rect(16, 22, 19, 55);
  screen.frame_double(16, 22, 19, 55);
  screen.clear_rect(17, 23, 17, 54);
}

// Replaces the colour before (foreground) or after (background) the "/" of a pair.
std::string with_foreground(std::string_view pair, std::string_view code) {
  const std::size_t slash = pair.find('/');
  const std::string_view background =
      slash == std::string_view::npos ? std::string_view{} : pair.substr(slash + 1);
  return std::string(code) + "/" + std::string(background);
}

std::string with_background(std::string_view pair, std::string_view code) {
  const std::size_t slash = pair.find('/');
  return std::string(pair.substr(0, slash)) + "/" + std::string(code);
}

// Picks a foreground and then a background for one part, stores it and asks whether the user
// is satisfied, until the answer is "Y".
void choose_part_colors(App& app, ColorWork& work, int part) {
  do {
    app.vars.ANS = " ";
    work.SW_TYPE = "TEXT";
    PICK_COLOR(app, work);
    work.TEMP_TEMP = part_text(work.parts, part);
    work.SAYER = std::string(kSpots[static_cast<std::size_t>(part)].name);
    if (work.KEYER == key::kEnter) work.TEMP_TEMP = with_foreground(work.TEMP_TEMP, work.HOLDER);
    work.SW_TYPE = "BACKGROUND";
    work.UP_LIMIT = kLastBackground;
    PICK_COLOR(app, work);
    if (work.KEYER == key::kEnter) work.TEMP_TEMP = with_background(work.TEMP_TEMP, work.HOLDER);
    work.UP_LIMIT = kLastForeground;
    work.SW_TYPE = "TEXT";
    STOW_COLOR(app, work, part);
  } while (!(app.vars.ANS == "Y"));
}

// True when the user confirms leaving the editor (or leaves the question with Esc).
bool confirm_exit(App& app) {
  app.rt.set_color(app.vars.BANNER);
  app.rt.screen.say(21, 1, "ARE YOU SURE YOU WANT TO EXIT (Y or N)?");
  app.vars.ANS = " ";
  if (!read_yes_no(app)) return true;
  if (app.vars.ANS == "Y") return true;
  app.rt.set_color(app.vars.NORMAL);
  app.rt.screen.clear_eol(21, 1);
  return false;
}

// Area selection until the user leaves; the parts then hold every edit made.
void run_editor(App& app, ColorWork& work) {
  int spot = 0;
  for (;;) {
    app.rt.set_color(app.vars.BANNER);
    app.rt.screen.say(5, 28, " SELECT AREA FOR CHANGE ");
    draw_marker(app, spot);
    const int key_code = app.rt.keyboard.inkey(0);
    if (key_code == key::kEsc || (key_code == key::kEnter && spot == kExitPosition)) {
      if (confirm_exit(app)) return;
      continue;
    }
    if (key_code == key::kEnter) {
      app.rt.set_color(app.vars.NORMAL);
      app.rt.screen.clear_eol(5, 28);
      choose_part_colors(app, work, spot);
      continue;
    }
    const int next = next_spot(spot, key_code);
    if (next < 0) continue;
    erase_marker(app, spot);
    spot = next;
  }
}

void store_edits(App& app, const ColorParts& parts) {
  store_parts_as_settings(app.vars, parts);
  set_schemes_from_settings(app.vars);
  write_settings_unless_first_setup(app);
}

}  // namespace

int ATNEXT(char ch, std::string_view text, int n) {
  int seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ch && ++seen == n) return static_cast<int>(i) + 1;
  }
  return static_cast<int>(text.size()) + 1;
}

ColorParts parts_from_schemes(const SharedState& v) {
  ColorParts p;
  p.TEMP_NT = before_first_comma(v.NORMAL);
  p.TEMP_NA = after_first_comma(v.NORMAL);
  p.TEMP_NU = after_last_comma(v.NORMAL);
  p.TEMP_MT = before_first_comma(v.BMENU);
  p.TEMP_MA = after_first_comma(v.BMENU);
  p.TEMP_BT = before_first_comma(v.BANNER);
  p.TEMP_BA = after_first_comma(v.BANNER);
  p.TEMP_BU = after_last_comma(v.BANNER);
  p.TEMP_ST = before_first_comma(v.SHOW);
  return p;
}

void store_parts_as_settings(SharedState& v, const ColorParts& p) {
  v.PER_NORMAL = p.TEMP_NT + "," + p.TEMP_NA + ",,," + p.TEMP_NU;
  v.PER_BANNER = p.TEMP_BT + "," + p.TEMP_BA + ",,," + p.TEMP_BU;
  v.PER_BLINKR = p.TEMP_BT + "*";
  v.PER_BMENU = p.TEMP_MT + "," + p.TEMP_MA;
  v.PER_SHOW = p.TEMP_ST + ",";
  v.PER_AMENU = p.TEMP_NT + "," + p.TEMP_NA + ",,," + p.TEMP_ST;
}

void choose_color_schemes(App& app) {
  if (app.vars.PER_COLOR == "Y" && app.vars.PER_SHOW.empty()) {
    // Colour is on but no colours were ever stored: empty schemes would draw every screen in
    // the same plain pair, so the colour defaults stand in until the user chooses.
    set_schemes_from_defaults(app.vars);
  } else if (app.vars.PER_COLOR == "Y") {
    set_schemes_from_settings(app.vars);
  } else {
    set_monochrome_schemes(app.vars);
  }
}

void NORM_SHOW(App& app, const ColorParts& parts) {
  for (int part = 0; part <= 2; ++part) say_sample(app, parts, part);
}

void BMNU_SHOW(App& app, const ColorParts& parts) {
  for (int part = 3; part <= 4; ++part) say_sample(app, parts, part);
}

void BANN_SHOW(App& app, const ColorParts& parts) {
  for (int part = 5; part <= 7; ++part) say_sample(app, parts, part);
}

void SHOW_SHOW(App& app, const ColorParts& parts) { say_sample(app, parts, 8); }

void PICK_COLOR(App& app, ColorWork& work) {
  auto& screen = app.rt.screen;
  app.rt.set_color(app.vars.NORMAL);
  screen.clear_eol(15, 0);
  const std::string heading = work.TELLER + work.SW_TYPE + " ";
  app.rt.set_color(app.vars.BANNER);
  screen.say(15, 40 - (static_cast<int>(heading.size()) + 1) / 2, heading);

  const std::string swatch(2, kFullBlock);
  for (int col = work.LOW_LIMIT; col <= work.UP_LIMIT; col += 2) {
    app.rt.set_color(
        std::string(kSwatches[static_cast<std::size_t>(col - kFirstSwatchColumn) / 2]) + "/N");
    screen.say(17, col - 1, swatch);
  }

  int pointer = work.LOW_LIMIT;
  auto draw_pointer = [&] {
    app.rt.set_color(app.vars.BLINKR);
    screen.say(18, pointer, std::string(1, kUpArrow));
  };
  auto erase_pointer = [&] {
    app.rt.set_color(kFrameColor);
    screen.say(18, pointer, " ");
  };
  draw_pointer();
  int key_code = 0;
  for (;;) {
    key_code = app.rt.keyboard.inkey(0);
    if (key_code == key::kEnter || key_code == key::kEsc) break;
    int next = pointer;
    switch (key_code) {
      case key::kRight:
      case key::kUp:
        next = pointer >= work.UP_LIMIT ? work.LOW_LIMIT : pointer + 2;
        break;
      case key::kLeft:
      case key::kDown:
        next = pointer <= work.LOW_LIMIT ? work.UP_LIMIT : pointer - 2;
        break;
      case key::kHome:
      case key::kPgUp:
        next = work.LOW_LIMIT;
        break;
      case key::kEnd:
      case key::kPgDn:
        next = work.UP_LIMIT;
        break;
      default:
        continue;
    }
    erase_pointer();
    pointer = next;
    draw_pointer();
  }

  erase_pointer();
  screen.clear_rect(17, 23, 17, 54);
  work.KEYER = key_code;
  if (key_code == key::kEnter) {
    work.HOLDER =
        std::string(kSwatches[static_cast<std::size_t>(pointer - kFirstSwatchColumn) / 2]);
  }
  app.rt.set_color(app.vars.NORMAL);
}

void STOW_COLOR(App& app, ColorWork& work, int part) {
  app.rt.set_color(app.vars.NORMAL);
  app.rt.screen.clear_eol(15, 0);
  part_text(work.parts, part) = work.TEMP_TEMP;
  if (part <= 2) {
    NORM_SHOW(app, work.parts);
  } else if (part <= 4) {
    BMNU_SHOW(app, work.parts);
  } else if (part <= 7) {
    BANN_SHOW(app, work.parts);
  } else {
    SHOW_SHOW(app, work.parts);
  }
  app.rt.set_color(app.vars.NORMAL);
  app.rt.screen.say(21, 1, "SATISFIED WITH " + work.SAYER + " CHOICES (Y or N)?");
  read_yes_no(app);
  app.rt.set_color(app.vars.NORMAL);
  app.rt.screen.clear_eol(21, 1);
}

void ADSELCOL(App& app) {
  SharedState& v = app.vars;
  v.ANS = "Y";
  app.rt.set_color(v.NORMAL);
  if (!(v.PER_COLOR == "Y")) {
    show_not_selected(app);
    return;
  }
  if (v.PER_SHOW.empty()) {
    set_schemes_from_defaults(v);
  } else {
    set_schemes_from_settings(v);
  }
  ADFSTSCR(app, kTitle, false);
  if (v.ANS == "N" || app.rt.keyboard.last_key() == key::kEsc) return;

  switch (choice_menu(app)) {
    case Choice::kQuit:
      break;
    case Choice::kDefaults:
      set_schemes_from_defaults(v);
      [[fallthrough]];
    case Choice::kKeep:
      set_settings_from_schemes(v);
      write_settings_unless_first_setup(app);
      break;
    case Choice::kChange: {
      ColorWork work;
      work.parts = parts_from_schemes(v);
      draw_editor(app, work.parts);
      run_editor(app, work);
      store_edits(app, work.parts);
      break;
    }
  }
  app.rt.set_color(v.NORMAL);
}

}  // namespace plova
