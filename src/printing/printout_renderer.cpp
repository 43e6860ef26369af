#include "printing/printout_renderer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "base/cp437.h"

namespace plova::rt {
namespace {

// Character pitches and line spacings in 1/1080 inch.
constexpr int kPica = kUnitsPerInch / 10;
constexpr int kElite = kUnitsPerInch / 12;
constexpr int kFifteen = kUnitsPerInch / 15;
constexpr int kCondensedPica = 63;   // 7/120 inch, about 17 characters per inch
constexpr int kCondensedElite = 54;  // 20 characters per inch
constexpr int kSixLpi = kUnitsPerInch / 6;
constexpr int kEightLpi = kUnitsPerInch / 8;
constexpr int kSevenSeventyTwos = 7 * kUnitsPerInch / 72;
constexpr int kPer216 = kUnitsPerInch / 216;
constexpr int kPer72 = kUnitsPerInch / 72;
constexpr int kPer360 = kUnitsPerInch / 360;
constexpr int kPer60 = kUnitsPerInch / 60;
constexpr int kPer120 = kUnitsPerInch / 120;
constexpr int kTabColumns = 8;

constexpr unsigned char kEsc = 0x1B;

// The bytes an escape sequence takes after ESC, its command byte included, as the printer reads
// them; a sequence cut short by the end of the stream takes the rest.
class EscapeLength {
 public:
  explicit EscapeLength(std::string_view after_esc) : s_(after_esc) {}

  std::size_t operator()() const {
    if (s_.empty()) return 0;
    const auto command = static_cast<unsigned char>(s_[0]);
    switch (command) {
      case 0x19:
      case ' ':
      case '!':
      case '%':
      case '+':
      case '-':
      case '/':
      case '3':
      case 'A':
      case 'I':
      case 'J':
      case 'N':
      case 'Q':
      case 'R':
      case 'S':
      case 'U':
      case 'W':
      case 'a':
      case 'h':
      case 'i':
      case 'j':
      case 'k':
      case 'l':
      case 'm':
      case 'p':
      case 'q':
      case 'r':
      case 's':
      case 't':
      case 'w':
      case 'x':
        return fit(2);
      case '$':
      case '?':
      case '\\':
      case 'c':
      case 'e':
      case 'f':
        return fit(3);
      case ':':
      case 'X':
        return fit(4);
      case 'C':  // page length in lines, or NUL and the length in inches
        return fit(byte(1) == 0 ? 3 : 2);
      case 'B':
      case 'D':  // tab stops up to a NUL
        return up_to_nul(1);
      case 'b':  // a channel number, then tab stops up to a NUL
        return up_to_nul(2);
      case '(':  // ESC ( c, a two-byte count, that many bytes
        return fit(4 + word(2));
      case 'K':
      case 'L':
      case 'Y':
      case 'Z':  // graphics, one byte a column
        return fit(3 + word(1));
      case '^':  // nine-pin graphics, two bytes a column
        return fit(4 + 2 * word(2));
      case '*':
        return fit(4 + bytes_per_column(byte(1)) * word(2));
      case '&':  // user-defined characters: NUL, first and last code, 12 bytes each
        return fit(4 + 12 * std::max(0, static_cast<int>(byte(3)) - static_cast<int>(byte(2)) + 1));
      case '.':
        return raster_length();
      default:
        return 1;
    }
  }

 private:
  std::size_t fit(std::size_t n) const { return std::min(n, s_.size()); }
  unsigned byte(std::size_t i) const {
    return i < s_.size() ? static_cast<unsigned char>(s_[i]) : 0u;
  }
  std::size_t word(std::size_t i) const { return byte(i) + 256u * byte(i + 1); }
  std::size_t up_to_nul(std::size_t from) const {
    for (std::size_t i = from; i < s_.size(); ++i) {
      if (s_[i] == '\0') return i + 1;
    }
    return s_.size();
  }
  static std::size_t bytes_per_column(unsigned mode) {
    if (mode >= 64) return 6;
    if (mode >= 32) return 3;
    return 1;
  }
  // ESC . c v h m nL nH: m rows of n dots, plain (c = 0) or run-length coded (c = 1).
  std::size_t raster_length() const {
    constexpr std::size_t kHeader = 7;
    const std::size_t row_bytes = (word(5) + 7) / 8;
    const std::size_t total = byte(4) * row_bytes;
    if (byte(1) != 1) return fit(kHeader + total);
    std::size_t at = kHeader, produced = 0;
    while (produced < total && at < s_.size()) {
      const unsigned counter = byte(at);
      if (counter < 128) {
        produced += counter + 1;
        at += counter + 2;
      } else {
        produced += 257 - counter;
        at += 2;
      }
    }
    return fit(at);
  }

