#include "screen/menu.h"

#include <algorithm>
#include <utility>

#include "screen/keys.h"
#include "screen/picture.h"

namespace plova::rt {
namespace {

// The prompt chosen by typing `typed`: the first whose first non-blank character matches.
int prompt_for_letter(const std::vector<MenuPrompt>& prompts, char typed) {
  for (std::size_t i = 0; i < prompts.size(); ++i) {
    const std::string& text = prompts[i].text;
    std::size_t first = text.find_first_not_of(' ');
    if (first != std::string::npos && upper_ascii(text[first]) == upper_ascii(typed))
      return static_cast<int>(i);
  }
  return -1;
}

bool has_messages(const std::vector<MenuPrompt>& prompts) {
  return std::any_of(prompts.begin(), prompts.end(),
                     [](const MenuPrompt& p) { return !p.message.empty(); });
}

}  // namespace

int centred_column(int length) { return 40 - (length + 1) / 2; }

int message_column(int length) { return (kScreenCols - length + 1) / 2; }

Menus::Menus(Screen& screen, Keyboard& keyboard, Modes& modes)
    : screen_(screen), keyboard_(keyboard), modes_(modes) {}

void Menus::highlight(const std::vector<MenuPrompt>& prompts, int index, bool on) {
  const MenuPrompt& p = prompts[static_cast<std::size_t>(index)];
  const ColorScheme& scheme = screen_.scheme();
  screen_.say_attr(p.row, p.col, p.text, on ? scheme.enhanced : scheme.standard);
}

void Menus::show_message(const SavedArea& under, const std::string& message) {
  // The message stands over the row as the caller drew it (a frame's corners, say); the one
  // shown before is taken away by putting back what lay under it.
  screen_.restore(under);
  if (message.empty()) return;
  int col = modes_.message_centre ? message_column(static_cast<int>(message.size())) : 0;
  screen_.say(modes_.message_row, std::max(col, 0), message);
}

int Menus::menu_to(const std::vector<MenuPrompt>& prompts, int initial_choice) {
  if (prompts.empty()) return 0;
  const int count = static_cast<int>(prompts.size());
  const bool messages = has_messages(prompts);
  int current = (initial_choice >= 1 && initial_choice <= count) ? initial_choice - 1 : 0;
  const int message_row = modes_.message_row;
  const SavedArea under_messages = screen_.save(message_row, 0, message_row, kScreenCols - 1);

  for (int i = 0; i < count; ++i) highlight(prompts, i, i == current);
  auto update_message = [&] {
    if (!messages) return;
    show_message(under_messages, prompts[static_cast<std::size_t>(current)].message);
    // Prompts that share the message row are drawn again over the cleared row.
    for (int i = 0; i < count; ++i)
      if (prompts[static_cast<std::size_t>(i)].row == modes_.message_row)
        highlight(prompts, i, i == current);
  };
  auto move_to = [&](int next) {
    if (next == current) return;
    highlight(prompts, current, false);
    current = next;
    highlight(prompts, current, true);
    update_message();
  };
  auto redraw_message_row_prompts = [&] {
    for (int i = 0; i < count; ++i)
      if (prompts[static_cast<std::size_t>(i)].row == message_row)
        highlight(prompts, i, i == current);
  };
  update_message();
  bool notice_shown = !notice_.empty();
  if (notice_shown) {
    show_message(under_messages, std::exchange(notice_, {}));
    redraw_message_row_prompts();
  }

  for (;;) {
    int key = keyboard_.next_key();
    if (std::exchange(notice_shown, false)) {
      screen_.restore(under_messages);
      redraw_message_row_prompts();
      update_message();
    }
    switch (key) {
      case key::kEsc:
        return 0;
      case key::kEnter:
        return current + 1;
      case key::kUp:
      case key::kLeft:
        if (current > 0)
          move_to(current - 1);
        else if (modes_.menu_wrap)
          move_to(count - 1);
        break;
      case key::kDown:
      case key::kRight:
        if (current < count - 1)
          move_to(current + 1);
        else if (modes_.menu_wrap)
          move_to(0);
        break;
      case key::kHome:
      case key::kPgUp:
        move_to(0);
        break;
      case key::kEnd:
      case key::kPgDn:
        move_to(count - 1);
        break;
      default:
        if (key > key::kSpace && key <= 255) {
          int chosen = prompt_for_letter(prompts, static_cast<char>(key));
          if (chosen >= 0) {
            move_to(chosen);
            return chosen + 1;
          }
        }
        break;
    }
  }
}

}  // namespace plova::rt
