#include "screen/picture.h"

#include <cmath>
#include <cstdio>

namespace plova::rt {
namespace {

constexpr int kUnmaskedNumberWidth = 10;
constexpr int kUnmaskedDecimals = 8;

bool is_template_char(char m) {
  return m == '!' || m == 'X' || m == '9' || m == 'N' || m == 'A' || m == '#';
}
bool is_digit_slot(char m) { return m == '9' || m == '#'; }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A finite double in fixed notation; the largest double takes 309 digits before the point.
std::string fixed_text(double value, int decimals) {
  char text[400];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Rounds half away from zero at `decimals` places. The nudge keeps values such as 2.675,
// stored a hair below their decimal text, from rounding down.
double round_scaled(double value, int decimals) {
  double scaled = value * std::pow(10.0, decimals);
  double nudge = std::fmax(std::fabs(scaled), 1.0) * 1e-12;
  return std::round(scaled + (scaled < 0 ? -nudge : nudge));
}

// Where the number sits in a mask: the digit slots, the decimal point and the slot counts.
struct NumberLayout {
  std::size_t first_slot = std::string::npos;
  std::size_t last_slot = std::string::npos;
  std::size_t point = std::string::npos;
  int int_slots = 0;
  int dec_slots = 0;
};

NumberLayout layout_of(std::string_view mask) {
  NumberLayout layout;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (!is_digit_slot(mask[i])) continue;
    if (layout.first_slot == std::string::npos) layout.first_slot = i;
    layout.last_slot = i;
  }
  if (layout.last_slot == std::string::npos) return layout;
  std::size_t point = mask.find('.');
  if (point != std::string_view::npos && point < layout.last_slot) layout.point = point;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (!is_digit_slot(mask[i])) continue;
    if (layout.point != std::string::npos && i > layout.point) {
      ++layout.dec_slots;
    } else {
      ++layout.int_slots;
    }
  }
  return layout;
}

bool is_group_comma(const NumberLayout& layout, std::size_t i) {
  std::size_t end = layout.point != std::string::npos ? layout.point : layout.last_slot;
  return i > layout.first_slot && i < end;
}

// A number too wide for its mask: every slot and separator shows "*", the point and any
// literal text stay.
std::string overflow_text(std::string_view mask, const NumberLayout& layout) {
  std::string out(mask);
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (is_digit_slot(mask[i]) || (mask[i] == ',' && is_group_comma(layout, i))) out[i] = '*';
  }
  return out;
}

std::string format_unmasked(double value, bool blank_zero) {
  const std::string blanks(kUnmaskedNumberWidth, ' ');
  if (!std::isfinite(value)) return std::string(kUnmaskedNumberWidth, '*');
  // Beyond 15 digits a double has no fraction worth showing, and scaling could overflow.
  double rounded = std::fabs(value) >= 1e15
                       ? value
                       : round_scaled(value, kUnmaskedDecimals) / std::pow(10.0, kUnmaskedDecimals);
  if (rounded == 0.0) return blank_zero ? blanks : blanks.substr(1) + "0";
  std::string text = fixed_text(rounded, kUnmaskedDecimals);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  if (text.size() < blanks.size()) text.insert(0, blanks.size() - text.size(), ' ');
  return text;
}

}  // namespace

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool Picture::numeric() const {
  bool has_slot = false;
  for (char m : mask) {
    if (is_digit_slot(m)) {
      has_slot = true;
    } else if (m != ',' && m != '.') {
      return false;
    }
  }
  return has_slot;
}

Picture parse_picture(std::string_view picture) {
  Picture result;
  if (!picture.empty() && picture.front() == '@') {
    std::size_t end = picture.find(' ');
    std::string_view functions = picture.substr(1, end == std::string_view::npos ? end : end - 1);
    for (char f : functions) {
      switch (upper_ascii(f)) {
        case '!':
          result.all_upper = true;
          break;
        case 'K':
          result.clear_on_type = true;
          break;
        case 'Z':
          result.blank_zero = true;
          break;
        default:  // functions this run-time has no use for
          break;
      }
    }
    picture = end == std::string_view::npos ? std::string_view{} : picture.substr(end + 1);
  }
  result.mask = std::string(picture);
  return result;
}

