#include "fileutil/vcard_mapping.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "app/address_file.h"
#include "base/cp437.h"
#include "base/utf8.h"
#include "records/record_text.h"

namespace plova {
namespace {

// The fields of the address record, in record order.
enum Field : std::size_t {
  LASTNAME,
  FIRSTNAME,
  MIDINIT,
  TITLE,
  ADDR1,
  ADDR2,
  CITY,
  STATE,
  ZIP,
  ZIP2,
  ACDE,
  PHONE,
  WACDE,
  WPHONE,
  NOTE,
  BOOK,
  kFieldCount
};

constexpr std::size_t kShownChars = 40;

// Types that mark a number no one answers by voice.
constexpr std::array<std::string_view, 4> kNotVoice = {"fax", "pager", "modem", "bbs"};

std::string field_name(Field f) { return address_fields()[f].name; }
std::size_t field_width(Field f) { return address_fields()[f].length; }

std::string text_of(const RecordFields& fields, Field f) {
  return cp437_as_utf8(trim_right(fields[f]));
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

// --- Record to card.

std::string full_name(const RecordFields& fields) {
  std::string initial = text_of(fields, MIDINIT);
  if (!initial.empty()) initial += ".";
  std::string name = joined(
      {text_of(fields, TITLE), text_of(fields, FIRSTNAME), initial, text_of(fields, LASTNAME)},
      " ");
  return name.empty() ? text_of(fields, ADDR1) : name;
}

// A telephone number as the screens show it: "(217) 555-0101", or "555-0101" without an area.
std::string number_text(const std::string& area, const std::string& number) {
  std::string line = number;
  if (number.size() == 7 && number.find(' ') == std::string::npos) {
    line = number.substr(0, 3) + "-" + number.substr(3);
  }
  if (area.empty()) return line;
  return "(" + area + ")" + (line.empty() ? "" : " " + line);
}

std::string line(std::string_view name, std::string_view value) {
  return rt::vcard_folded_line(std::string(name) + ":" + std::string(value));
}

std::string address_line(const RecordFields& fields) {
  using rt::vcard_escape;
  std::string street = text_of(fields, ADDR1);
  if (const std::string second = text_of(fields, ADDR2); !second.empty()) {
    street += "\n" + second;
  }
  std::string code = text_of(fields, ZIP);
  if (const std::string extension = text_of(fields, ZIP2); !extension.empty()) {
    code += "-" + extension;
  }
  const std::string city = text_of(fields, CITY);
  const std::string state = text_of(fields, STATE);
  if (street.empty() && city.empty() && state.empty() && code.empty()) return {};
  return line("ADR;TYPE=home", ";;" + vcard_escape(street) + ";" + vcard_escape(city) + ";" +
                                   vcard_escape(state) + ";" + vcard_escape(code) + ";");
}

std::string telephone_line(const RecordFields& fields, Field area, Field number,
                           std::string_view type) {
  const std::string text = number_text(trim_right(fields[area]), trim_right(fields[number]));
  if (text.empty()) return {};
  return line("TEL;TYPE=" + std::string(type), rt::vcard_escape(cp437_as_utf8(text)));
}

// --- Card to record.

bool is_voice(const rt::VcardProperty& property) {
  return std::none_of(kNotVoice.begin(), kNotVoice.end(),
                      [&](std::string_view type) { return property.has_type(type); });
}

bool starts_with_letters(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         upper_text(text.substr(0, prefix.size())) == upper_text(prefix);
}

// A value as a field can hold it: line ends, tabs and other control codes as blanks, no
// trailing blanks.
std::string plain(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = ' ';
  }
  return trim_right(out);
}

// The first character of UTF-8 text.
std::string first_character(std::string_view text) {
  if (text.empty()) return {};
  std::size_t length = 1;
  while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
    ++length;
  }
  return std::string(text.substr(0, length));
}

std::string lower_text(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string shortened(std::string_view text) {
  std::string out;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++chars) {
    if (chars == kShownChars) return out + "...";
    const std::string ch = first_character(text.substr(i));
    out += ch;
    i += ch.size();
  }
  return out;
}

// Digits of a telephone number that is a plain home or work number, else nothing.
std::optional<std::string> number_digits(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (std::string_view(" -.()/+").find(c) == std::string_view::npos) {
      return std::nullopt;
    }
  }
  if (digits.size() == 11 && digits.front() == '1') digits.erase(0, 1);
  if (digits.size() != 7 && digits.size() != 10) return std::nullopt;
  return digits;
}

