#include "reports/record_selection.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/validators.h"
#include "records/record_screen.h"
#include "records/record_text.h"
#include "runtime/runtime.h"
#include "screen/keys.h"
#include "screen/pick_list.h"

namespace plova {
namespace {

using Comparison = FinderClause::Comparison;

// Double lines on all four sides: top-left, top, top-right, right, bottom-right, bottom,
// bottom-left, left.
constexpr std::string_view FRAMEIT = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";

// The items of the field pick list; their numbers are also the values of ANS while the menu runs.
enum Item {
  kLastName = 1,
  kCity,
  kState,
  kZip,
  kHomeAreaCode,
  kWorkAreaCode,
  kNoteWithOthers,
  kAddress,
  kBookCode,
  kNoteOnly,
  kEndSelections,
  kQuitProgram,
};
constexpr int kItems = 12;
constexpr int kMostSelections = static_cast<int>(Finder::kMostClauses);

// What each field item tests: the field, how wide a value may be, and whether the field's text
// is taken in capitals. Note searches look for the value anywhere in the note.
struct FieldItem {
  const char* text;
  const char* field;
  std::size_t width;
  bool field_in_capitals;
};

const std::array<FieldItem, kItems> kFieldItems = {{
    {"LAST NAME              (LASTNAME)", "LASTNAME", 22, true},
    {"CITY                       (CITY)", "CITY", 23, true},
    {"STATE                     (STATE)", "STATE", 2, true},
    {"ZIP CODE                    (ZIP)", "ZIP", 5, false},
    {"HOME PHONE AREA CODE       (ACDE)", "ACDE", 3, false},
    {"WORK PHONE AREA CODE      (WACDE)", "WACDE", 3, false},
    {"NOTE SEARCH WITH OTHER SELECTIONS", "NOTE", 10, false},
    {"FIRST LINE ADDR [CO.CODE] (ADDR1)", "ADDR1", 30, true},
    {"BOOK CODE                  (BOOK)", "BOOK", 1, false},
    {"ONLY SEARCH NOTE  (UP TO 5 TIMES)", "NOTE", 10, false},
    {"END SELECTIONS                   ", "", 0, false},
    {"QUIT PROGRAM                     ", "", 0, false},
}};

const FieldItem& field_item(int item) { return kFieldItems[static_cast<std::size_t>(item - 1)]; }

bool is_note_search(int item) { return item == kNoteWithOthers || item == kNoteOnly; }

// The comparison pick list, in the order of Comparison.
const std::vector<std::string> kComparisonItems = {
    "EQUAL TO                    = ", "NOT EQUAL TO                <>",
    "SMALLER THAN                < ", "BIGGER THAN                 > ",
    "LESS THAN  OR  EQUAL TO     <=", "GREATER THAN  OR  EQUAL TO  >=",
};
constexpr int kJoinAnd = 1;
constexpr int kAbortYes = 2;

// The working state of one run that the value box does not need.
struct SelectionRun {
  bool joiner_chosen = false;  // M_AND: the joiner is chosen once, at the first selection
  std::vector<bool> FT = std::vector<bool>(kItems, true);
};

// Whether the pass ended the menu (ANS then holds its result) or another pass follows.
enum class Pass { kAgain, kDone };

int item_in(const Answer& ans) { return static_cast<int>(ans.number); }

// A box: the rectangle cleared and framed in BANNER, which stays set.
void draw_box(App& app, int top, int left, int bottom, int right) {
  app.rt.set_color(app.vars.BANNER);
  app.rt.screen.clear_rect(top, left, bottom, right);
  app.rt.screen.frame(top, left, bottom, right, FRAMEIT);
}

// A divider across a box of `width` columns, the frame's sides included.
void draw_divider(App& app, int row, int col, int width) {
  app.rt.say(row, col, "\xC7" + std::string(static_cast<std::size_t>(width - 2), '\xC4') + "\xB6");
}

// Shows a pick list in the current scheme until the user chooses with Enter (the item's number)
// or gives up with Esc (0). Each box has a list of its own that starts from its first item, so
// a list scrolled in one box leaves the next box, and the next pass, drawn in place.
int pick(App& app, const rt::PickWindow& window, const std::vector<std::string>& items,
         const std::vector<bool>& selectable = {}) {
  rt::PickList list(app.rt.screen, app.rt.keyboard);
  int bar = 1;
  for (;;) {
    const int chosen = list.choose(window, items, bar, selectable);
    const int key = app.rt.keyboard.last_key();
    if (key == rt::key::kEsc) return 0;
    if (key == rt::key::kEnter && chosen > 0) return chosen;
    if (chosen > 0) bar = chosen;
  }
}

std::string heading_word(double M_NUM) {
  static const std::array<const char*, kMostSelections> kWords = {"FIRST", "SECOND", "THIRD",
                                                                  "FOURTH", "LAST"};
  if (M_NUM >= 1 && M_NUM <= kMostSelections) {
    return std::string(kWords[static_cast<std::size_t>(M_NUM) - 1]) + " OF FIVE ";
  }
  return "EXIT CHOICE ";
}

// The heading of the field box for the selection being made, over a blanked line.
void show_heading(App& app) {
  app.rt.say(6, 2, std::string(35, ' '));
  app.rt.say(6, 2, "    MAKE " + heading_word(app.vars.M_NUM) + "SELECTIONS");
}

// The field box and its pick list; the item chosen, 0 on Esc.
int choose_field(App& app, const SelectionRun& run) {
  draw_box(app, 5, 1, 21, 37);
  show_heading(app);
  app.rt.say(7, 2, "     AVAILABLE SELECTIONS ARE:     ");
  draw_divider(app, 8, 1, 37);
  std::vector<std::string> items;
  for (const FieldItem& f : kFieldItems) items.emplace_back(f.text);
  app.rt.set_color(app.vars.AMENU);
  return pick(app, {9, 3, 20, 35}, items, run.FT);
}

// The joiner box; false on Esc.
bool choose_joiner(App& app) {
  draw_box(app, 5, 40, 11, 64);
  app.rt.say(6, 41, "  HOW ARE YOUR CHOICES ");
  app.rt.say(7, 41, "      TO BE JOINED     ");
  draw_divider(app, 8, 40, 25);
  app.rt.set_color(app.vars.NORMAL);
  const int chosen = pick(app, {9, 51, 10, 53}, {"AND", "OR "});
  if (chosen == 0) return false;
  app.vars.FINDER.joiner = chosen == kJoinAnd ? Finder::Joiner::kAnd : Finder::Joiner::kOr;
  return true;
}

// The comparison box: the comparison for the item, given for the note searches and chosen
// otherwise; false on Esc.
bool choose_comparison(App& app, int item, Comparison& comparison) {
  draw_box(app, 5, 40, 15, 74);
  app.rt.say(6, 41, "       SELECT COMPARISION        ");
  app.rt.say(7, 41, "    AVAILABLE SELECTIONS ARE:    ");
  draw_divider(app, 8, 40, 35);
  if (is_note_search(item)) {
    app.rt.say(10, 41, "    SYSTEM SUPPLIED FOR THIS     ");
    app.rt.say(11, 41, "           CHOICE                ");
    comparison = Comparison::kContains;
    return true;
  }
  app.rt.set_color(app.vars.NORMAL);
  const int chosen = pick(app, {9, 42, 14, 72}, kComparisonItems);
  if (chosen == 0) return false;
  comparison = static_cast<Comparison>(chosen - 1);
  return true;
}

// The abort box; true when the user picks YES.
bool abort_chosen(App& app, bool& escaped) {
  draw_box(app, 16, 40, 21, 50);
  app.rt.say(17, 41, "  ABORT  ");
  draw_divider(app, 18, 40, 11);
  app.rt.set_color(app.vars.NORMAL);
  const int chosen = pick(app, {19, 45, 20, 47}, {"NO ", "YES"});
  escaped = chosen == 0;
  return chosen == kAbortYes;
}

// "ARE YOU SURE" before the selections are given up; true on "Y". Esc cannot end this read:
// the user answers Y or N.
bool confirms_giving_up(App& app) {
  notice_signal(app);
  app.rt.set_color(app.vars.BLINKR);
  app.rt.say(22, 10, "ARE YOU SURE  Y  OR  N?");
  app.rt.set_color(app.vars.NORMAL);
  std::string answer = " ";
  app.rt.reads.get(22, 34, answer, "!", [&app, &answer] { return CHKANS(app, answer); });
  app.rt.modes.escape = false;
  app.rt.screen.set_cursor_visible(true);
  app.rt.reads.read();
  app.rt.screen.set_cursor_visible(false);
  app.rt.set_color(app.vars.NORMAL);
  if (answer == "Y") return true;
  app.rt.screen.clear_rect(22, 10, 22, 34);
  return false;
}

void append_clause(App& app, int item, Comparison comparison, std::string value) {
  const FieldItem& f = field_item(item);
  app.vars.FINDER.clauses.push_back({f.field, comparison, std::move(value), f.field_in_capitals});
}

// The value of one field selection; false on Esc.
bool make_field_selection(App& app, int item, Comparison comparison) {
  app.vars.M_VAL = std::string(field_item(item).width, ' ');
  if (!GETVAL(app)) return false;
  std::string value = app.vars.M_VAL;
  // An empty book code selects the records that have none.
  if (item == kBookCode && value.empty()) value = " ";
  append_clause(app, item, comparison, value);
  return true;
}

// Up to five words looked for in the note, ended early by an empty word; false on Esc.
bool note_only_search(App& app) {
  SharedState& v = app.vars;
  app.rt.set_color(v.PER_COLOR == "Y" ? v.SHOW : v.NORMAL);
  app.rt.say(18, 3, field_item(kNoteOnly).text);
  while (v.M_NUM <= kMostSelections) {
    app.rt.set_color(v.NORMAL);
    show_heading(app);
    v.M_VAL = std::string(field_item(kNoteOnly).width, ' ');
    if (!GETVAL(app)) return false;
    if (v.M_VAL.empty()) {
      v.M_NUM = kMostSelections + 1;
      return true;
    }
    append_clause(app, kNoteOnly, Comparison::kContains, v.M_VAL);
    v.M_NUM += 1;
  }
  return true;
}

// Ends the menu with the user giving up.
Pass give_up(App& app) {
  app.vars.ANS = 13;
  return Pass::kDone;
}

Pass one_pass(App& app, SelectionRun& run) {
  SharedState& v = app.vars;
  app.rt.set_color(v.NORMAL);
  app.rt.screen.clear_eol(4, 0);
  if (v.M_NUM > kMostSelections) {
    for (int i = 1; i <= kItems; ++i) {
      run.FT[static_cast<std::size_t>(i - 1)] = i == kEndSelections || i == kQuitProgram;
    }
  }
  const int item = choose_field(app, run);
  if (item == 0) return give_up(app);
  v.ANS = item;
  if (item == kQuitProgram) return confirms_giving_up(app) ? give_up(app) : Pass::kAgain;
  if (item == kEndSelections) {
    v.ANS = v.FINDER.empty() ? 14 : 11;
    return Pass::kDone;
  }
  // The note-only search can only be the first selection.
  if (item != kNoteOnly) run.FT[kNoteOnly - 1] = false;
  if (!run.joiner_chosen) {
    if (!choose_joiner(app)) return give_up(app);
    run.joiner_chosen = true;
  }
  Comparison comparison = Comparison::kEqual;
  if (!choose_comparison(app, item, comparison)) return give_up(app);
  run.FT[static_cast<std::size_t>(item - 1)] = false;
  const bool made =
      item == kNoteOnly ? note_only_search(app) : make_field_selection(app, item, comparison);
  if (!made) return give_up(app);
  v.M_NUM += 1;
  bool escaped = false;
  if (!abort_chosen(app, escaped)) return escaped ? give_up(app) : Pass::kAgain;
  return confirms_giving_up(app) ? give_up(app) : Pass::kAgain;
}

// Whether `value` is refused for the item; the refusal is shown and signalled.
bool refused(App& app, int item, const std::string& value) {
  std::string message;
  if (value.empty() && item != kBookCode && item != kNoteOnly) {
    message = "(NO BLANK ENTRIES)";
  } else if (item == kBookCode && !value.empty() && !names_a_book(app, upper_text(value).front())) {
    message = "ONLY \"" + allowed_book_codes(app) + "\"";
  }
  if (message.empty()) return false;
  app.rt.say(17, 54, message);
  refusal_signal(app);
  return true;
}

// Compares the first characters of `text`, as many as `value` has, with `value`, by unsigned
// character code: negative, 0 or positive. A text that ends first compares smaller.
int compare_start(std::string_view text, std::string_view value) {
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (i >= text.size()) return -1;
    const auto a = static_cast<unsigned char>(text[i]);
    const auto b = static_cast<unsigned char>(value[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

bool clause_holds(const FinderClause& clause, const rt::Table& table) {
  const std::string text =
      clause.field_in_capitals ? upper_text(table.field(clause.field)) : table.field(clause.field);
  if (clause.comparison == Comparison::kContains) {
    return !clause.value.empty() && text.find(clause.value) != std::string::npos;
  }
  const int order = compare_start(text, clause.value);
  switch (clause.comparison) {
    case Comparison::kEqual:
      return order == 0;
    case Comparison::kNotEqual:
      return order != 0;
    case Comparison::kLess:
      return order < 0;
    case Comparison::kGreater:
      return order > 0;
    case Comparison::kLessOrEqual:
      return order <= 0;
    case Comparison::kGreaterOrEqual:
      return order >= 0;
    case Comparison::kContains:
      break;
  }
  return false;
}

}  // namespace

void ADSELMNU(App& app) {
  SharedState& v = app.vars;
  SelectionRun run;
  v.M_NUM = 1;
  app.rt.set_color(v.BANNER);
  app.rt.say(3, 30, " RECORD SELECT MENU ");
  while (one_pass(app, run) == Pass::kAgain) {
  }
  app.rt.set_color(v.NORMAL);
}

bool GETVAL(App& app) {
  SharedState& v = app.vars;
  const int item = item_in(v.ANS);
  draw_box(app, 12, 45, 18, 78);
  app.rt.say(
      13, 46,
      "         ENTER VALUE " + std::to_string(static_cast<int>(v.M_NUM) % 10) + ":         ");
  draw_divider(app, 14, 45, 34);
  app.rt.set_color(v.NORMAL);
  for (;;) {
    app.rt.reads.get(16, 47, v.M_VAL);
    if (read_form(app)) return false;
    const std::string value = trim_right(v.M_VAL);
    if (refused(app, item, value)) continue;
    app.rt.say(17, 54, std::string(18, ' '));
    v.M_VAL = is_note_search(item) ? value : upper_text(value);
    return true;
  }
}

bool finder_selects(const Finder& finder, const rt::Table& table) {
  const auto holds = [&table](const FinderClause& c) { return clause_holds(c, table); };
  if (finder.joiner == Finder::Joiner::kOr && !finder.empty()) {
    return std::any_of(finder.clauses.begin(), finder.clauses.end(), holds);
  }
  return std::all_of(finder.clauses.begin(), finder.clauses.end(), holds);
}

void install_finder(App& app) {
  if (!app.rt.table) return;
  if (app.vars.ANS == 11) {
    app.rt.table->set_filter(
        [&app, finder = app.vars.FINDER] { return finder_selects(finder, *app.rt.table); });
  } else {
    app.rt.table->clear_filter();
  }
}

void select_records(App& app) {
  app.vars.FINDER.clear();
  status_line_on(app);
  ADSELMNU(app);
  status_line_off_restoring_frame(app);
  install_finder(app);
}

}  // namespace plova
