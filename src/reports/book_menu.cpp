#include "reports/book_menu.h"

#include <array>
#include <vector>

#include "app/validators.h"
#include "records/record_screen.h"
#include "records/record_text.h"
#include "runtime/runtime.h"
#include "screen/menu.h"

namespace plova {
namespace {

constexpr int kQuitChoice = 8;
constexpr int kBooks = 5;

const char* const kHelpLines[] = {
    "POSITION BAR WITH", "THE UP OR DOWN   ", "ARROW KEYS AND   ", "PRESS ENTER TO   ",
    "SELECT OPTION OR ", "TYPE THE FIRST   ", "CHARACTER OF THE ", "DESIRED OPTION   ",
};

std::array<const std::string*, kBooks> book_settings(const SharedState& v) {
  return {&v.PER_BOOK1, &v.PER_BOOK2, &v.PER_BOOK3, &v.PER_BOOK4, &v.PER_BOOK5};
}

// The setting of book `item` (1 to 5).
const std::string& book_setting(const SharedState& v, int item) {
  return *book_settings(v)[static_cast<std::size_t>(item - 1)];
}

bool has_name(const SharedState& v, int item) { return !is_blank(book_setting(v, item)); }

void draw_menu_screen(App& app, const BookMenuTexts& texts) {
  clear_rows(app, 4, texts.cleared_to_row);
  app.rt.screen.frame_double(12, 59, 21, 77);
  int row = 13;
  for (const char* line : kHelpLines) app.rt.say(row++, 60, line);
  app.rt.screen.frame_double(23, 0, 23, 79);
  app.rt.screen.frame_double(6, 21, 17, 56);
  app.rt.say(7, 22, "       SELECT DESIRED BOOK        ");
  app.rt.say(8, 21, "\xC7" + std::string(34, '\xC4') + "\xB6");
}

std::vector<rt::MenuPrompt> menu_prompts(const SharedState& v, const BookMenuTexts& texts) {
  std::vector<rt::MenuPrompt> prompts;
  for (int item = 1; item <= kBooks; ++item) {
    const std::string digit = " " + std::to_string(item) + ") ";
    const int row = 8 + item;
    if (has_name(v, item)) {
      const std::string& name = book_setting(v, item);
      prompts.emplace_back(
          row, 22, digit + padded(name, 30),
          std::string(texts.book_message_start) + trim_right(name) + " SELECTIONS ");
    } else {
      prompts.emplace_back(row, 22, digit + "NO ENTRY FOR THIS SELECTION   ",
                           std::string(texts.unnamed_message));
    }
  }
  prompts.emplace_back(14, 22, " 6) NON CODED ENTRIES             ",
                       std::string(texts.book_message_start) + "NON CODED SELECTIONS ");
  prompts.emplace_back(15, 22, std::string(texts.complete_prompt),
                       std::string(texts.complete_message));
  prompts.emplace_back(16, 22, " 8) QUIT PROGRAM                  ", " RETURN TO THE MAIN MENU ");
  return prompts;
}

// BOOK equal to the chosen book's code, blank for the entries without one; no filter for the
// whole file.
void install_filter(App& app, int choice) {
  rt::Table& table = *app.rt.table;
  if (choice == kCompleteChoice) {
    table.clear_filter();
    return;
  }
  const char code = choice == kNonCodedChoice ? ' ' : book_setting(app.vars, choice)[0];
  table.set_filter([&table, code] {
    const std::string book = table.field("BOOK");
    return !book.empty() && book[0] == code;
  });
}

void show_no_records(App& app, const BookMenuTexts& texts) {
  const SharedState& v = app.vars;
  const int left = texts.no_records_left;
  app.rt.set_color(v.BANNER);
  app.rt.screen.frame_double(11, left, 14, left + 33);
  app.rt.set_color(texts.no_records_in_banner ? v.BANNER : v.NORMAL);
  app.rt.say(12, left + 1, " NO RECORDS FOR THAT SELECTION! ");
  app.rt.say(13, left + 1, "   PRESS ANY KEY TO CONTINUE!   ");
  app.rt.set_color(v.NORMAL);
  notice_signal(app);
  app.rt.keyboard.inkey(0);
}

}  // namespace

int choose_book(App& app, const BookMenuTexts& texts) {
  const SharedState& v = app.vars;
  if (!app.rt.table) return 0;
  for (;;) {
    draw_menu_screen(app, texts);
    app.rt.set_color(v.BANNER);
    const int choice = app.rt.menus.menu_to(menu_prompts(v, texts), kQuitChoice);
    app.rt.set_color(v.NORMAL);
    if (choice == 0 || choice == kQuitChoice) return 0;
    if (choice <= kBooks && !has_name(v, choice)) continue;
    install_filter(app, choice);
    if (!table_ok(app, app.rt.table->go_top(), "Move in the address file")) return 0;
    if (!app.rt.table->eof()) return choice;
    show_no_records(app, texts);
  }
}

std::string book_choice_name(const SharedState& vars, int choice) {
  if (choice >= 1 && choice <= kBooks) return trim_right(book_setting(vars, choice));
  return choice == kNonCodedChoice ? "NON CODED" : "COMPLETE";
}

}  // namespace plova
