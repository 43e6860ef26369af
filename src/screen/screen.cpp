#include "screen/screen.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace plova::rt {
namespace {

// Code page 437 box characters in frame() order.
constexpr char kSingleFrame[] = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";
constexpr char kDoubleFrame[] = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";

constexpr int kIndicatorCol = 59;
constexpr std::string_view kIndicatorOn = " Ins ";
constexpr std::string_view kIndicatorOff = "     ";

std::uint8_t byte_of(char c) { return static_cast<std::uint8_t>(c); }

}  // namespace

Screen::Screen(Modes& modes) : modes_(modes) { clear_all(); }

void Screen::set_color(std::string_view color_text) { scheme_ = parse_color_scheme(color_text); }
void Screen::set_scheme(const ColorScheme& scheme) { scheme_ = scheme; }

Screen::Rect Screen::clip(int top, int left, int bottom, int right) {
  if (top > bottom) std::swap(top, bottom);
  if (left > right) std::swap(left, right);
  return Rect{std::max(top, 0), std::max(left, 0), std::min(bottom, kScreenRows - 1),
              std::min(right, kScreenCols - 1)};
}

void Screen::put(int row, int col, std::uint8_t ch, Attr attr) {
  if (!ScreenBuffer::valid(row, col)) return;
  buffer_.at(row, col) = Cell{ch, attr};
}

void Screen::put_text(int row, int col, std::string_view text, Attr attr) {
  if (row < 0 || row >= kScreenRows) return;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const long long c = static_cast<long long>(col) + static_cast<long long>(i);
    if (c >= kScreenCols) break;
    if (c >= 0) buffer_.at(row, static_cast<int>(c)) = Cell{byte_of(text[i]), attr};
  }
}

void Screen::fill(const Rect& rect, std::uint8_t ch, Attr attr) {
  if (rect.empty()) return;
  for (int r = rect.top; r <= rect.bottom; ++r) {
    for (int c = rect.left; c <= rect.right; ++c) buffer_.at(r, c) = Cell{ch, attr};
  }
}

void Screen::set_text_position(int row, int col) {
  text_row_ = row;
  text_col_ = col;
  move_cursor(row, col);
}

void Screen::say(int row, int col, std::string_view text) {
  say_attr(row, col, text, scheme_.standard);
}

void Screen::say(int row, int col, std::string_view text, std::string_view picture) {
  say(row, col, format_text(text, parse_picture(picture)));
}

void Screen::say_number(int row, int col, double value, std::string_view picture) {
  say(row, col, format_number(value, parse_picture(picture)));
}

void Screen::say_attr(int row, int col, std::string_view text, Attr attr) {
  put_text(row, col, text, attr);
  const long long end = static_cast<long long>(col) + static_cast<long long>(text.size());
  set_text_position(row, static_cast<int>(std::min<long long>(end, INT_MAX)));
}

void Screen::clear_all() {
  fill(Rect{0, 0, kScreenRows - 1, kScreenCols - 1}, ' ', scheme_.standard);
  set_text_position(0, 0);
}

void Screen::clear_eol(int row, int col) {
  fill(clip(row, col, row, kScreenCols - 1), ' ', scheme_.standard);
  set_text_position(row, col);
}

void Screen::clear_to_end(int row, int col) {
  fill(clip(row, col, kScreenRows - 1, kScreenCols - 1), ' ', scheme_.standard);
  set_text_position(row, col);
}

void Screen::clear_rect(int top, int left, int bottom, int right) {
  fill(clip(top, left, bottom, right), ' ', scheme_.standard);
  set_text_position(std::min(top, bottom), std::min(left, right));
}

void Screen::frame_single(int top, int left, int bottom, int right) {
  frame(top, left, bottom, right, kSingleFrame);
}

void Screen::frame_double(int top, int left, int bottom, int right) {
  frame(top, left, bottom, right, kDoubleFrame);
}