class CardReader {
 public:
  CardReader(const SharedState& vars, const rt::Vcard& card, rt::Cp437Converter& to_cp437)
      : vars_(vars), card_(card), to_cp437_(to_cp437) {
    record_.fields.resize(kFieldCount);
    for (std::size_t f = 0; f < kFieldCount; ++f) {
      record_.fields[f] = std::string(field_width(static_cast<Field>(f)), ' ');
    }
  }

  CardRecord read() {
    record_.name = card_name();
    const rt::VcardProperty* name = first("N");
    read_name(name);
    read_address(chosen_address());
    read_telephones();
    read_note();
    read_book();
    for (const rt::VcardProperty& p : card_.properties) {
      if (!used(p) && p.name != "FN") record_.left_out.push_back(describe(p));
    }
    return std::move(record_);
  }

 private:
  std::string text(const rt::VcardProperty& p) const { return rt::vcard_text(p.value, version()); }
  std::vector<std::vector<std::string>> components(const rt::VcardProperty& p) const {
    return rt::vcard_components(p.value, version());
  }
  std::string_view version() const { return card_.version; }

  const rt::VcardProperty* first(std::string_view name) const {
    for (const rt::VcardProperty& p : card_.properties) {
      if (p.name == name) return &p;
    }
    return nullptr;
  }
  bool used(const rt::VcardProperty& p) const {
    return std::find(used_.begin(), used_.end(), &p) != used_.end();
  }
  void use(const rt::VcardProperty* p) {
    if (p != nullptr) used_.push_back(p);
  }

  std::string card_name() const {
    if (const rt::VcardProperty* fn = first("FN"); fn && !plain(text(*fn)).empty()) {
      return plain(text(*fn));
    }
    if (const rt::VcardProperty* n = first("N")) {
      const auto parts = components(*n);
      std::vector<std::string> name;
      for (std::size_t i : {1u, 0u}) {
        if (i < parts.size()) name.push_back(joined(parts[i], " "));
      }
      if (std::string both = plain(joined(name, " ")); !both.empty()) return both;
    }
    if (const rt::VcardProperty* org = first("ORG")) {
      if (std::string company = plain(joined(components(*org).front(), " ")); !company.empty()) {
        return company;
      }
    }
    return "a card without a name";
  }

  std::string describe(const rt::VcardProperty& p) const {
    std::string out = p.name;
    if (const std::vector<std::string> types = p.parameter("TYPE"); !types.empty()) {
      out += " (" + lower_text(joined(types, ", ")) + ")";
    }
    if (p.inline_binary) return out + " (binary data)";
    std::string value;
    if (p.name == "N" || p.name == "ADR" || p.name == "ORG") {
      std::vector<std::string> parts;
      for (const auto& component : components(p)) parts.push_back(joined(component, " "));
      value = joined(parts, ", ");
    } else {
      value = text(p);
    }
    value = plain(value);
    return value.empty() ? out : out + " " + shortened(value);
  }

  void leave_out(std::string_view what, std::string_view value) {
    if (!plain(value).empty()) {
      record_.left_out.push_back(std::string(what) + " " + shortened(plain(value)));
    }
  }

  // Stores UTF-8 text into a field in code page 437 and notes what it lost or had cut.
  void store(Field f, std::string_view value) {
    const std::string text = plain(value);
    if (text.empty()) return;
    const std::string converted = to_cp437_.convert(text);
    const std::string kept = cp437_as_utf8(converted);
    const std::size_t width = field_width(f);
    if (kept != text) {
      record_.lost.push_back(field_name(f) + " \"" + text + "\" stored as \"" +
                             cp437_as_utf8(converted.substr(0, width)) + "\"");
    }
    if (converted.size() > width) {
      record_.cut.push_back(field_name(f) + " \"" + kept + "\" cut to " + std::to_string(width) +
                            " characters: \"" + cp437_as_utf8(converted.substr(0, width)) + "\"");
    }
    record_.fields[f] = padded(converted, width);
  }