std::string format_text(std::string_view value, const Picture& picture) {
  const bool pad_to_mask = picture.numeric();
  std::string out;
  std::size_t next = 0;
  for (char m : picture.mask) {
    bool value_left = next < value.size();
    if (!value_left && !pad_to_mask) break;
    if (!is_template_char(m)) {
      out += value_left ? m : ' ';
      continue;
    }
    char c = value_left ? value[next++] : ' ';
    out += (m == '!' || picture.all_upper) ? upper_ascii(c) : c;
  }
  for (; next < value.size(); ++next) {
    out += picture.all_upper ? upper_ascii(value[next]) : value[next];
  }
  return out;
}

std::string format_number(double value, const Picture& picture) {
  const std::string& mask = picture.mask;
  NumberLayout layout = layout_of(mask);
  if (layout.last_slot == std::string::npos) return format_unmasked(value, picture.blank_zero);
  if (!std::isfinite(value)) return overflow_text(mask, layout);

  double scaled = round_scaled(value, layout.dec_slots);
  if (!std::isfinite(scaled)) return overflow_text(mask, layout);
  if (scaled == 0.0 && picture.blank_zero) return std::string(mask.size(), ' ');
  const bool negative = scaled < 0;
  std::string digits = fixed_text(std::fabs(scaled), 0);
  const auto dec = static_cast<std::size_t>(layout.dec_slots);
  if (digits.size() < dec + 1) digits.insert(0, dec + 1 - digits.size(), '0');
  std::string int_digits = digits.substr(0, digits.size() - dec);
  const std::string dec_digits = digits.substr(digits.size() - dec);
  if (layout.int_slots == 0 && int_digits == "0") int_digits.clear();
  if (int_digits.size() + (negative ? 1 : 0) > static_cast<std::size_t>(layout.int_slots)) {
    return overflow_text(mask, layout);
  }

  std::string out = mask;
  std::size_t placed = 0;
  bool sign_placed = !negative;
  std::size_t int_end = layout.point != std::string::npos ? layout.point : layout.last_slot + 1;
  for (std::size_t i = int_end; i-- > layout.first_slot;) {
    if (is_digit_slot(mask[i])) {
      if (placed < int_digits.size()) {
        out[i] = int_digits[int_digits.size() - 1 - placed++];
      } else if (!sign_placed) {
        out[i] = '-';
        sign_placed = true;
      } else {
        out[i] = ' ';
      }
    } else if (mask[i] == ',' && is_group_comma(layout, i)) {
      // A separator shows only with digits on both sides of it.
      out[i] = placed < int_digits.size() ? ',' : ' ';
    }
  }
  std::size_t next_dec = 0;
  if (layout.point != std::string::npos) {
    for (std::size_t i = layout.point + 1; i < mask.size(); ++i) {
      if (is_digit_slot(mask[i])) out[i] = dec_digits[next_dec++];
    }
  }
  return out;
}

bool is_edit_position(const Picture& picture, std::size_t pos) {
  return pos >= picture.mask.size() || is_template_char(picture.mask[pos]);
}

std::optional<char> accept_char(const Picture& picture, std::size_t pos, char typed) {
  if (static_cast<unsigned char>(typed) < 32) return std::nullopt;
  const char m = pos < picture.mask.size() ? picture.mask[pos] : 'X';
  char c = typed;
  switch (m) {
    case '!':
      c = upper_ascii(c);
      break;
    case 'X':
      break;
    case '9':
      if (!is_ascii_digit(c)) return std::nullopt;
      break;
    case '#':
      if (!is_ascii_digit(c) && c != ' ' && c != '+' && c != '-') return std::nullopt;
      break;
    case 'N':
      if (!is_ascii_digit(c) && !is_ascii_letter(c)) return std::nullopt;
      break;
    case 'A':
      if (!is_ascii_letter(c)) return std::nullopt;
      break;
    default:
      return std::nullopt;
  }
  return picture.all_upper ? upper_ascii(c) : c;
}

}  // namespace plova::rt
