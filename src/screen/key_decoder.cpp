#include "screen/key_decoder.h"

#include <algorithm>

#include "base/cp437.h"
#include "screen/keys.h"

namespace plova::rt {
namespace {

constexpr std::uint8_t kEscByte = 0x1B;
// A sequence longer than this is garbage, not a key; it is dropped rather than waited on.
constexpr std::size_t kLongestSequence = 32;

bool is_parameter_byte(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool is_intermediate_byte(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool is_final_byte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// A sequence that runs past the longest one any key sends is dropped as soon as that many bytes
// are there, and so are the parameter bytes that follow it: the same whether the rest had arrived
// yet or not, so that the keys never depend on how the terminal's bytes were split into reads.
constexpr std::size_t kOverlongDropped = kLongestSequence + 1;

// The numbers of a parameter string such as "1;5"; empty fields count as 1.
std::vector<int> parse_parameters(const std::string& text) {
  std::vector<int> numbers;
  int value = 0;
  bool any = false;
  for (char c : text) {
    if (c == ';') {
      numbers.push_back(any ? value : 1);
      value = 0;
      any = false;
    } else if (c >= '0' && c <= '9') {
      value = std::min(value * 10 + (c - '0'), 9999);
      any = true;
    }
  }
  numbers.push_back(any ? value : 1);
  return numbers;
}

// xterm encodes Shift, Alt and Ctrl as 1 + a bit mask (1, 2, 4) in the second parameter.
int modifier_bits(const std::vector<int>& params) {
  return params.size() >= 2 && params[1] >= 1 ? params[1] - 1 : 0;
}

bool has_ctrl(const std::vector<int>& params) { return (modifier_bits(params) & 4) != 0; }

// The PC reports one modifier with a function key; Alt wins over Ctrl, Ctrl over Shift.
key::Modifier modifier_of(int bits) {
  if (bits & 2) return key::Modifier::kAlt;
  if (bits & 4) return key::Modifier::kCtrl;
  if (bits & 1) return key::Modifier::kShift;
  return key::Modifier::kNone;
}

// F1 to F4 by the final letter of "ESC O P" ... "ESC O S" and of xterm's "ESC [ 1 ; m P".
int letter_function_key(std::uint8_t final_byte, key::Modifier modifier) {
  if (final_byte < 'P' || final_byte > 'S') return key::kNone;
  return key::function_key(final_byte - 'P' + 1, modifier);
}

// The function keys of the "ESC [ n ~" family: F1 to F5 as 11 to 15 (rxvt, and xterm in its
// VT220 mode), F6 to F12 as 17 to 21, 23 and 24. The Linux console and rxvt send Shift with F3
// to F10 as 25 to 34; their Shift with F1 and F2 comes as F11 and F12 and cannot be told apart.
int tilde_function_key(int number, key::Modifier modifier) {
  int n = 0;
  bool shifted = false;
  if (number >= 11 && number <= 15) {
    n = number - 10;
  } else if (number >= 17 && number <= 21) {
    n = number - 11;
  } else if (number == 23 || number == 24) {
    n = number - 12;
  } else if (number == 25 || number == 26) {
    n = number - 22;
    shifted = true;
  } else if (number == 28 || number == 29) {
    n = number - 23;
    shifted = true;
  } else if (number >= 31 && number <= 34) {
    n = number - 24;
    shifted = true;
  } else {
    return key::kNone;
  }
  if (shifted && modifier == key::Modifier::kNone) modifier = key::Modifier::kShift;
  return key::function_key(n, modifier);
}

// Terminals send Alt with a key as Esc followed by the character the key types.
int alt_key(std::uint8_t byte) {
  if (byte < 0x20 || byte > 0x7E) return key::kNone;
  return key::alt(static_cast<char>(byte));
}

// The editing keys of the "ESC [ n ~" family (also "^" and "@" endings of rxvt).
std::optional<int> tilde_key(int number) {
  switch (number) {
    case 1:
    case 7:
      return key::kHome;
    case 2:
      return key::kIns;
    case 3:
      return key::kDel;
    case 4:
    case 8:
      return key::kEnd;
    case 5:
      return key::kPgUp;
    case 6:
      return key::kPgDn;
    default:
      return std::nullopt;
  }
}

// Cursor keys by their final letter, shared by the "ESC [" and "ESC O" forms.
std::optional<int> cursor_key(std::uint8_t final_byte, bool ctrl) {
  switch (final_byte) {
    case 'A':
      return key::kUp;
    case 'B':
      return key::kDown;
    case 'C':
      return ctrl ? key::kCtrlRight : key::kRight;
    case 'D':
      return ctrl ? key::kCtrlLeft : key::kLeft;
    case 'H':
      return key::kHome;
    case 'F':
      return key::kEnd;
    default:
      return std::nullopt;
  }
}

// The numeric keypad in application mode ("ESC O p" is 0 ... "ESC O y" is 9).
std::optional<int> keypad_key(std::uint8_t final_byte) {
  if (final_byte >= 'p' && final_byte <= 'y') return '0' + (final_byte - 'p');
  switch (final_byte) {
    case 'M':
      return key::kEnter;
    case 'j':
      return '*';
    case 'k':
      return '+';
    case 'l':
      return ',';
    case 'm':
      return '-';
    case 'n':
      return '.';
    case 'o':
      return '/';
    default:
      return std::nullopt;
  }
}

}  // namespace

void KeyDecoder::add_sequence(std::string_view sequence, int key) {
  // Single bytes are control keys, which the decoder already knows by themselves.
  if (sequence.size() < 2 || sequence.size() > kLongestSequence) return;
  learned_.push_back({std::string(sequence), key});
}

void KeyDecoder::feed(std::string_view bytes) {
  for (char c : bytes) input_.push_back(static_cast<std::uint8_t>(c));
  decode(false);
}

std::optional<int> KeyDecoder::take() {
  if (keys_.empty()) return std::nullopt;
  int k = keys_.front();
  keys_.pop_front();
  return k;
}

void KeyDecoder::expire() {
  decode(true);
  dropping_overlong_ = false;
}

void KeyDecoder::clear() {
  input_.clear();
  keys_.clear();
  dropping_overlong_ = false;
}

void KeyDecoder::decode(bool final) {
  while (!input_.empty()) {
    if (dropping_overlong_ &&
        (is_parameter_byte(input_.front()) || is_intermediate_byte(input_.front()))) {
      input_.pop_front();
      continue;
    }
    dropping_overlong_ = false;
    Step step = decode_one(final);
    if (step.outcome == Outcome::kIncomplete) return;
    if (step.outcome == Outcome::kKey) keys_.push_back(step.key);
    if (step.outcome == Outcome::kOverlong) dropping_overlong_ = true;
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(step.length));
  }
}

KeyDecoder::Step KeyDecoder::decode_one(bool final) const {
  if (auto learned = decode_learned(final)) return *learned;
  std::uint8_t b = input_.front();
  if (b == kEscByte) return decode_escape(final);
  if (b < 0x20 || b == 0x7F) return decode_control(b);
  return decode_text(final);
}

std::optional<KeyDecoder::Step> KeyDecoder::decode_learned(bool final) const {
  const Learned* best = nullptr;
  bool longer_possible = false;
  for (const Learned& l : learned_) {
    std::size_t n = std::min(l.bytes.size(), input_.size());
    if (!std::equal(l.bytes.begin(), l.bytes.begin() + static_cast<std::ptrdiff_t>(n),
                    input_.begin())) {
      continue;
    }
    if (n == l.bytes.size()) {
      if (!best || l.bytes.size() > best->bytes.size()) best = &l;
    } else {
      longer_possible = true;
    }
  }
  if (longer_possible && !final) return Step{Outcome::kIncomplete};
  if (best) return Step{Outcome::kKey, best->bytes.size(), best->key};
  return std::nullopt;
}

KeyDecoder::Step KeyDecoder::decode_escape(bool final) const {
  if (input_.size() < 2) {
    return final ? Step{Outcome::kKey, 1, key::kEsc} : Step{Outcome::kIncomplete};
  }
  if (input_[1] == '[') return decode_csi(final);
  if (input_[1] == 'O') return decode_ss3(final);
  // Esc at once followed by a printable character is Alt with that character's key.
  if (const int alt = alt_key(input_[1]); alt != key::kNone) return Step{Outcome::kKey, 2, alt};
  // Esc followed by anything else (another Esc, a control key): the Esc stands alone and the
  // next byte is decoded by itself.
  return Step{Outcome::kKey, 1, key::kEsc};
}

KeyDecoder::Step KeyDecoder::decode_csi(bool final) const {
  const std::size_t size = input_.size();
  auto cut_off = [&]() {
    // The delay passed inside a sequence: "ESC [" alone was Alt-[; anything longer is a
    // sequence that lost its end and is dropped.
    if (!final) return Step{Outcome::kIncomplete};
    if (size == 2) return Step{Outcome::kKey, 2, key::alt('[')};
    return Step{Outcome::kSwallow, size};
  };
  if (size == 2) return cut_off();
  // Linux console F1 to F5: ESC [ [ A ... ESC [ [ E.
  if (input_[2] == '[') {
    if (size < 4) return cut_off();
    const int f =
        input_[3] >= 'A' && input_[3] <= 'E' ? key::function_key(input_[3] - 'A' + 1) : key::kNone;
    return f != key::kNone ? Step{Outcome::kKey, 4, f} : Step{Outcome::kSwallow, 4};
  }
  // X10 mouse report: ESC [ M and three bytes of button and position.
  if (input_[2] == 'M') return size < 6 ? cut_off() : Step{Outcome::kSwallow, 6};

  std::size_t i = 2;
  std::string parameters;
  while (i < size && is_parameter_byte(input_[i])) parameters += static_cast<char>(input_[i++]);
  while (i < size && is_intermediate_byte(input_[i])) ++i;
  if (i > kLongestSequence) return Step{Outcome::kOverlong, kOverlongDropped};
  if (i == size) return cut_off();
  const std::uint8_t fin = input_[i];
  // A byte that cannot end a sequence: drop what came before it and decode it afresh.
  if (!is_final_byte(fin)) return Step{Outcome::kSwallow, i};
  const std::size_t length = i + 1;
  // Private forms ("<" mouse reports, "?" and ">" replies) are never keys.
  if (!parameters.empty() && (parameters[0] < '0' || parameters[0] > ';')) {
    return Step{Outcome::kSwallow, length};
  }
  const std::vector<int> params = parse_parameters(parameters);
  std::optional<int> k;
  if (fin == '~' || fin == '^' || fin == '@') {
    k = tilde_key(params[0]);
    // rxvt marks Ctrl with "^" (and Ctrl with Shift with "@") instead of a parameter.
    const key::Modifier modifier =
        fin == '~' ? modifier_of(modifier_bits(params)) : key::Modifier::kCtrl;
    if (!k) k = tilde_function_key(params[0], modifier);
  } else if (fin >= 'a' && fin <= 'd') {
    k = cursor_key(static_cast<std::uint8_t>(fin - 'a' + 'A'), false);  // rxvt Shift+cursor
  } else if (fin >= 'P' && fin <= 'S') {
    k = letter_function_key(fin, modifier_of(modifier_bits(params)));
  } else {
    k = cursor_key(fin, has_ctrl(params));
  }
  return k && *k != key::kNone ? Step{Outcome::kKey, length, *k} : Step{Outcome::kSwallow, length};
}

KeyDecoder::Step KeyDecoder::decode_ss3(bool final) const {
  const std::size_t size = input_.size();
  // "ESC O" alone when the delay has passed: Alt with Shift and O.
  if (size == 2) {
    return final ? Step{Outcome::kKey, 2, key::alt('O')} : Step{Outcome::kIncomplete};
  }
  std::size_t i = 2;
  std::string parameters;
  while (i < size && is_parameter_byte(input_[i])) parameters += static_cast<char>(input_[i++]);
  if (i > kLongestSequence) return Step{Outcome::kOverlong, kOverlongDropped};
  if (i == size) return final ? Step{Outcome::kSwallow, size} : Step{Outcome::kIncomplete};
  const std::uint8_t fin = input_[i];
  if (!is_final_byte(fin)) return Step{Outcome::kSwallow, i};
  const std::size_t length = i + 1;
  // Old xterm and screen put the modifier straight after "O" ("ESC O 5 C").
  const std::vector<int> params = parse_parameters(parameters);
  const int bits = params.size() == 1 && !parameters.empty() ? std::max(params[0] - 1, 0)
                                                             : modifier_bits(params);
  if (fin >= 'P' && fin <= 'S') {
    return Step{Outcome::kKey, length, letter_function_key(fin, modifier_of(bits))};
  }
  std::optional<int> k = cursor_key(fin, (bits & 4) != 0);
  if (!k) {
    switch (fin) {
      case 'a':  // rxvt Ctrl+cursor keys
        k = key::kUp;
        break;
      case 'b':
        k = key::kDown;
        break;
      case 'c':
        k = key::kCtrlRight;
        break;
      case 'd':
        k = key::kCtrlLeft;
        break;
      default:
        k = keypad_key(fin);
    }
  }
  return k ? Step{Outcome::kKey, length, *k} : Step{Outcome::kSwallow, length};
}

KeyDecoder::Step KeyDecoder::decode_control(std::uint8_t byte) const {
  switch (byte) {
    case 0x7F:
    case 0x08:
      return Step{Outcome::kKey, 1, key::kBackspace};
    case '\r':
    case '\n':
      return Step{Outcome::kKey, 1, key::kEnter};
    case 0x00:  // Ctrl+Space: no PC key
      return Step{Outcome::kSwallow, 1};
    default:
      // The other control bytes are the PC's Ctrl+letter codes (Ctrl-Y 25, Ctrl-S 19 ...).
      return Step{Outcome::kKey, 1, byte};
  }
}

KeyDecoder::Step KeyDecoder::decode_text(bool final) const {
  const std::uint8_t b = input_.front();
  if (b < 0x80) return Step{Outcome::kKey, 1, b};
  if (utf8_) return decode_utf8(final);
  auto byte = unicode_to_cp437(b);
  return byte ? Step{Outcome::kKey, 1, *byte} : Step{Outcome::kSwallow, 1};
}

KeyDecoder::Step KeyDecoder::decode_utf8(bool final) const {
  const std::uint8_t lead = input_.front();
  std::size_t length = 0;
  char32_t ch = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    ch = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    ch = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    ch = lead & 0x07;
  } else {
    return Step{Outcome::kSwallow, 1};  // a stray continuation byte or an invalid lead
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= input_.size()) {
      return final ? Step{Outcome::kSwallow, input_.size()} : Step{Outcome::kIncomplete};
    }
    const std::uint8_t b = input_[i];
    if ((b & 0xC0) != 0x80) return Step{Outcome::kSwallow, i};
    ch = (ch << 6) | (b & 0x3F);
  }
  // Glyphs of the control bytes would arrive as cursor keys; only printable bytes are text.
  auto byte = unicode_to_cp437(ch);
  if (byte && *byte >= 0x20) return Step{Outcome::kKey, length, *byte};
  return Step{Outcome::kSwallow, length};
}

}  // namespace plova::rt
