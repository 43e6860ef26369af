#include "exchange/vcard.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "base/file_ops.h"
#include "base/host_files.h"

namespace plova::rt {
namespace {

constexpr char kEndByte = 26;
constexpr std::size_t kIconvFailed = static_cast<std::size_t>(-1);

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper_text(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), upper);
  return out;
}

bool same_word(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return upper(x) == upper(y); });
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The bytes converted from one character set to UTF-8 by iconv; nothing when the set is
// unknown or the bytes are not valid in it.
std::optional<std::string> to_utf8(std::string_view bytes, const char* from) {
  const iconv_t cd = iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(bytes.size() * 2 + 16, '\0');
  char* next = const_cast<char*>(bytes.data());  // iconv does not write through its input
  std::size_t left = bytes.size();
  std::size_t used = 0;
  bool valid = true;
  while (left > 0) {
    char* at = out.data() + used;
    std::size_t room = out.size() - used;
    const std::size_t done = iconv(cd, &next, &left, &at, &room);
    used = static_cast<std::size_t>(at - out.data());
    if (done != kIconvFailed) break;
    if (errno != E2BIG) {
      valid = false;
      break;
    }
    out.resize(out.size() * 2);
  }
  iconv_close(cd);
  if (!valid) return std::nullopt;
  out.resize(used);
  return out;
}

bool is_utf8(std::string_view bytes) {
  if (std::all_of(bytes.begin(), bytes.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return true;
  }
  return to_utf8(bytes, "UTF-8").has_value();
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (upper(c) >= 'A' && upper(c) <= 'F') return upper(c) - 'A' + 10;
  return -1;
}

std::string decode_quoted_printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '=' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
        hex_digit(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string error_at(std::size_t line, std::string_view what) {
  return "line " + std::to_string(line) + ": " + std::string(what);
}

// A byte that vCard text never holds: control codes other than tab and the line ends.
bool is_binary_byte(unsigned char c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F;
}

// The file's text as UTF-8 without a byte order mark or closing end bytes, or why it is no
// vCard text.
Result<std::string> text_of(std::string_view bytes) {
  std::string text;
  if (bytes.size() >= 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")) {
    const bool low_first = bytes[0] == '\xFF';
    auto converted = to_utf8(bytes.substr(2), low_first ? "UTF-16LE" : "UTF-16BE");
    if (!converted) return Status::error("the file is no valid UTF-16 text", ErrorKind::kInvalid);
    text = std::move(*converted);
  } else {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    text = std::string(bytes);
  }
  while (!text.empty() && text.back() == kEndByte) text.pop_back();
  std::size_t line = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++line;
    if (is_binary_byte(c)) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", c);
      return Status::error(
          error_at(line, std::string("binary data (a byte ") + code + "), not vCard text"),
          ErrorKind::kInvalid);
    }
  }
  return text;
}

struct PhysicalLine {
  std::string_view text;
  std::size_t number;
};

std::vector<PhysicalLine> split_lines(std::string_view text) {
  std::vector<PhysicalLine> lines;
  std::size_t start = 0;
  std::size_t number = 1;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
    if (i == text.size() && start == i) break;
    lines.push_back({text.substr(start, i - start), number++});
    if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  return lines;
}

// Where the name and parameters of a content line end: its first colon outside double quotes.
std::size_t value_colon(std::string_view line) {
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ':' && !quoted) return i;
  }
  return std::string_view::npos;
}

bool names_quoted_printable(std::string_view head) {
  return upper_text(head).find("QUOTED-PRINTABLE") != std::string::npos;
}