  std::string_view s_;
};

bool on_flag(unsigned char parameter) { return (parameter & 1) != 0; }

class Renderer {
 public:
  std::vector<PrintedPage> run(std::string_view bytes) {
    pages_.emplace_back();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto ch = static_cast<unsigned char>(bytes[i]);
      if (ch == kEsc) {
        const std::string_view rest = bytes.substr(i + 1);
        const std::size_t length = EscapeLength(rest)();
        escape(rest.substr(0, length));
        i += length;
      } else {
        control_or_character(ch);
      }
    }
    std::erase_if(pages_, [](const PrintedPage& page) { return page.runs.empty(); });
    return std::move(pages_);
  }

 private:
  void control_or_character(unsigned char ch) {
    switch (ch) {
      case '\r':
        x_ = 0;
        break;
      case '\n':
      case 0x0B:
        line_feed();
        break;
      case '\f':
        form_feed();
        break;
      case '\b':
        x_ = std::max(0, x_ - cell());
        break;
      case '\t':
        tab();
        break;
      case 0x0E:
        line_double_width_ = true;
        break;
      case 0x14:
        line_double_width_ = false;
        break;
      case 0x0F:
        condensed_ = true;
        break;
      case 0x12:
        condensed_ = false;
        break;
      default:
        if (ch >= ' ' && ch != 0x7F) strike(cp437_to_unicode(ch));
    }
  }

  void escape(std::string_view seq) {
    if (seq.empty()) return;
    const auto command = static_cast<unsigned char>(seq[0]);
    const auto parameter = seq.size() > 1 ? static_cast<unsigned char>(seq[1]) : 0;
    switch (command) {
      case '0':
        spacing_ = kEightLpi;
        break;
      case '1':
        spacing_ = kSevenSeventyTwos;
        break;
      case '2':
        spacing_ = kSixLpi;
        break;
      case '3':
        spacing_ = kPer216 * parameter;
        break;
      case 'A':
        spacing_ = kPer72 * parameter;
        break;
      case '+':
        spacing_ = kPer360 * parameter;
        break;
      case 'J':
        feed(kPer216 * parameter);
        break;
      case 'j':
        y_ = std::max(0, y_ - kPer216 * parameter);
        break;
      case 'P':
        elite_ = fifteen_ = false;
        break;
      case 'M':
        elite_ = true;
        fifteen_ = false;
        break;
      case 'g':
        fifteen_ = true;
        break;
      case 0x0F:
        condensed_ = true;
        break;
      case 0x0E:
        line_double_width_ = true;
        break;
      case 'W':
        double_width_ = on_flag(parameter);
        if (!double_width_) line_double_width_ = false;
        break;
      case 'E':
        bold_ = true;
        break;
      case 'F':
        bold_ = false;
        break;
      case 'G':
        double_strike_ = true;
        break;
      case 'H':
        double_strike_ = false;
        break;
      case '4':
        italic_ = true;
        break;
      case '5':
        italic_ = false;
        break;
      case '-':
        underline_ = on_flag(parameter);
        break;
      case '!':
        master_select(parameter);
        break;
      case '@':
        reset_modes();
        break;
      case '$':
        move_to(kPer60 * (static_cast<int>(word(seq, 1))));
        break;
      case '\\':
        move_to(x_ + kPer120 * static_cast<std::int16_t>(word(seq, 1)));
        break;
      default:
        break;
    }
  }