void Screen::frame(int top, int left, int bottom, int right, std::string_view chars) {
  if (top > bottom) std::swap(top, bottom);
  if (left > right) std::swap(left, right);
  auto part = [&](std::size_t i) { return i < chars.size() ? byte_of(chars[i]) : byte_of(' '); };
  const Attr attr = scheme_.standard;
  // Lines are walked over their on-screen part only; the ends may lie far outside.
  auto row_line = [&](int row, long long from, long long to, std::uint8_t ch) {
    if (row < 0 || row >= kScreenRows) return;
    for (long long c = std::max(from, 0LL); c <= std::min(to, kScreenCols - 1LL); ++c) {
      buffer_.at(row, static_cast<int>(c)) = Cell{ch, attr};
    }
  };
  auto column_line = [&](int col, long long from, long long to, std::uint8_t ch) {
    if (col < 0 || col >= kScreenCols) return;
    for (long long r = std::max(from, 0LL); r <= std::min(to, kScreenRows - 1LL); ++r) {
      buffer_.at(static_cast<int>(r), col) = Cell{ch, attr};
    }
  };
  if (top == bottom) return row_line(top, left, right, part(1));
  if (left == right) return column_line(left, top, bottom, part(7));
  const long long inner_left = left + 1LL, inner_right = right - 1LL;
  const long long inner_top = top + 1LL, inner_bottom = bottom - 1LL;
  if (chars.size() > 8) {
    for (long long r = std::max(inner_top, 0LL); r <= std::min(inner_bottom, kScreenRows - 1LL);
         ++r) {
      row_line(static_cast<int>(r), inner_left, inner_right, part(8));
    }
  }
  row_line(top, inner_left, inner_right, part(1));
  column_line(right, inner_top, inner_bottom, part(3));
  row_line(bottom, inner_left, inner_right, part(5));
  column_line(left, inner_top, inner_bottom, part(7));
  put(top, left, part(0), attr);
  put(top, right, part(2), attr);
  put(bottom, right, part(4), attr);
  put(bottom, left, part(6), attr);
}

void Screen::scroll(int top, int left, int bottom, int right, int n) {
  const Rect rect = clip(top, left, bottom, right);
  if (rect.empty()) return;
  const int height = rect.bottom - rect.top + 1;
  if (n == 0 || n >= height || n <= -height) {
    fill(rect, ' ', scheme_.standard);
    return;
  }
  auto copy_row = [&](int from, int to) {
    for (int c = rect.left; c <= rect.right; ++c) buffer_.at(to, c) = buffer_.at(from, c);
  };
  if (n > 0) {
    for (int r = rect.top; r + n <= rect.bottom; ++r) copy_row(r + n, r);
    fill(Rect{rect.bottom - n + 1, rect.left, rect.bottom, rect.right}, ' ', scheme_.standard);
  } else {
    const int down = -n;
    for (int r = rect.bottom; r - down >= rect.top; --r) copy_row(r - down, r);
    fill(Rect{rect.top, rect.left, rect.top + down - 1, rect.right}, ' ', scheme_.standard);
  }
}

SavedArea Screen::save(int top, int left, int bottom, int right) const {
  const Rect rect = clip(top, left, bottom, right);
  SavedArea area{rect.top, rect.left, rect.bottom, rect.right, {}};
  if (rect.empty()) return area;
  area.cells.reserve(
      static_cast<std::size_t>((rect.bottom - rect.top + 1) * (rect.right - rect.left + 1)));
  for (int r = rect.top; r <= rect.bottom; ++r) {
    for (int c = rect.left; c <= rect.right; ++c) area.cells.push_back(buffer_.at(r, c));
  }
  return area;
}

void Screen::restore(const SavedArea& area) {
  // An area that was built by hand may not match its rectangle: only the cells it holds and
  // that fall on the screen are put back.
  if (area.top > area.bottom || area.left > area.right) return;
  const long long width = static_cast<long long>(area.right) - area.left + 1;
  for (std::size_t i = 0; i < area.cells.size(); ++i) {
    const long long r = area.top + static_cast<long long>(i) / width;
    const long long c = area.left + static_cast<long long>(i) % width;
    if (r > area.bottom || r >= kScreenRows) break;
    if (r >= 0 && c >= 0 && c < kScreenCols) {
      buffer_.at(static_cast<int>(r), static_cast<int>(c)) = area.cells[i];
    }
  }
}

void Screen::set_cursor_visible(bool visible) { buffer_.cursor_visible = visible; }

void Screen::move_cursor(int row, int col) {
  buffer_.cursor_row = std::clamp(row, 0, kScreenRows - 1);
  buffer_.cursor_col = std::clamp(col, 0, kScreenCols - 1);
}

void Screen::show_insert_indicator(bool insert_on) {
  if (!modes_.status_line) return;
  put_text(0, kIndicatorCol, insert_on ? kIndicatorOn : kIndicatorOff, scheme_.standard);
}

}  // namespace plova::rt