// Joins the physical lines of one content line: folded pieces (a line that begins with a blank
// or tab; 3.0 and 4.0 drop that one character, 2.1 keeps it) and quoted-printable soft breaks
// (a line ending in "=").
std::string logical_line(const std::vector<PhysicalLine>& lines, std::size_t& i,
                         std::string_view version) {
  std::string line(lines[i].text);
  ++i;
  std::optional<bool> quoted_printable;
  for (;;) {
    if (!quoted_printable) {
      const std::size_t colon = value_colon(line);
      if (colon != std::string_view::npos) {
        quoted_printable = names_quoted_printable(std::string_view(line).substr(0, colon));
      }
    }
    if (i >= lines.size()) break;
    const std::string_view next = lines[i].text;
    if (quoted_printable.value_or(false) && !line.empty() && line.back() == '=') {
      line.pop_back();
      line += next;
    } else if (!next.empty() && (next.front() == ' ' || next.front() == '\t')) {
      line += version == "2.1" ? next : next.substr(1);
    } else {
      break;
    }
    ++i;
  }
  return line;
}

bool is_name_char(char c) {
  return (upper(c) >= 'A' && upper(c) <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// RFC 6868 escapes in 4.0 parameter values: ^n a line feed, ^^ a caret, ^' a double quote.
std::string caret_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '^' && i + 1 < text.size()) {
      const char next = text[i + 1];
      if (next == 'n' || next == 'N' || next == '^' || next == '\'') {
        out += next == '^' ? '^' : next == '\'' ? '"' : '\n';
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// The values of "a,b" or "\"a,b\",c": commas inside quotes belong to the value.
std::vector<std::string> parameter_values(std::string_view text, bool four) {
  std::vector<std::string> values;
  std::string current;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      values.push_back(four ? caret_decoded(current) : current);
      current.clear();
    } else {
      current += c;
    }
  }
  values.push_back(four ? caret_decoded(current) : current);
  return values;
}

void add_parameter(std::vector<VcardParameter>& parameters, std::string name,
                   std::vector<std::string> values) {
  // TYPE="home,voice" names two types.
  if (name == "TYPE") {
    std::vector<std::string> types;
    for (const std::string& value : values) {
      for (std::size_t start = 0;;) {
        const std::size_t comma = value.find(',', start);
        types.push_back(value.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    }
    values = std::move(types);
  }
  for (VcardParameter& p : parameters) {
    if (p.name == name) {
      p.values.insert(p.values.end(), values.begin(), values.end());
      return;
    }
  }
  parameters.push_back({std::move(name), std::move(values)});
}

// A bare 2.1 parameter names the parameter its value belongs to.
std::string bare_parameter_name(std::string_view value) {
  const std::string word = upper_text(value);
  if (word == "QUOTED-PRINTABLE" || word == "BASE64" || word == "8BIT" || word == "7BIT" ||
      word == "B") {
    return "ENCODING";
  }
  if (word == "INLINE" || word == "URL" || word == "CONTENT-ID" || word == "CID") return "VALUE";
  return "TYPE";
}

std::vector<VcardParameter> parse_parameters(std::string_view text, bool four) {
  std::vector<VcardParameter> parameters;
  std::size_t start = 0;
  bool quoted = false;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size()) {
      if (text[i] == '"') quoted = !quoted;
      if (text[i] != ';' || quoted) continue;
    }
    const std::string_view piece = trimmed(text.substr(start, i - start));
    start = i + 1;
    if (piece.empty()) continue;
    const std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos) {
      add_parameter(parameters, bare_parameter_name(piece), {std::string(piece)});
    } else {
      add_parameter(parameters, upper_text(trimmed(piece.substr(0, equals))),
                    parameter_values(piece.substr(equals + 1), four));
    }
  }
  return parameters;
}

// The value in UTF-8: quoted-printable decoded and converted from its character set.
std::string decoded_value(std::string_view raw, const VcardProperty& property) {
  std::string value(raw);
  for (const std::string& encoding : property.parameter("ENCODING")) {
    if (same_word(encoding, "QUOTED-PRINTABLE")) value = decode_quoted_printable(value);
  }
  const std::vector<std::string> charset = property.parameter("CHARSET");
  if (!charset.empty() && !same_word(charset.front(), "UTF-8")) {
    if (auto converted = to_utf8(value, upper_text(charset.front()).c_str())) return *converted;
  }
  if (!is_utf8(value)) {
    if (auto converted = to_utf8(value, "CP1252")) return *converted;
  }
  return value;
}

