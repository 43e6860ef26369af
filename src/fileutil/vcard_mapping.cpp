#include "fileutil/vcard_mapping.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "app/address_file.h"
#include "app/uid_store.h"
#include "base/cp437.h"
#include "base/utf8.h"
#include "records/record_text.h"

namespace plova {
namespace {

using Field = AddressField;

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

// Words of a book name that say its entries are businesses.
constexpr std::array<std::string_view, 6> kBusinessWords = {"BUSINESS", "COMPAN", "FIRM",
                                                            "ORGANI",   "VENDOR", "SUPPLIER"};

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

// How a card of one version writes a text value and a component of a structured one.
class CardText {
 public:
  explicit CardText(VcardVersion version) : four_(version == VcardVersion::k40) {}
  bool four() const { return four_; }
  std::string text(std::string_view value) const { return rt::vcard_escape(value, !four_); }
  std::string component(std::string_view value) const { return rt::vcard_escape(value); }

 private:
  bool four_;
};

std::string address_line(const RecordFields& fields, const CardText& out, bool company) {
  const std::string first = text_of(fields, ADDR1);
  const std::string second = text_of(fields, ADDR2);
  std::string code = text_of(fields, ZIP);
  if (const std::string extension = text_of(fields, ZIP2); !extension.empty()) {
    code += "-" + extension;
  }
  const std::string city = text_of(fields, CITY);
  const std::string state = text_of(fields, STATE);
  if (first.empty() && second.empty() && city.empty() && state.empty() && code.empty()) return {};
  // 3.0 readers (abook, Google, Outlook) take the second line as the extended address; 4.0 asks
  // for that component to stay empty, and the street to hold its lines.
  std::string extended;
  std::string street = first;
  if (!out.four()) {
    extended = second;
  } else if (!second.empty()) {
    street += "\n" + second;
  }
  const std::string value = ";" + out.component(extended) + ";" + out.component(street) + ";" +
                            out.component(city) + ";" + out.component(state) + ";" +
                            out.component(code) + ";";
  return line(company ? "ADR;TYPE=work" : "ADR;TYPE=home", value);
}

std::string telephone_line(const RecordFields& fields, Field area, Field number,
                           std::string_view property, const CardText& out) {
  const std::string text = number_text(trim_right(fields[area]), trim_right(fields[number]));
  if (text.empty()) return {};
  return line(property, out.text(cp437_as_utf8(text)));
}

// A URI names its scheme before a colon ("urn:uuid:..."); anything else is text.
bool looks_like_uri(std::string_view value) {
  const std::size_t colon = value.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const auto scheme_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
  };
  if (!std::all_of(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(colon),
                   scheme_char)) {
    return false;
  }
  return value.find_first_of(" ,;\\\n\"") == std::string_view::npos;
}

// 4.0 takes a UID as a URI unless it says it is text.
std::string uid_line(std::string_view uid, const CardText& out) {
  if (!out.four()) return line("UID", out.text(uid));
  if (looks_like_uri(uid)) return line("UID", uid);
  return line("UID;VALUE=text", out.text(uid));
}

// --- Card to record.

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

// Properties that say what the card is, or how another of its properties is shown (an
// iPhone's label of a grouped number, its country code of a grouped address), rather than what
// its entry holds.
bool is_about_the_card(const rt::VcardProperty& p) {
  return p.name == "FN" || p.name == "PRODID" || p.name == "X-ABLABEL" || p.name == "X-ABADR";
}

bool same_letters(std::string_view a, std::string_view b) { return upper_text(a) == upper_text(b); }

// The digits of a number of this country (7, or 10 with its area code), or nothing for a number
// from abroad (a country code other than +1, or an international prefix), one with letters (an
// extension, a word) or one of another length.
std::optional<std::string> number_digits(std::string_view text) {
  std::string digits;
  bool plus = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c == '+' && digits.empty() && !plus) {
      plus = true;
    } else if (std::string_view(" -.()/").find(c) == std::string_view::npos) {
      return std::nullopt;
    }
  }
  if (plus) {
    if (digits.size() != 11 || digits.front() != '1') return std::nullopt;
    return digits.substr(1);
  }
  if (digits.starts_with("0")) return std::nullopt;  // 00 and 011 dial abroad
  if (digits.size() == 11 && digits.front() == '1') digits.erase(0, 1);
  if (digits.size() != 7 && digits.size() != 10) return std::nullopt;
  return digits;
}

