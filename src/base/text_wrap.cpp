#include "base/text_wrap.h"

namespace plova::rt {
namespace {

std::string_view without_trailing_blanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::vector<std::string> wrap_text(std::string_view text, std::size_t width,
                                   std::string_view break_after) {
  std::vector<std::string> lines;
  if (width == 0) return lines;
  text = without_trailing_blanks(text);
  while (!text.empty()) {
    if (text.size() <= width) {
      lines.emplace_back(text);
      break;
    }
    // A line of `cut` characters; the next one starts at `next`.
    std::size_t cut = width;
    std::size_t next = width;
    for (std::size_t i = width; i > 0; --i) {
      if (text[i] == ' ') {
        cut = i;
        next = i + 1;
        break;
      }
      if (break_after.find(text[i - 1]) != std::string_view::npos) {
        cut = i;
        next = i;
        break;
      }
    }
    const std::string_view line = without_trailing_blanks(text.substr(0, cut));
    if (!line.empty()) lines.emplace_back(line);
    text.remove_prefix(next);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  return lines;
}

std::string with_ellipsis(std::string_view line, std::size_t width) {
  constexpr std::string_view kDots = "...";
  if (width <= kDots.size()) return std::string(kDots.substr(0, width));
  line = without_trailing_blanks(line);
  if (line.size() + kDots.size() > width) {
    const std::size_t room = width - kDots.size();
    const bool word_cut = line[room] != ' ';
    line = line.substr(0, room);
    const std::size_t blank = line.rfind(' ');
    if (word_cut && blank != std::string_view::npos) line = line.substr(0, blank);
    line = without_trailing_blanks(line);
  }
  return std::string(line) + std::string(kDots);
}

}  // namespace plova::rt