  static unsigned word(std::string_view seq, std::size_t at) {
    auto byte = [&](std::size_t i) {
      return i < seq.size() ? static_cast<unsigned char>(seq[i]) : 0u;
    };
    return byte(at) + 256u * byte(at + 1);
  }

  void master_select(unsigned char n) {
    elite_ = (n & 0x01) != 0;
    fifteen_ = false;
    condensed_ = (n & 0x04) != 0;
    bold_ = (n & 0x08) != 0;
    double_strike_ = (n & 0x10) != 0;
    double_width_ = (n & 0x20) != 0;
    italic_ = (n & 0x40) != 0;
    underline_ = (n & 0x80) != 0;
  }

  void reset_modes() {
    master_select(0);
    line_double_width_ = false;
    spacing_ = kSixLpi;
  }

  int cell() const {
    int width = kPica;
    if (fifteen_) {
      width = kFifteen;
    } else if (condensed_) {
      width = elite_ ? kCondensedElite : kCondensedPica;
    } else if (elite_) {
      width = kElite;
    }
    return double_width_ || line_double_width_ ? 2 * width : width;
  }

  PrintStyle style() const { return {bold_ || double_strike_, italic_, underline_}; }

  void move_to(int x) {
    if (x >= 0 && x < kLineWidth) x_ = x;
  }

  void tab() {
    const int stop = kTabColumns * cell();
    const int next = (x_ / stop + 1) * stop;
    if (next < kLineWidth) x_ = next;
  }

  void line_feed() {
    line_double_width_ = false;
    feed(spacing_);
  }

  // Moves the paper up; a line that would run past the printable part of the form goes on at
  // the top of the next form.
  void feed(int units) {
    y_ += units;
    if (y_ + kLineHeight > kPageLength) start_page();
  }

  void form_feed() {
    line_double_width_ = false;
    x_ = 0;
    start_page();
  }

  void start_page() {
    pages_.emplace_back();
    y_ = 0;
  }

  // A character that would run past the end of the line goes on at the start of the next, as
  // a printer's full line does; blanks past the end (a field printed with its trailing blanks)
  // show nothing and move no paper, and leave the head at the end of the line however many
  // there are.
  void strike(char32_t ch) {
    const int width = cell();
    const bool blank = ch == U' ' || ch == U'\u00A0';
    if (blank && !underline_) {
      x_ = std::min(x_ + width, kLineWidth);
      return;
    }
    if (x_ + width > kLineWidth) {
      x_ = 0;
      feed(spacing_);
    }
    put(blank ? U' ' : ch, width);
    x_ += width;
  }

  // Adds the character to the last run when it continues it, with blanks for cells passed over.
  void put(char32_t ch, int width) {
    std::vector<PrintedRun>& runs = pages_.back().runs;
    if (!runs.empty()) {
      PrintedRun& last = runs.back();
      const int end = last.x + static_cast<int>(last.text.size()) * last.cell;
      if (last.y == y_ && last.cell == width && last.style == style() && x_ >= end &&
          (x_ - end) % width == 0) {
        last.text.append(static_cast<std::size_t>((x_ - end) / width), U' ');
        last.text.push_back(ch);
        return;
      }
    }
    runs.push_back({x_, y_, width, style(), std::u32string(1, ch)});
  }

  std::vector<PrintedPage> pages_;
  int x_ = 0;
  int y_ = 0;
  int spacing_ = kSixLpi;
  bool elite_ = false;
  bool fifteen_ = false;
  bool condensed_ = false;
  bool double_width_ = false;
  bool line_double_width_ = false;
  bool bold_ = false;
  bool double_strike_ = false;
  bool italic_ = false;
  bool underline_ = false;
};

}  // namespace

int form_width(const PrintedPage& page) {
  int width = kFormWidth;
  for (const PrintedRun& run : page.runs) {
    width = std::max(width, run.x + static_cast<int>(run.text.size()) * run.cell);
  }
  return width;
}

std::vector<PrintedPage> render_printout(std::string_view bytes) { return Renderer().run(bytes); }

}  // namespace plova::rt