bool is_inline_binary(const VcardProperty& property) {
  for (const std::string& encoding : property.parameter("ENCODING")) {
    if (same_word(encoding, "B") || same_word(encoding, "BASE64")) return true;
  }
  const std::string head = upper_text(std::string_view(property.value).substr(0, 64));
  return head.starts_with("DATA:") && head.find(";BASE64,") != std::string::npos;
}

// A content line: [group "."] name *(";" parameter) ":" value.
Result<VcardProperty> parse_content_line(std::string_view line, std::size_t number,
                                         std::string_view version) {
  const std::size_t colon = value_colon(line);
  if (colon == std::string_view::npos) {
    return Status::error(error_at(number, "no vCard content line (it has no colon)"),
                         ErrorKind::kInvalid);
  }
  const std::string_view head = line.substr(0, colon);
  const std::size_t semicolon = std::min(head.find(';'), head.size());
  std::string_view name = trimmed(head.substr(0, semicolon));
  std::string_view group;
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) {
    group = name.substr(0, dot);
    name.remove_prefix(dot + 1);
  }
  if (name.empty() || !std::all_of(name.begin(), name.end(), is_name_char)) {
    return Status::error(error_at(number,
                                  "no vCard content line (no property name before "
                                  "its colon)"),
                         ErrorKind::kInvalid);
  }
  VcardProperty property;
  property.name = upper_text(name);
  property.group = std::string(group);
  property.line = number;
  if (semicolon < head.size()) {
    property.parameters = parse_parameters(head.substr(semicolon + 1), version == "4.0");
  }
  property.value = decoded_value(line.substr(colon + 1), property);
  property.inline_binary = is_inline_binary(property);
  return property;
}

bool is_card_mark(const VcardProperty& property, std::string_view mark) {
  return property.name == mark && same_word(trimmed(property.value), "VCARD");
}

// Splits at the separator where no backslash escapes it.
std::vector<std::string_view> split_unescaped(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == separator) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

bool VcardProperty::has_type(std::string_view type) const {
  for (const std::string& value : parameter("TYPE")) {
    if (same_word(trimmed(value), type)) return true;
  }
  return false;
}

std::vector<std::string> VcardProperty::parameter(std::string_view name) const {
  for (const VcardParameter& p : parameters) {
    if (same_word(p.name, name)) return p.values;
  }
  return {};
}

Result<std::string> read_vcard_file(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return system_error("open", path, ErrorKind::kMissing);
  if (!S_ISREG(st.st_mode)) {
    return Status::error(path + " is not a file", ErrorKind::kInvalid);
  }
  const std::string too_large = path + " is larger than the " +
                                std::to_string(kVcardFileLimit / (1024 * 1024)) +
                                " MB a vCard file may be";
  if (static_cast<std::size_t>(st.st_size) > kVcardFileLimit) {
    return Status::error(too_large, ErrorKind::kInvalid);
  }
  const int fd = open_regular_for_reading(path);
  if (fd < 0) return system_error("open", path, ErrorKind::kUnreadable);
  std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(std::min(bytes.size() * 2, kVcardFileLimit + 1));
    const ssize_t n =
        retry_interrupted([&] { return ::read(fd, bytes.data() + filled, bytes.size() - filled); });
    if (n < 0) {
      Status failed = system_error("read", path, ErrorKind::kUnreadable);
      ::close(fd);
      return failed;
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
    if (filled > kVcardFileLimit) {
      ::close(fd);
      return Status::error(too_large, ErrorKind::kInvalid);
    }
  }
  ::close(fd);
  bytes.resize(filled);
  return bytes;
}

