#include "screen/pick_list.h"

#include <algorithm>

#include "screen/keys.h"

namespace plova::rt {
namespace {

bool is_movement_key(int code) {
  switch (code) {
    case key::kDown:
    case key::kRight:
    case key::kUp:
    case key::kLeft:
    case key::kPgDn:
    case key::kPgUp:
    case key::kHome:
    case key::kEnd:
      return true;
    default:
      return false;
  }
}

// The bar's movement over the items, apart from any drawing.
class PickState {
 public:
  PickState(const std::vector<bool>& selectable, int count, int height, int top, int current)
      : selectable_(selectable), count_(count), height_(height), top_(top), current_(current) {
    current_ = settle(std::clamp(current_, 0, count_ - 1), +1);
    show_current();
  }

  int top() const { return top_; }
  int current() const { return current_; }

  // Applies a movement key; false for a key that is not one.
  bool move(int key) {
    switch (key) {
      case key::kDown:
      case key::kRight:
        step(+1);
        return true;
      case key::kUp:
      case key::kLeft:
        step(-1);
        return true;
      case key::kPgDn:
        page_down();
        return true;
      case key::kPgUp:
        page_up();
        return true;
      case key::kHome:
        first_page();
        return true;
      case key::kEnd:
        last_page();
        return true;
      default:
        return false;
    }
  }

 private:
  bool is_selectable(int i) const {
    return selectable_.empty() || (static_cast<std::size_t>(i) < selectable_.size() &&
                                   selectable_[static_cast<std::size_t>(i)]);
  }
  // The first selectable item from `from` on in direction `dir`, -1 when there is none.
  int find(int from, int dir) const {
    for (int i = from; i >= 0 && i < count_; i += dir)
      if (is_selectable(i)) return i;
    return -1;
  }
  // The nearest selectable item to `i`, looking in direction `dir` first.
  int settle(int i, int dir) const {
    int found = find(i, dir);
    return found >= 0 ? found : find(i, -dir);
  }
  int bottom_line_item() const { return top_ + height_ - 1; }
  void show_current() {
    if (current_ < top_) top_ = current_;
    if (current_ > bottom_line_item()) top_ = current_ - height_ + 1;
    top_ = std::clamp(top_, 0, std::max(0, count_ - 1));
  }

  void step(int dir) {
    int next = find(current_ + dir, dir);
    if (next < 0) return;
    current_ = next;
    show_current();
  }

  void page_down() {
    if (current_ != bottom_line_item()) {
      if (bottom_line_item() >= count_) return last_page();
      int target = find(bottom_line_item(), -1);
      current_ = target > current_ ? target : settle(bottom_line_item(), +1);
    } else {
      int after = std::min(height_, count_ - 1 - current_);
      if (after == 0) {
        top_ = current_;  // the last item alone on the top line
      } else {
        top_ = current_ + 1;
        bool more_follow = after == height_ && current_ + height_ < count_ - 1;
        current_ = more_follow ? settle(top_, +1) : settle(count_ - 1, -1);
      }
    }
    show_current();
  }

  void page_up() {
    if (current_ != top_) {
      int target = find(top_, +1);
      current_ = target < current_ ? target : settle(top_, -1);
    } else if (top_ <= height_) {
      top_ = 0;
      current_ = settle(0, +1);
    } else {
      top_ -= height_;
      current_ = settle(top_ + height_ - 1, -1);
    }
    show_current();
  }

  void first_page() {
    top_ = 0;
    current_ = settle(0, +1);
    show_current();
  }
  void last_page() {
    top_ = std::max(0, count_ - height_);
    current_ = settle(count_ - 1, -1);
    show_current();
  }

  const std::vector<bool>& selectable_;
  int count_;
  int height_;
  int top_;
  int current_;
};

std::string fit(const std::string& text, int width) {
  std::string out = text.substr(0, std::min(text.size(), static_cast<std::size_t>(width)));
  out.resize(static_cast<std::size_t>(width), ' ');
  return out;
}

bool any_selectable(const std::vector<std::string>& items, const std::vector<bool>& selectable) {
  if (selectable.empty()) return !items.empty();
  for (std::size_t i = 0; i < items.size() && i < selectable.size(); ++i)
    if (selectable[i]) return true;
  return false;
}

}  // namespace

PickList::PickList(Screen& screen, Keyboard& keyboard) : screen_(screen), keyboard_(keyboard) {}

int PickList::choose(const PickWindow& window, const std::vector<std::string>& items, int initial,
                     const std::vector<bool>& selectable) {
  const int height = window.bottom - window.top + 1;
  const int width = window.right - window.left + 1;
  if (height <= 0 || width <= 0) return 0;
  const ColorScheme scheme = screen_.scheme();
  const int count = static_cast<int>(items.size());

  auto draw = [&](int top, int current) {
    for (int line = 0; line < height; ++line) {
      int i = top + line;
      Attr attr = scheme.standard;
      std::string text;
      if (i < count) {
        text = items[static_cast<std::size_t>(i)];
        if (i == current)
          attr = scheme.enhanced;
        else if (!selectable.empty() && (static_cast<std::size_t>(i) >= selectable.size() ||
                                         !selectable[static_cast<std::size_t>(i)]))
          attr = scheme.unselected;
      }
      screen_.say_attr(window.top + line, window.left, fit(text, width), attr);
    }
  };

  if (!any_selectable(items, selectable)) {
    top_ = 0;
    draw(0, -1);
    for (;;) {
      int key = keyboard_.next_key();
      if (key == key::kEsc) return 0;
      if (!is_movement_key(key) && !key::is_extended(key)) return 0;
    }
  }

  PickState state(selectable, count, height, top_, initial - 1);
  for (;;) {
    top_ = state.top();
    draw(state.top(), state.current());
    int key = keyboard_.next_key();
    if (key == key::kEsc) return 0;
    // Alt and function keys mean nothing here; every other key is the caller's to act on.
    if (!state.move(key) && !key::is_extended(key)) return state.current() + 1;
  }
}

}  // namespace plova::rt