// Which fields a number may fill.
enum class NumberRole { kHome, kWork, kOther, kNotVoice };

// A TEL of the card on its way to the fields or the note.
struct CardNumber {
  const rt::VcardProperty* property = nullptr;
  std::string text;   // as written, without "tel:"
  std::string label;  // how the note names it: "Home", "Mobile", "Work fax", ...
  NumberRole role = NumberRole::kOther;
  std::optional<std::string> digits;
  bool placed = false;  // in the home or work fields
};

// iPhone names its own labels "_$!<Mobile>!$_"; a label of the user's own stands as written.
std::string apple_label(std::string_view label) {
  if (label.starts_with("_$!<") && label.ends_with(">!$_")) {
    label = label.substr(4, label.size() - 8);
  }
  return std::string(label);
}

class CardReader {
 public:
  CardReader(const SharedState& vars, const rt::Vcard& card, rt::Cp437Converter& to_cp437)
      : vars_(vars), card_(card), to_cp437_(to_cp437) {
    record_.fields.resize(kAddressFieldCount);
    for (std::size_t f = 0; f < kAddressFieldCount; ++f) {
      record_.fields[f] = std::string(field_width(static_cast<Field>(f)), ' ');
    }
  }

  CardRecord read() {
    record_.name = card_name();
    read_identity();
    const rt::VcardProperty* name = first("N");
    read_name(name);
    read_address(chosen_address());
    read_telephones();
    read_note();
    read_book();
    for (const rt::VcardProperty& p : card_.properties) {
      if (!used(p) && !is_about_the_card(p)) record_.left_out.push_back(describe(p));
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

  // The X-ABLabel of a property's group ("item1.TEL" and "item1.X-ABLabel"), empty when none.
  std::string group_label(const rt::VcardProperty& p) const {
    if (p.group.empty()) return {};
    for (const rt::VcardProperty& label : card_.properties) {
      if (label.name == "X-ABLABEL" && same_letters(label.group, p.group)) {
        return apple_label(plain(text(label)));
      }
    }
    return {};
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

  // UID and REV go to the UID store; KIND and its older forms say whether it is a company.
  void read_identity() {
    for (const rt::VcardProperty& p : card_.properties) {
      const std::string value = plain(text(p));
      if (p.name == "UID" && record_.uid.empty() && !value.empty()) {
        record_.uid = value;
        use(&p);
      } else if (p.name == "REV" && record_.rev.empty() && !normal_rev(value).empty()) {
        record_.rev = normal_rev(value);
        use(&p);
      } else if ((p.name == "KIND" || p.name == "X-ADDRESSBOOKSERVER-KIND") &&
                 (same_letters(value, "org") || same_letters(value, "individual"))) {
        says_company_ = says_company_ || same_letters(value, "org");
        use(&p);
      } else if (p.name == "X-ABSHOWAS" &&
                 (same_letters(value, "COMPANY") || same_letters(value, "PERSON"))) {
        says_company_ = says_company_ || same_letters(value, "COMPANY");
        use(&p);
      }
    }
  }

  std::string describe(const rt::VcardProperty& p) const {
    std::string out = p.name;
    std::vector<std::string> types = p.parameter("TYPE");
    for (std::string& type : types) type = lower_text(type);
    if (const std::string label = group_label(p); !label.empty()) types.push_back(label);
    if (!types.empty()) out += " (" + joined(types, ", ") + ")";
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
    std::string given;
    if (n != nullptr) {
      use(n);
      auto parts = components(*n);
      parts.resize(std::max<std::size_t>(parts.size(), 5));
      family = joined(parts[0], " ");
      given = joined(parts[1], " ");
      store(FIRSTNAME, given);
      read_first_and_rest(parts[2], MIDINIT, "N additional name", true);
      read_first_and_rest(parts[3], TITLE, "N honorific prefix", false);
      leave_out("N honorific suffix", joined(parts[4], " "));
    }
    const rt::VcardProperty* org = company();
    if (!plain(family).empty()) {
      store(LASTNAME, family);
      // A company's card may give its name in N as well: ORG then says nothing more.
      if (org && same_letters(plain(joined(components(*org).front(), " ")), plain(family))) {
        use_org(org);
      }
    } else if (org != nullptr) {
      use_org(org);
      store(LASTNAME, joined(components(*org).front(), " "));
      record_.company = plain(given).empty();
    } else if (const rt::VcardProperty* fn = first("FN")) {
      store(LASTNAME, text(*fn));
    }
    if (says_company_ && is_blank(record_.fields[FIRSTNAME])) record_.company = true;
    record_.named = !is_blank(record_.fields[LASTNAME]);
    if (!record_.named) record_.company = false;
  }

  void use_org(const rt::VcardProperty* org) {
    use(org);
    const auto parts = components(*org);
    for (std::size_t i = 1; i < parts.size(); ++i) leave_out("ORG unit", joined(parts[i], " "));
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

  // The home address, or else the card's first address of any type (work, untyped, ...).
  const rt::VcardProperty* chosen_address() const {
    const rt::VcardProperty* any = nullptr;
    for (const rt::VcardProperty& p : card_.properties) {
      if (p.name != "ADR") continue;
      if (p.has_type("home")) return &p;
      if (any == nullptr) any = &p;
    }
    return any;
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

  // How the note names a number, from its X-ABLabel or its types.
  std::string number_label(const rt::VcardProperty& p) const {
    if (std::string label = group_label(p); !label.empty()) return label;
    std::string kind;
    if (p.has_type("cell") || p.has_type("iphone") || p.has_type("mobile")) kind = "mobile";
    if (p.has_type("fax")) kind = "fax";
    if (p.has_type("pager")) kind = "pager";
    if (p.has_type("textphone")) kind = "textphone";
    if (p.has_type("video")) kind = "video";
    std::string where = p.has_type("home") ? "Home" : p.has_type("work") ? "Work" : "";
    if (where.empty() && kind.empty() && p.has_type("main")) return "Main";
    if (where.empty() && kind.empty()) return "Phone";
    if (where.empty()) {
      kind[0] = static_cast<char>(kind[0] - 'a' + 'A');
      return kind;
    }
    return kind.empty() ? where : where + " " + kind;
  }

  NumberRole number_role(const rt::VcardProperty& p) const {
    if (std::any_of(kNotVoice.begin(), kNotVoice.end(),
                    [&](std::string_view type) { return p.has_type(type); })) {
      return NumberRole::kNotVoice;
    }
    if (p.has_type("home")) return NumberRole::kHome;
    if (p.has_type("work")) return NumberRole::kWork;
    return NumberRole::kOther;
  }

  // Fills the fields of one kind of number with the first number of this country that may go
  // there, while they are empty.
  void place(std::vector<CardNumber>& numbers, Field area, Field number,
             const std::function<bool(const CardNumber&)>& fits) {
    if (!is_blank(record_.fields[area]) || !is_blank(record_.fields[number])) return;
    for (CardNumber& n : numbers) {
      if (n.placed || !n.digits || !fits(n)) continue;
      const std::size_t local = n.digits->size() - 7;
      store(area, n.digits->substr(0, local));
      store(number, n.digits->substr(local));
      n.placed = true;
      return;
    }
  }

  void read_telephones() {
    std::vector<CardNumber> numbers;
    for (const rt::VcardProperty& p : card_.properties) {
      if (p.name != "TEL" || p.inline_binary) continue;
      std::string written = plain(text(p));
      if (starts_with_letters(written, "tel:")) written.erase(0, 4);
      if (plain(written).empty()) continue;
      use(&p);
      numbers.push_back({&p, written, number_label(p), number_role(p), number_digits(written)});
    }
    const auto is = [](NumberRole role) {
      return [role](const CardNumber& n) { return n.role == role; };
    };
    place(numbers, ACDE, PHONE, is(NumberRole::kHome));
    place(numbers, WACDE, WPHONE, is(NumberRole::kWork));
    place(numbers, ACDE, PHONE, is(NumberRole::kOther));
    for (const CardNumber& n : numbers) {
      if (!n.placed) note_numbers_.push_back(n.label + " " + n.text);
    }
  }

  // The note takes the numbers no field took, then the card's own note, each whole: what has no
  // room left is named. A note of the card's alone is cut to the field, as other values are.
  void read_note() {
    std::vector<std::string> texts;
    for (const rt::VcardProperty& p : card_.properties) {
      if (p.name != "NOTE") continue;
      use(&p);
      if (std::string note = plain(text(p)); !note.empty()) texts.push_back(note);
    }
    const std::size_t width = field_width(NOTE);
    std::size_t used = 0;
    const auto take = [&](const std::string& item) {
      const std::size_t length = to_cp437_.convert(item).size() + (used > 0 ? 2 : 0);
      if (used + length > width) return false;
      used += length;
      return true;
    };
    std::vector<std::string> numbers;
    for (const std::string& number : note_numbers_) {
      if (take(number)) {
        numbers.push_back(number);
        record_.in_note.push_back(number);
      } else {
        record_.left_out.push_back(number + " (no room left in the note)");
      }
    }
    std::vector<std::string> notes;
    for (const std::string& note : texts) {
      if (take(note)) {
        notes.push_back(note);
      } else if (notes.empty() && numbers.empty()) {
        notes.push_back(note);  // cut by store(), which says so
        used = width;
      } else {
        record_.left_out.push_back("NOTE " + shortened(note) + " (no room left in the note)");
      }
    }
    notes.insert(notes.end(), numbers.begin(), numbers.end());
    store(NOTE, joined(notes, "; "));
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
  std::vector<std::string> note_numbers_;
  bool says_company_ = false;
};

}  // namespace

std::string cp437_as_utf8(std::string_view text) {
  std::u32string characters;
  characters.reserve(text.size());
  for (char c : text) characters += rt::cp437_to_unicode(static_cast<std::uint8_t>(c));
  return rt::to_utf8(characters);
}

bool is_company_record(const SharedState& vars, const RecordFields& fields, bool from_company) {
  if (!is_blank(fields[FIRSTNAME]) || !is_blank(fields[MIDINIT]) || !is_blank(fields[TITLE]) ||
      is_blank(fields[LASTNAME])) {
    return false;
  }
  if (from_company) return true;
  const std::optional<std::string> book = book_name(vars, padded(fields[BOOK], 1)[0]);
  if (!book) return false;
  const std::string name = upper_text(*book);
  return std::any_of(kBusinessWords.begin(), kBusinessWords.end(),
                     [&](std::string_view word) { return name.find(word) != std::string::npos; });
}

std::string card_of_record(const SharedState& vars, const RecordFields& fields,
                           VcardVersion version, const CardIdentity& identity) {
  const CardText out(version);
  const bool company = is_company_record(vars, fields, identity.company);
  std::string card = "BEGIN:VCARD\r\n";
  card += line("VERSION", out.four() ? "4.0" : "3.0");
  card += line("PRODID", kVcardProdid);
  if (company && out.four()) card += line("KIND", "org");
  if (!identity.uid.empty()) card += uid_line(identity.uid, out);
  const std::string last = text_of(fields, LASTNAME);
  if (company) {
    card += line("FN", out.text(last));
    card += line("N", ";;;;");
    card += line("ORG", out.component(last));
  } else {
    card += line("FN", out.text(full_name(fields)));
    card += line("N", out.component(last) + ";" + out.component(text_of(fields, FIRSTNAME)) + ";" +
                          out.component(text_of(fields, MIDINIT)) + ";" +
                          out.component(text_of(fields, TITLE)) + ";");
  }
  card += address_line(fields, out, company);
  // A company's home fields hold its main number, which has no type of its own.
  card += telephone_line(fields, ACDE, PHONE, company ? "TEL" : "TEL;TYPE=home", out);
  card += telephone_line(fields, WACDE, WPHONE, "TEL;TYPE=work", out);
  if (const std::string note = text_of(fields, NOTE); !note.empty()) {
    card += line("NOTE", out.text(note));
  }
  const std::string code = padded(fields[BOOK], 1);
  if (const std::optional<std::string> book = book_name(vars, code[0])) {
    card += line("CATEGORIES", out.text(cp437_as_utf8(*book)));
  }
  if (company && !out.four()) card += line("X-ABShowAs", "COMPANY");
  if (!identity.rev.empty()) card += line("REV", identity.rev);
  card += "END:VCARD\r\n";
  return card;
}

CardRecord record_of_card(const SharedState& vars, const rt::Vcard& card,
                          rt::Cp437Converter& to_cp437) {
  return CardReader(vars, card, to_cp437).read();
}

}  // namespace plova