  void read_name(const rt::VcardProperty* n) {
    std::string family;
    if (n != nullptr) {
      use(n);
      auto parts = components(*n);
      parts.resize(std::max<std::size_t>(parts.size(), 5));
      family = joined(parts[0], " ");
      store(FIRSTNAME, joined(parts[1], " "));
      read_first_and_rest(parts[2], MIDINIT, "N additional name", true);
      read_first_and_rest(parts[3], TITLE, "N honorific prefix", false);
      leave_out("N honorific suffix", joined(parts[4], " "));
    }
    if (!plain(family).empty()) {
      store(LASTNAME, family);
    } else if (const rt::VcardProperty* org = company()) {
      use(org);
      auto parts = components(*org);
      store(LASTNAME, joined(parts.front(), " "));
      for (std::size_t i = 1; i < parts.size(); ++i) leave_out("ORG unit", joined(parts[i], " "));
    } else if (const rt::VcardProperty* fn = first("FN")) {
      store(LASTNAME, text(*fn));
    }
    record_.named = !is_blank(record_.fields[LASTNAME]);
  }

  // The card's first ORG when it names a company.
  const rt::VcardProperty* company() const {
    const rt::VcardProperty* org = first("ORG");
    if (org == nullptr || plain(joined(components(*org).front(), " ")).empty()) return nullptr;
    return org;
  }

  // The first of a list into the field (as its initial, or whole), the others left out.
  void read_first_and_rest(const std::vector<std::string>& items, Field f, std::string_view what,
                           bool initial) {
    bool stored = false;
    for (const std::string& item : items) {
      if (plain(item).empty()) continue;
      if (stored) {
        leave_out(what, item);
        continue;
      }
      store(f, initial ? first_character(plain(item)) : item);
      stored = true;
    }
  }

  // The home address, or else the first address that names no type at all.
  const rt::VcardProperty* chosen_address() const {
    const rt::VcardProperty* untyped = nullptr;
    for (const rt::VcardProperty& p : card_.properties) {
      if (p.name != "ADR") continue;
      if (p.has_type("home")) return &p;
      if (untyped == nullptr && p.parameter("TYPE").empty()) untyped = &p;
    }
    return untyped;
  }

