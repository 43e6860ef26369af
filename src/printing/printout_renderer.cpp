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
// them, and whether all of them are there yet; a sequence cut short by the end of the stream
// takes the rest.
struct Extent {
  std::size_t length = 0;
  bool complete = false;
};

class EscapeLength {
 public:
  explicit EscapeLength(std::string_view after_esc) : s_(after_esc) {}

  Extent operator()() const {
    if (s_.empty()) return {0, false};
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
        return sized(2, byte(1) == 0 ? 3 : 2);
      case 'B':
      case 'D':  // tab stops up to a NUL
        return up_to_nul(1);
      case 'b':  // a channel number, then tab stops up to a NUL
        return up_to_nul(2);
      case '(':  // ESC ( c, a two-byte count, that many bytes
        return sized(4, 4 + word(2));
      case 'K':
      case 'L':
      case 'Y':
      case 'Z':  // graphics, one byte a column
        return sized(3, 3 + word(1));
      case '^':  // nine-pin graphics, two bytes a column
        return sized(4, 4 + 2 * word(2));
      case '*':
        return sized(4, 4 + bytes_per_column(byte(1)) * word(2));
      case '&':  // user-defined characters: NUL, first and last code, 12 bytes each
        return sized(4,
                     4 + 12 * static_cast<std::size_t>(std::max(
                                  0, static_cast<int>(byte(3)) - static_cast<int>(byte(2)) + 1)));
      case '.':
        return raster_length();
      default:
        return {1, true};
    }
  }

 private:
  Extent fit(std::size_t n) const { return sized(n, n); }
  // A sequence of n bytes whose first `header` bytes tell its length.
  Extent sized(std::size_t header, std::size_t n) const {
    return {std::min(n, s_.size()), s_.size() >= std::max(header, n)};
  }
  unsigned byte(std::size_t i) const {
    return i < s_.size() ? static_cast<unsigned char>(s_[i]) : 0u;
  }
  std::size_t word(std::size_t i) const { return byte(i) + 256u * byte(i + 1); }
  Extent up_to_nul(std::size_t from) const {
    for (std::size_t i = from; i < s_.size(); ++i) {
      if (s_[i] == '\0') return {i + 1, true};
    }
    return {s_.size(), false};
  }
  static std::size_t bytes_per_column(unsigned mode) {
    if (mode >= 64) return 6;
    if (mode >= 32) return 3;
    return 1;
  }
  // ESC . c v h m nL nH: m rows of n dots, plain (c = 0) or run-length coded (c = 1).
  Extent raster_length() const {
    constexpr std::size_t kHeader = 7;
    if (s_.size() < kHeader) return {s_.size(), false};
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
    return {std::min(at, s_.size()), produced >= total && at <= s_.size()};
  }

  std::string_view s_;
};

bool on_flag(unsigned char parameter) { return (parameter & 1) != 0; }

}  // namespace

class Renderer::State {
 public:
  State(PageDone done, PaperRun paper) : done_(std::move(done)), paper_(paper) {}

  void feed(std::string_view bytes) {
    if (pending_.empty()) return lay_out(bytes);
    // An escape sequence that the last piece cut short goes on in this one.
    const std::string joined = std::move(pending_) + std::string(bytes);
    pending_.clear();
    lay_out(joined);
  }

  void cut(int lines_down, bool trial) {
    const long long next_top =
        static_cast<long long>(y_) + static_cast<long long>(lines_down) * spacing_;
    page_.length = static_cast<int>(std::clamp<long long>(next_top, 0, kLongestCutPage));
    end_page();
    page_.trial = trial;
    y_ = static_cast<int>(
        std::clamp<long long>(-static_cast<long long>(lines_down) * spacing_, -kLongestCutPage, 0));
  }

  void finish() {
    if (!pending_.empty()) {
      const std::string seq = std::move(pending_);
      pending_.clear();
      escape(std::string_view(seq).substr(1));
    }
    end_page();
  }

 private:
  void lay_out(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto ch = static_cast<unsigned char>(bytes[i]);
      if (ch != kEsc) {
        control_or_character(ch);
        continue;
      }
      const std::string_view rest = bytes.substr(i + 1);
      const Extent seq = EscapeLength(rest)();
      if (!seq.complete && rest.size() < kLongestPending) {
        pending_.assign(bytes.substr(i));
        return;
      }
      escape(rest.substr(0, seq.length));
      i += seq.length;
    }
  }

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

  // Moves the paper up; a line that would run past the end of the page goes on at the top of
  // the next form, or on the next label where the head keeps its place on the strip.
  void feed(int units) {
    y_ += units;
    const int length = paper_.kind == PaperRun::Kind::kCut ? kLongestCutPage : paper_.length;
    if (y_ + kLineHeight <= length) return;
    if (paper_.kind == PaperRun::Kind::kLabelPitch) {
      const int over = y_;
      page_.length = length;
      end_page();
      y_ = over - length;
      while (y_ + kLineHeight > length) y_ -= length;
    } else {
      end_page();
      y_ = 0;
    }
  }

  void form_feed() {
    line_double_width_ = false;
    x_ = 0;
    end_page();
    y_ = 0;
  }

  // Hands the page over when anything was printed on it, and starts the next.
  void end_page() {
    if (!page_.runs.empty()) done_(std::move(page_));
    page_ = PrintedPage{};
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
    std::vector<PrintedRun>& runs = page_.runs;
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
    // A form struck over and over (a stream of CRs between characters) holds no more than this
    // before it goes out as a page of its own: no form of a report comes near it.
    if (runs.size() >= kMostRunsPerPage) end_page();
    page_.runs.push_back({x_, std::max(y_, 0), width, style(), std::u32string(1, ch)});
  }

  // An escape sequence longer than this (graphics, a list of tab stops without its end) is
  // taken as it stands rather than waited for.
  static constexpr std::size_t kLongestPending = std::size_t{1} << 20;
  static constexpr std::size_t kMostRunsPerPage = 10'000;

  PageDone done_;
  PaperRun paper_;
  PrintedPage page_;
  std::string pending_;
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

Renderer::Renderer(PageDone done, PaperRun paper)
    : state_(std::make_unique<State>(std::move(done), paper)) {}
Renderer::~Renderer() = default;
void Renderer::feed(std::string_view bytes) { state_->feed(bytes); }
void Renderer::cut(int lines_down, bool trial) { state_->cut(lines_down, trial); }
void Renderer::finish() { state_->finish(); }

int form_width(const PrintedPage& page) {
  int width = kFormWidth;
  for (const PrintedRun& run : page.runs) {
    width = std::max(width, run.x + static_cast<int>(run.text.size()) * run.cell);
  }
  return width;
}

std::vector<PrintedPage> render_printout(std::string_view bytes, PaperRun paper) {
  std::vector<PrintedPage> pages;
  Renderer renderer([&pages](PrintedPage&& page) { pages.push_back(std::move(page)); }, paper);
  renderer.feed(bytes);
  renderer.finish();
  return pages;
}

}  // namespace plova::rt