Result<std::vector<Vcard>> parse_vcards(std::string_view bytes) {
  Result<std::string> text = text_of(bytes);
  if (!text) return text.status();
  const std::vector<PhysicalLine> lines = split_lines(*text);
  std::vector<Vcard> cards;
  std::optional<Vcard> card;
  int nested = 0;  // depth of cards inside the card (a 2.1 AGENT), whose lines are passed over
  for (std::size_t i = 0; i < lines.size();) {
    const std::size_t number = lines[i].number;
    if (trimmed(lines[i].text).empty()) {
      ++i;
      continue;
    }
    const std::string line = logical_line(lines, i, card ? card->version : std::string_view());
    Result<VcardProperty> parsed = parse_content_line(line, number, card ? card->version : "");
    if (!card) {
      if (parsed && is_card_mark(*parsed, "BEGIN")) {
        card.emplace();
        card->line = number;
        continue;
      }
      return Status::error(
          error_at(number, cards.empty() ? "not a vCard file: it does not begin with "
                                           "BEGIN:VCARD"
                                         : "text after the last card's END:VCARD"),
          ErrorKind::kInvalid);
    }
    // A card whose last line is cut off mid-way is a card cut short.
    if (!parsed && i < lines.size()) return parsed.status();
    if (!parsed) break;
    VcardProperty& property = *parsed;
    if (is_card_mark(property, "BEGIN")) {
      ++nested;
    } else if (is_card_mark(property, "END")) {
      if (nested > 0) {
        --nested;
        continue;
      }
      cards.push_back(std::move(*card));
      card.reset();
    } else if (nested > 0) {
      continue;
    } else if (property.name == "VERSION") {
      card->version = std::string(trimmed(property.value));
    } else {
      card->properties.push_back(std::move(property));
    }
  }
  if (card) {
    return Status::error(error_at(card->line,
                                  "the card begun here has no END:VCARD line: the "
                                  "file is cut short"),
                         ErrorKind::kInvalid);
  }
  if (cards.empty()) return Status::error("the file holds no vCard", ErrorKind::kInvalid);
  return cards;
}

std::string vcard_text(std::string_view value, std::string_view version) {
  const bool only_semicolon = version == "2.1";
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\r') {
      out += '\n';
      if (i + 1 < value.size() && value[i + 1] == '\n') ++i;
    } else if (c == '\\' && i + 1 < value.size()) {
      const char next = value[i + 1];
      if (next == ';' || (!only_semicolon && (next == ',' || next == '\\' || next == ':'))) {
        out += next;
        ++i;
      } else if (!only_semicolon && (next == 'n' || next == 'N')) {
        out += '\n';
        ++i;
      } else {
        out += c;
      }
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<std::string> vcard_list(std::string_view value, std::string_view version) {
  if (version == "2.1") return {vcard_text(value, version)};
  std::vector<std::string> items;
  for (std::string_view item : split_unescaped(value, ',')) {
    items.push_back(vcard_text(item, version));
  }
  return items;
}

std::vector<std::vector<std::string>> vcard_components(std::string_view value,
                                                       std::string_view version) {
  std::vector<std::vector<std::string>> components;
  for (std::string_view component : split_unescaped(value, ';')) {
    components.push_back(vcard_list(component, version));
  }
  return components;
}

std::string vcard_escape(std::string_view text, bool semicolons) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case ',':
        out += "\\,";
        break;
      case ';':
        out += semicolons ? "\\;" : ";";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string vcard_folded_line(std::string_view line) {
  std::string out;
  std::size_t room = kVcardFoldAt;
  while (line.size() > room) {
    std::size_t cut = room;
    // A UTF-8 character stays whole: never cut before one of its continuation bytes.
    while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    out.append(line.substr(0, cut));
    out += "\r\n ";
    line.remove_prefix(cut);
    room = kVcardFoldAt - 1;
  }
  out.append(line);
  out += "\r\n";
  return out;
}

}  // namespace plova::rt