  void read_address(const rt::VcardProperty* adr) {
    if (adr == nullptr) return;
    use(adr);
    auto parts = components(*adr);
    parts.resize(std::max<std::size_t>(parts.size(), 7));
    std::vector<std::string> lines;
    for (const std::string& item : parts[2]) {
      std::size_t start = 0;
      for (std::size_t end = item.find('\n');; end = item.find('\n', start)) {
        lines.push_back(item.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
      }
    }
    const std::string extended = joined(parts[1], " ");
    if (lines.size() > 0) store(ADDR1, lines[0]);
    if (lines.size() > 1 && !plain(lines[1]).empty()) {
      store(ADDR2, lines[1]);
      leave_out("ADR extended address", extended);
    } else {
      store(ADDR2, extended);
    }
    for (std::size_t i = 2; i < lines.size(); ++i) leave_out("ADR street line", lines[i]);
    leave_out("ADR post office box", joined(parts[0], " "));
    store(CITY, joined(parts[3], " "));
    store(STATE, joined(parts[4], " "));
    const std::string code = joined(parts[5], " ");
    const std::size_t dash = code.find('-');
    store(ZIP, code.substr(0, dash));
    if (dash != std::string::npos) store(ZIP2, code.substr(dash + 1));
    leave_out("ADR country", joined(parts[6], " "));
  }

  void read_telephones() {
    bool home_taken = false;
    bool work_taken = false;
    for (const rt::VcardProperty& p : card_.properties) {
      if (p.name != "TEL" || !is_voice(p)) continue;
      const bool home = p.has_type("home");
      if (home ? home_taken : (!p.has_type("work") || work_taken)) continue;
      (home ? home_taken : work_taken) = true;
      use(&p);
      std::string number = plain(text(p));
      if (starts_with_letters(number, "tel:")) number.erase(0, 4);
      const std::optional<std::string> digits = number_digits(number);
      if (!digits) {
        odd_numbers_.push_back((home ? "Home " : "Work ") + number);
        continue;
      }
      const std::size_t area = digits->size() - 7;
      store(home ? ACDE : WACDE, digits->substr(0, area));
      store(home ? PHONE : WPHONE, digits->substr(area));
    }
  }

  void read_note() {
    std::vector<std::string> pieces;
    for (const rt::VcardProperty& p : card_.properties) {
      if (p.name != "NOTE") continue;
      use(&p);
      pieces.push_back(plain(text(p)));
    }
    pieces.insert(pieces.end(), odd_numbers_.begin(), odd_numbers_.end());
    store(NOTE, joined(pieces, "; "));
  }

  // The first book name that a category names, letters in any case.
  void read_book() {
    std::optional<std::string> book;
    for (const rt::VcardProperty& p : card_.properties) {
      if (p.name != "CATEGORIES") continue;
      use(&p);
      for (const std::string& category : rt::vcard_list(p.value, version())) {
        const std::string wanted = upper_text(trim_right(to_cp437_.convert(plain(category))));
        if (wanted.empty()) continue;
        if (book) {
          leave_out("CATEGORIES", category + " (the entry goes into " + *book + ")");
          continue;
        }
        for (const std::string* name : {&vars_.PER_BOOK1, &vars_.PER_BOOK2, &vars_.PER_BOOK3,
                                        &vars_.PER_BOOK4, &vars_.PER_BOOK5}) {
          const std::string named = trim_right(*name);
          if (!named.empty() && named.front() != ' ' && upper_text(named) == wanted) {
            book = cp437_as_utf8(named);
            record_.fields[BOOK] = named.substr(0, 1);
            break;
          }
        }
        if (!book) leave_out("CATEGORIES", category + " (no book of that name)");
      }
    }
  }

  const SharedState& vars_;
  const rt::Vcard& card_;
  rt::Cp437Converter& to_cp437_;
  CardRecord record_;
  std::vector<const rt::VcardProperty*> used_;
  std::vector<std::string> odd_numbers_;
};

}  // namespace

std::string cp437_as_utf8(std::string_view text) {
  std::u32string characters;
  characters.reserve(text.size());
  for (char c : text) characters += rt::cp437_to_unicode(static_cast<std::uint8_t>(c));
  return rt::to_utf8(characters);
}

std::string card_of_record(const SharedState& vars, const RecordFields& fields,
                           VcardVersion version) {
  using rt::vcard_escape;
  std::string card = "BEGIN:VCARD\r\n";
  card += line("VERSION", version == VcardVersion::k40 ? "4.0" : "3.0");
  card += line("FN", vcard_escape(full_name(fields)));
  card += line("N", vcard_escape(text_of(fields, LASTNAME)) + ";" +
                        vcard_escape(text_of(fields, FIRSTNAME)) + ";" +
                        vcard_escape(text_of(fields, MIDINIT)) + ";" +
                        vcard_escape(text_of(fields, TITLE)) + ";");
  card += address_line(fields);
  card += telephone_line(fields, ACDE, PHONE, "home");
  card += telephone_line(fields, WACDE, WPHONE, "work");
  if (const std::string note = text_of(fields, NOTE); !note.empty()) {
    card += line("NOTE", vcard_escape(note));
  }
  const std::string code = padded(fields[BOOK], 1);
  if (const std::optional<std::string> book = book_name(vars, code[0])) {
    card += line("CATEGORIES", vcard_escape(cp437_as_utf8(*book)));
  }
  card += "END:VCARD\r\n";
  return card;
}

CardRecord record_of_card(const SharedState& vars, const rt::Vcard& card,
                          rt::Cp437Converter& to_cp437) {
  return CardReader(vars, card, to_cp437).read();
}

}  // namespace plova
