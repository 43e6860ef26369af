#include "fileutil/text_import.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

#include "app/address_file.h"
#include "fileutil/vcard_mapping.h"
#include "records/record_text.h"
#include "runtime/runtime.h"

namespace plova {
namespace {

using rt::DelimitedValue;

using Field = AddressField;

// A first line's values are kept this long while it is told whether it is a heading, and at
// most this many of them.
constexpr std::size_t kHeadingKeep = 64;
constexpr std::size_t kMostColumns = 512;
// Values of mapped columns are kept this long: room for a name to split or a street of lines.
constexpr std::size_t kMappedKeep = 256;
// The address groups of files that name them (Outlook, Evolution); Google's are numbered.
constexpr int kHome = 0;
constexpr int kWork = 1;
constexpr int kOther = 2;

struct Heading {
  const char* key;  // the heading as heading_key() gives it
  ColumnUse use;
  int group = kHome;
};

struct Format {
  const char* name;
  std::vector<const char*> signature;  // headings only this format has
  std::vector<Heading> headings;
  bool google_groups = false;  // "Phone 1 - Label", "Address 2 - City", ...
};

// clang-format off
const std::vector<Format>& formats() {
  using U = ColumnUse;
  static const std::vector<Format> all = {
      {"Google Contacts",
       {"labels", "phoneticfirstname", "organizationname", "fileas"},
       {{"firstname", U::kFirst}, {"middlename", U::kMiddle}, {"lastname", U::kLast},
        {"nameprefix", U::kTitle}, {"namesuffix", U::kLeftOut}, {"nickname", U::kLeftOut},
        {"organizationname", U::kCompany}, {"notes", U::kNote}, {"labels", U::kBookName}},
       true},
      {"Google Contacts (older)",
       {"givenname", "familyname", "groupmembership", "additionalname"},
       {{"name", U::kFullName}, {"givenname", U::kFirst}, {"additionalname", U::kMiddle},
        {"familyname", U::kLast}, {"nameprefix", U::kTitle}, {"namesuffix", U::kLeftOut},
        {"notes", U::kNote}, {"groupmembership", U::kBookName},
        {"organization1name", U::kCompany}},
       true},
      {"Outlook",
       {"homestreet", "businessstreet", "businessphone", "emailaddress", "jobtitle",
        "homepostalcode"},
       {{"title", U::kTitle}, {"firstname", U::kFirst}, {"middlename", U::kMiddle},
        {"lastname", U::kLast}, {"suffix", U::kLeftOut}, {"company", U::kCompany},
        {"homestreet", U::kStreet}, {"homestreet2", U::kStreet2}, {"homestreet3", U::kStreet3},
        {"homecity", U::kCity}, {"homestate", U::kState}, {"homepostalcode", U::kZip},
        {"homecountryregion", U::kCountry}, {"homeaddresspobox", U::kPoBox},
        {"businessstreet", U::kStreet, kWork}, {"businessstreet2", U::kStreet2, kWork},
        {"businessstreet3", U::kStreet3, kWork}, {"businesscity", U::kCity, kWork},
        {"businessstate", U::kState, kWork}, {"businesspostalcode", U::kZip, kWork},
        {"businesscountryregion", U::kCountry, kWork},
        {"businessaddresspobox", U::kPoBox, kWork},
        {"otherstreet", U::kStreet, kOther}, {"otherstreet2", U::kStreet2, kOther},
        {"otherstreet3", U::kStreet3, kOther}, {"othercity", U::kCity, kOther},
        {"otherstate", U::kState, kOther}, {"otherpostalcode", U::kZip, kOther},
        {"othercountryregion", U::kCountry, kOther},
        {"otheraddresspobox", U::kPoBox, kOther},
        {"homephone", U::kHomePhone}, {"homephone2", U::kHomePhone},
        {"businessphone", U::kWorkPhone}, {"businessphone2", U::kWorkPhone},
        {"mobilephone", U::kMobilePhone}, {"primaryphone", U::kOtherPhone},
        {"otherphone", U::kOtherPhone}, {"companymainphone", U::kOtherPhone},
        {"carphone", U::kOtherPhone}, {"callback", U::kOtherPhone},
        {"radiophone", U::kOtherPhone}, {"categories", U::kBookName}, {"notes", U::kNote}}},
      {"Evolution",
       {"homeaddresspostcode", "businessaddresspostcode", "wantshtml", "nametitle", "email1"},
       {{"nametitle", U::kTitle}, {"givenname", U::kFirst}, {"middlename", U::kMiddle},
        {"familyname", U::kLast}, {"namesuffix", U::kLeftOut}, {"fullname", U::kFullName},
        {"org", U::kCompany}, {"title", U::kLeftOut}, {"homeaddress", U::kStreet},
        {"homeaddress2", U::kStreet2}, {"homeaddresscity", U::kCity},
        {"homeaddressstate", U::kState}, {"homeaddresspostcode", U::kZip},
        {"homeaddresscountry", U::kCountry}, {"businessaddress", U::kStreet, kWork},
        {"businessaddress2", U::kStreet2, kWork}, {"businessaddresscity", U::kCity, kWork},
        {"businessaddressstate", U::kState, kWork},
        {"businessaddresspostcode", U::kZip, kWork},
        {"businessaddresscountry", U::kCountry, kWork}, {"otheraddress", U::kStreet, kOther},
        {"otheraddress2", U::kStreet2, kOther}, {"otheraddresscity", U::kCity, kOther},
        {"otheraddressstate", U::kState, kOther}, {"otheraddresspostcode", U::kZip, kOther},
        {"otheraddresscountry", U::kCountry, kOther}, {"homephone", U::kHomePhone},
        {"homephone2", U::kHomePhone}, {"businessphone", U::kWorkPhone},
        {"businessphone2", U::kWorkPhone}, {"mobilephone", U::kMobilePhone},
        {"primaryphone", U::kOtherPhone}, {"otherphone", U::kOtherPhone},
        {"companyphone", U::kOtherPhone}, {"carphone", U::kOtherPhone},
        {"categories", U::kBookName}, {"note", U::kNote}}},
      {"abook",
       {"nick"},
       {{"name", U::kFullName}, {"address", U::kStreet}, {"address2", U::kStreet2},
        {"city", U::kCity}, {"state", U::kState}, {"zip", U::kZip}, {"country", U::kCountry},
        {"phone", U::kHomePhone}, {"workphone", U::kWorkPhone},
        {"mobilephone", U::kMobilePhone}, {"notes", U::kNote}, {"groups", U::kBookName}}},
  };
  return all;
}

// The names a person types over a column, in English and a few in German.
const std::vector<Heading>& plain_headings() {
  using U = ColumnUse;
  static const std::vector<Heading> all = {
      {"name", U::kFullName}, {"fullname", U::kFullName}, {"names", U::kFullName},
      {"firstname", U::kFirst}, {"first", U::kFirst}, {"givenname", U::kFirst},
      {"forename", U::kFirst}, {"vorname", U::kFirst},
      {"lastname", U::kLast}, {"last", U::kLast}, {"surname", U::kLast},
      {"familyname", U::kLast}, {"nachname", U::kLast},
      {"middlename", U::kMiddle}, {"middleinitial", U::kMiddle}, {"initial", U::kMiddle},
      {"midinit", U::kMiddle},
      {"title", U::kTitle}, {"salutation", U::kTitle}, {"prefix", U::kTitle},
      {"anrede", U::kTitle}, {"titel", U::kTitle},
      {"company", U::kCompany}, {"organization", U::kCompany}, {"organisation", U::kCompany},
      {"firma", U::kCompany},
      {"street", U::kStreet}, {"address", U::kStreet}, {"address1", U::kStreet},
      {"addressline1", U::kStreet}, {"streetaddress", U::kStreet}, {"addr1", U::kStreet},
      {"stra\xE1" "e", U::kStreet}, {"strasse", U::kStreet}, {"adresse", U::kStreet},
      {"address2", U::kStreet2}, {"addressline2", U::kStreet2}, {"addr2", U::kStreet2},
      {"city", U::kCity}, {"town", U::kCity}, {"ort", U::kCity}, {"stadt", U::kCity},
      {"wohnort", U::kCity},
      {"state", U::kState}, {"province", U::kState}, {"region", U::kState},
      {"county", U::kState}, {"bundesland", U::kState},
      {"zip", U::kZip}, {"zipcode", U::kZip}, {"postcode", U::kZip}, {"postalcode", U::kZip},
      {"plz", U::kZip}, {"postleitzahl", U::kZip},
      {"country", U::kCountry}, {"land", U::kCountry},
      {"phone", U::kHomePhone}, {"telephone", U::kHomePhone}, {"tel", U::kHomePhone},
      {"homephone", U::kHomePhone}, {"phonehome", U::kHomePhone},
      {"telefon", U::kHomePhone}, {"telefonprivat", U::kHomePhone},
      {"workphone", U::kWorkPhone}, {"businessphone", U::kWorkPhone},
      {"officephone", U::kWorkPhone}, {"phonework", U::kWorkPhone},
      {"telefongesch\x84" "ftlich", U::kWorkPhone}, {"telefondienstlich", U::kWorkPhone},
      {"mobile", U::kMobilePhone}, {"mobilephone", U::kMobilePhone}, {"cell", U::kMobilePhone},
      {"cellphone", U::kMobilePhone}, {"handy", U::kMobilePhone}, {"mobil", U::kMobilePhone},
      {"notes", U::kNote}, {"note", U::kNote}, {"comment", U::kNote}, {"comments", U::kNote},
      {"remarks", U::kNote}, {"notiz", U::kNote}, {"notizen", U::kNote},
      {"bemerkung", U::kNote},
      {"group", U::kBookName}, {"groups", U::kBookName}, {"category", U::kBookName},
      {"categories", U::kBookName}, {"book", U::kBookName}, {"gruppe", U::kBookName},
      {"kategorie", U::kBookName},
  };
  return all;
}

// Heading words of the known formats for what we do not hold: they make a line a heading all
// the same.
const std::vector<const char*>& other_heading_words() {
  static const std::vector<const char*> all = {
      "email", "emailaddress", "mail", "website", "web", "url", "homepage", "birthday",
      "nickname", "nick", "fax", "pager", "department", "jobtitle", "id", "uid", "gender",
      "anniversary", "suffix", "namesuffix", "photo", "language", "office", "role", "manager",
      "spouse", "children", "hobby", "im", "twitter", "skype", "geburtstag", "beruf"};
  return all;
}
// clang-format on

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (lower(c) >= 'a' && lower(c) <= 'z'); }

// The type and width a spreadsheet puts after a field name: ",C" then ",22", then ",2" for the
// decimals of a number.
bool is_type_suffix(std::string_view suffix) {
  if (suffix.size() < 2 || suffix[0] != ',' || !is_letter(suffix[1])) return false;
  suffix.remove_prefix(2);
  for (int part = 0; part < 2 && !suffix.empty(); ++part) {
    if (suffix[0] != ',') return false;
    suffix.remove_prefix(1);
    std::size_t digits = 0;
    while (digits < suffix.size() && is_digit(suffix[digits])) ++digits;
    if (digits == 0 || digits > 3) return false;
    suffix.remove_prefix(digits);
  }
  return suffix.empty();
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A heading without its type suffix, if it has one.
std::string_view without_type(std::string_view heading, bool* typed = nullptr) {
  heading = trimmed(heading);
  const std::size_t comma = heading.find(',');
  const bool has = comma != std::string_view::npos && is_type_suffix(heading.substr(comma));
  if (typed != nullptr) *typed = has;
  return has ? heading.substr(0, comma) : heading;
}

// A heading as it is looked up: letters (small) and digits only, and letters beyond ASCII.
std::string heading_key(std::string_view heading) {
  std::string key;
  for (char c : without_type(heading)) {
    if (is_letter(c) || is_digit(c) || static_cast<unsigned char>(c) >= 0x80) key += lower(c);
  }
  return key;
}

bool is_field_name(std::string_view name) {
  return !name.empty() && name.size() <= 10 && is_letter(name[0]) &&
         std::all_of(name.begin(), name.end(),
                     [](char c) { return is_letter(c) || is_digit(c) || c == '_'; });
}

std::optional<std::size_t> our_field(std::string_view name) {
  const auto& fields = address_fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (name.size() == fields[i].name.size() &&
        std::equal(name.begin(), name.end(), fields[i].name.begin(),
                   [](char a, char b) { return lower(a) == lower(b); })) {
      return i;
    }
  }
  return std::nullopt;
}

// Google's numbered groups: "Phone 2 - Label" (or "- Type") and "- Value", "Address 1 - City".
bool google_group_heading(const std::string& key, Column& column) {
  for (const char* kind : {"phone", "address", "email", "website", "organization", "relation",
                           "event", "im", "customfield", "externalid"}) {
    const std::string_view k(kind);
    if (key.compare(0, k.size(), k) != 0) continue;
    std::size_t at = k.size();
    int group = 0;
    while (at < key.size() && is_digit(key[at])) group = group * 10 + (key[at++] - '0');
    if (at == k.size()) return false;
    const std::string part = key.substr(at);
    column.group = 10 + group;
    column.use = ColumnUse::kLeftOut;
    if (k == "phone") {
      if (part == "label" || part == "type") column.use = ColumnUse::kPhoneLabel;
      if (part == "value") column.use = ColumnUse::kPhoneValue;
    } else if (k == "address") {
      if (part == "label" || part == "type") column.use = ColumnUse::kAddressLabel;
      if (part == "street") column.use = ColumnUse::kStreet;
      if (part == "city") column.use = ColumnUse::kCity;
      if (part == "pobox") column.use = ColumnUse::kPoBox;
      if (part == "region") column.use = ColumnUse::kState;
      if (part == "postalcode") column.use = ColumnUse::kZip;
      if (part == "country") column.use = ColumnUse::kCountry;
      if (part == "extendedaddress") column.use = ColumnUse::kExtended;
    } else if (k == "organization" && part == "name" && group == 1) {
      column.use = ColumnUse::kCompany;
    }
    return true;
  }
  return false;
}

bool in_headings(const std::vector<Heading>& headings, const std::string& key, Column& column) {
  for (const Heading& h : headings) {
    if (key == h.key) {
      column.use = h.use;
      column.group = h.group;
      return true;
    }
  }
  return false;
}

// Whether a key is a heading of any kind we know.
bool known_heading(const std::string& key) {
  Column ignored;
  if (in_headings(plain_headings(), key, ignored) || google_group_heading(key, ignored)) {
    return true;
  }
  for (const Format& f : formats()) {
    if (in_headings(f.headings, key, ignored)) return true;
  }
  const auto& others = other_heading_words();
  return std::any_of(others.begin(), others.end(), [&](const char* w) { return key == w; });
}

// The plain use of a heading, or of our own field name among other headings.
void plain_use(const std::string& heading, Column& column) {
  const std::string key = heading_key(heading);
  if (in_headings(plain_headings(), key, column)) return;
  if (const auto field = our_field(without_type(heading))) {
    column.use = ColumnUse::kField;
    column.field = *field;
    return;
  }
  for (const Format& f : formats()) {
    if (in_headings(f.headings, key, column)) return;
  }
  column.use = ColumnUse::kLeftOut;
}

// Every value a field name (ours, or another table's with its type), one of them at least ours.
bool names_fields(const std::vector<DelimitedValue>& first) {
  bool ours = false;
  for (const DelimitedValue& v : first) {
    if (v.cut) return false;
    bool typed = false;
    const std::string_view name = without_type(v.text, &typed);
    if (name.empty()) continue;
    if (!is_field_name(name)) return false;
    if (our_field(name)) {
      ours = true;
    } else if (!typed) {
      return false;
    }
  }
  return ours;
}

bool is_email(std::string_view text) {
  const std::size_t at = text.find('@');
  return at != std::string_view::npos && at > 0 && text.find('.', at) != std::string_view::npos &&
         text.find(' ') == std::string_view::npos;
}

bool phone_like(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return is_digit(c) || std::string_view(" -.()/+").find(c) != std::string_view::npos;
  });
}

// abook's csv has no heading: five quoted values a line, the name, an e-mail address, a
// telephone number, the notes and the nick.
bool abook_csv_line(const std::vector<DelimitedValue>& first) {
  if (first.size() != 5 ||
      !std::all_of(first.begin(), first.end(), [](const DelimitedValue& v) { return v.quoted; })) {
    return false;
  }
  const std::string_view mail = trimmed(first[1].text);
  const std::string_view phone = trimmed(first[2].text);
  return !trimmed(first[0].text).empty() && (mail.empty() || is_email(mail)) && phone_like(phone) &&
         !(mail.empty() && phone.empty());
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper(c);
  return out;
}

}  // namespace

std::vector<std::string> ImportLayout::left_out() const {
  std::vector<std::string> out;
  for (const Column& c : columns) {
    if (c.use == ColumnUse::kLeftOut && !trimmed(c.heading).empty()) out.push_back(c.heading);
  }
  return out;
}

bool column_use_of(std::string_view target, Column& column) {
  const std::string t = upper_ascii(trimmed(target));
  column.group = kHome;
  if (t == "-" || t.empty()) {
    column.use = ColumnUse::kLeftOut;
    return true;
  }
  if (const auto field = our_field(t)) {
    column.use = ColumnUse::kField;
    column.field = *field;
    return true;
  }
  const std::pair<const char*, ColumnUse> named[] = {
      {"NAME", ColumnUse::kFullName},      {"COMPANY", ColumnUse::kCompany},
      {"HOME", ColumnUse::kHomePhone},     {"WORK", ColumnUse::kWorkPhone},
      {"MOBILE", ColumnUse::kMobilePhone}, {"BOOKNAME", ColumnUse::kBookName}};
  for (const auto& [name, use] : named) {
    if (t == name) {
      column.use = use;
      return true;
    }
  }
  return false;
}

ImportLayout layout_of_first_line(const std::vector<DelimitedValue>& first,
                                  const std::vector<ColumnChoice>& choices) {
  ImportLayout layout;
  std::vector<std::string> keys;
  std::size_t filled = 0;
  std::size_t known = 0;
  bool chosen = false;
  for (const DelimitedValue& v : first) {
    keys.push_back(heading_key(v.text));
    if (trimmed(v.text).empty()) continue;
    ++filled;
    if (!v.cut && known_heading(keys.back())) ++known;
    for (const ColumnChoice& c : choices) chosen = chosen || heading_key(c.heading) == keys.back();
  }
  for (const DelimitedValue& v : first) layout.columns.push_back({v.text});

  if (names_fields(first)) {
    layout.format = "our field names";
    for (Column& c : layout.columns) {
      const auto field = our_field(without_type(c.heading));
      c.use = field ? ColumnUse::kField : ColumnUse::kLeftOut;
      c.field = field.value_or(0);
    }
  } else {
    // The known format with the most of the headings, one of them at least its own.
    const Format* best = nullptr;
    std::size_t best_count = 0;
    for (const Format& f : formats()) {
      std::size_t count = 0;
      bool signed_by = false;
      for (const std::string& key : keys) {
        Column ignored;
        if (in_headings(f.headings, key, ignored) ||
            (f.google_groups && google_group_heading(key, ignored))) {
          ++count;
        }
        signed_by = signed_by || std::any_of(f.signature.begin(), f.signature.end(),
                                             [&](const char* s) { return key == s; });
      }
      if (signed_by && count >= 2 && count > best_count) {
        best = &f;
        best_count = count;
      }
    }
    if (best == nullptr && !chosen && known * 2 <= filled) {
      if (abook_csv_line(first)) {
        layout.format = "abook csv";
        layout.columns = {{"", ColumnUse::kFullName},
                          {""},
                          {"", ColumnUse::kHomePhone},
                          {"", ColumnUse::kNote},
                          {""}};
        return layout;
      }
      layout.columns.clear();
      return layout;  // positional
    }
    layout.format = best != nullptr ? best->name : "column names";
    for (std::size_t i = 0; i < layout.columns.size(); ++i) {
      Column& c = layout.columns[i];
      if (best == nullptr || !(in_headings(best->headings, keys[i], c) ||
                               (best->google_groups && google_group_heading(keys[i], c)))) {
        plain_use(c.heading, c);
      }
    }
  }
  layout.heading = true;
  for (const ColumnChoice& choice : choices) {
    for (Column& c : layout.columns) {
      if (heading_key(c.heading) == heading_key(choice.heading))
        (void)column_use_of(choice.target, c);
    }
  }
  return layout;
}

rt::Result<rt::TextEncoding> read_encoding(std::istream& in) {
  rt::EncodingSniffer sniffer;
  std::vector<char> chunk(64 * 1024);
  for (;;) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (!sniffer.take(std::string_view(chunk.data(), got)) || got < chunk.size() || in.bad()) {
      break;
    }
  }
  in.clear();
  in.seekg(0);
  if (!in) return rt::Status::error("the file cannot be read again from its start");
  return sniffer.verdict();
}

namespace {

// Whether a write failed for want of room on its drive (a file size limit is no such want:
// taking entries back does not make an index page fit under it).
bool for_want_of_room(std::string_view message) {
  for (int code : {ENOSPC, EDQUOT}) {
    if (message.find(std::strerror(code)) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

std::string repair_after_stop(App& app, uint32_t before, uint32_t& added) {
  for (;;) {
    std::string error = index_address_file(app);
    if (error.empty() || added == 0 || !for_want_of_room(error)) return error;
    added -= std::max<uint32_t>(1, (added + 3) / 4);
    if (rt::Status s = app.rt.table->take_back_to(before + added); !s) {
      return with_typed_names(app, s.message());
    }
  }
}

std::string use_of_column(const Column& column) {
  switch (column.use) {
    case ColumnUse::kLeftOut:
      return "left out";
    case ColumnUse::kField:
      return address_fields()[column.field].name + " (as read)";
    case ColumnUse::kLast:
      return "LASTNAME";
    case ColumnUse::kFirst:
      return "FIRSTNAME";
    case ColumnUse::kMiddle:
      return "MIDINIT (its first letter)";
    case ColumnUse::kTitle:
      return "TITLE";
    case ColumnUse::kFullName:
      return "LASTNAME, FIRSTNAME, MIDINIT (the name, split)";
    case ColumnUse::kCompany:
      return "LASTNAME when there is no person's name";
    case ColumnUse::kStreet:
      return "ADDR1 (and ADDR2 from its second line)";
    case ColumnUse::kStreet2:
    case ColumnUse::kStreet3:
    case ColumnUse::kExtended:
    case ColumnUse::kPoBox:
      return "ADDR2 (a further address line)";
    case ColumnUse::kCity:
      return "CITY";
    case ColumnUse::kState:
      return "STATE";
    case ColumnUse::kZip:
      return "ZIP (and ZIP2 from 12345-6789)";
    case ColumnUse::kCountry:
      return "left out (the country)";
    case ColumnUse::kHomePhone:
      return "ACDE and PHONE";
    case ColumnUse::kWorkPhone:
      return "WACDE and WPHONE";
    case ColumnUse::kMobilePhone:
    case ColumnUse::kOtherPhone:
      return "ACDE and PHONE when there is no home number";
    case ColumnUse::kPhoneLabel:
    case ColumnUse::kAddressLabel:
      return "which number or address its group is";
    case ColumnUse::kPhoneValue:
      return "a telephone number, by its label";
    case ColumnUse::kNote:
      return "NOTE";
    case ColumnUse::kBookName:
      return "BOOK (the book of that name)";
  }
  return "left out";
}

std::vector<std::string> known_formats() {
  std::vector<std::string> names;
  for (const Format& f : formats()) names.push_back(f.name);
  names.push_back("abook csv");
  return names;
}

// --- Building an entry from a row -------------------------------------------------------------

namespace {

struct AddressParts {
  std::string street, street2, street3, city, state, zip, po_box, extended, country, label;
  bool any() const {
    return !(street.empty() && street2.empty() && street3.empty() && city.empty() &&
             state.empty() && zip.empty() && po_box.empty() && extended.empty());
  }
};

struct Telephone {
  ColumnUse kind;
  int group;
  std::string text;
};

// Line breaks, tabs and other control codes as blanks, no blanks at either end.
std::string plain_text(std::string_view text) {
  std::string out(trimmed(text));
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return std::string(trimmed(out));
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    std::string line = plain_text(text.substr(start, end - start));
    if (!line.empty()) lines.push_back(std::move(line));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    std::size_t end = at;
    while (end < text.size() && text[end] != ' ') ++end;
    if (end > at) words.emplace_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

std::string joined(const std::vector<std::string>& words, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) out += (out.empty() ? "" : " ") + words[i];
  return out;
}

bool is_initial(std::string_view word) {
  return (word.size() == 1 && is_letter(word[0])) ||
         (word.size() == 2 && is_letter(word[0]) && word[1] == '.');
}

bool is_name_title(std::string_view word) {
  std::string w = upper_ascii(word);
  if (!w.empty() && w.back() == '.') w.pop_back();
  for (const char* t : {"MR", "MRS", "MS", "MISS", "DR", "PROF", "REV", "SIR", "HERR", "FRAU"}) {
    if (w == t) return true;
  }
  return false;
}

struct SplitName {
  std::string title, first, initial, last;
};

// "Last, First M." or "[Title] First M. Last".
SplitName split_name(std::string_view text) {
  SplitName name;
  const std::string whole = plain_text(text);
  const std::size_t comma = whole.find(',');
  std::vector<std::string> words;
  if (comma != std::string::npos) {
    name.last = plain_text(whole.substr(0, comma));
    words = words_of(whole.substr(comma + 1));
  } else {
    words = words_of(whole);
    if (!words.empty()) {
      name.last = words.back();
      words.pop_back();
    }
  }
  std::size_t from = 0;
  if (!words.empty() && is_name_title(words.front()) &&
      (words.size() > 1 || comma == std::string::npos)) {
    name.title = words.front();
    from = 1;
  }
  std::size_t to = words.size();
  if (to > from + 1 && is_initial(words[to - 1])) {
    name.initial = words[to - 1].substr(0, 1);
    --to;
  }
  name.first = joined(words, from, to);
  return name;
}

// Digits of a telephone number that is a plain home or work number (7 digits, or 10 with the
// area code; a leading 1 dropped), else nothing.
std::optional<std::string> number_digits(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (is_digit(c)) {
      digits += c;
    } else if (std::string_view(" -.()/+").find(c) == std::string_view::npos) {
      return std::nullopt;
    }
  }
  if (digits.size() == 11 && digits.front() == '1') digits.erase(0, 1);
  if (digits.size() != 7 && digits.size() != 10) return std::nullopt;
  return digits;
}

// The kind a Google label names.
ColumnUse kind_of_label(std::string_view label) {
  const std::string l = upper_ascii(label);
  if (l.find("FAX") != std::string::npos || l.find("PAGER") != std::string::npos) {
    return ColumnUse::kLeftOut;
  }
  if (l.find("HOME") != std::string::npos) return ColumnUse::kHomePhone;
  if (l.find("WORK") != std::string::npos) return ColumnUse::kWorkPhone;
  if (l.find("MOBILE") != std::string::npos || l.find("CELL") != std::string::npos) {
    return ColumnUse::kMobilePhone;
  }
  return ColumnUse::kOtherPhone;
}

// The first of the values Google puts in one cell (" ::: " between them).
std::string first_of_list(std::string_view text) {
  const std::size_t sep = text.find(":::");
  return plain_text(text.substr(0, sep));
}

// The pieces of a group or category list: Google's "* myContacts ::: Friends", Outlook's
// "Friends;Family".
std::vector<std::string> list_items(std::string_view text) {
  std::vector<std::string> items;
  std::string item;
  const auto flush = [&] {
    std::string_view t = trimmed(item);
    while (!t.empty() && (t.front() == '*' || t.front() == ' ')) t.remove_prefix(1);
    if (!t.empty()) items.emplace_back(t);
    item.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 3, ":::") == 0) {
      flush();
      i += 2;
    } else if (text[i] == ';' || text[i] == ',' || text[i] == '\n') {
      flush();
    } else {
      item += text[i];
    }
  }
  flush();
  return items;
}

class EntryBuilder {
 public:
  EntryBuilder(const SharedState& vars, ImportedEntry& entry) : vars_(vars), entry_(entry) {
    entry_.fields.assign(kAddressFieldCount, std::string());
  }

  void take(const Column& column, const DelimitedValue& value) {
    if (value.lost > 0 && column.use != ColumnUse::kLeftOut && !trimmed(value.text).empty()) {
      entry_.lost.push_back(label(column) + " \"" + cp437_as_utf8(plain_text(value.text)) + "\"");
    }
    const std::string& text = value.text;
    switch (column.use) {
      case ColumnUse::kLeftOut:
        return;
      case ColumnUse::kField: {
        // As read, but a line break kept in quotes is a blank, as in a file without a heading.
        std::string as_read = text;
        std::replace(as_read.begin(), as_read.end(), '\n', ' ');
        raw_[column.field] = {std::move(as_read), value.cut};
        return;
      }
      case ColumnUse::kLast:
        set_once(last_, text);
        return;
      case ColumnUse::kFirst:
        set_once(first_, text);
        return;
      case ColumnUse::kMiddle:
        set_once(middle_, text);
        return;
      case ColumnUse::kTitle:
        set_once(title_, text);
        return;
      case ColumnUse::kFullName:
        set_once(full_, text);
        return;
      case ColumnUse::kCompany:
        set_once(company_, text);
        return;
      case ColumnUse::kNote:
        if (!plain_text(text).empty()) notes_.push_back(plain_text(text));
        return;
      case ColumnUse::kBookName:
        for (const std::string& item : list_items(text)) books_.push_back(item);
        return;
      case ColumnUse::kPhoneLabel:
        labels_[column.group] = plain_text(text);
        return;
      case ColumnUse::kAddressLabel:
        addresses_[column.group].label = plain_text(text);
        return;
      case ColumnUse::kPhoneValue:
      case ColumnUse::kHomePhone:
      case ColumnUse::kWorkPhone:
      case ColumnUse::kMobilePhone:
      case ColumnUse::kOtherPhone:
        if (!first_of_list(text).empty()) {
          telephones_.push_back({column.use, column.group, first_of_list(text)});
        }
        return;
      default:
        take_address(column, text);
        return;
    }
  }

  void finish() {
    fill_name();
    fill_address();
    fill_telephones();
    store(NOTE, join_notes());
    fill_book();
    for (const auto& [field, value] : raw_) store_raw(field, value.first, value.second);
    entry_.named = !trimmed(entry_.fields[LASTNAME]).empty();
    const auto& widths = address_fields();
    for (std::size_t f = 0; f < kAddressFieldCount; ++f) entry_.fields[f].resize(widths[f].length, ' ');
  }

 private:
  static std::string label(const Column& column) {
    return column.heading.empty() ? "a value" : cp437_as_utf8(plain_text(column.heading));
  }
  static void set_once(std::string& to, const std::string& text) {
    if (to.empty()) to = plain_text(text);
  }

  void take_address(const Column& column, const std::string& text) {
    AddressParts& a = addresses_[column.group];
    switch (column.use) {
      case ColumnUse::kStreet:
        // A street of several lines (Google, Evolution) keeps its line breaks here.
        if (a.street.empty()) a.street = std::string(trimmed(text));
        break;
      case ColumnUse::kStreet2:
        set_once(a.street2, text);
        break;
      case ColumnUse::kStreet3:
        set_once(a.street3, text);
        break;
      case ColumnUse::kCity:
        set_once(a.city, text);
        break;
      case ColumnUse::kState:
        set_once(a.state, text);
        break;
      case ColumnUse::kZip:
        set_once(a.zip, text);
        break;
      case ColumnUse::kPoBox:
        set_once(a.po_box, text);
        break;
      case ColumnUse::kExtended:
        set_once(a.extended, text);
        break;
      case ColumnUse::kCountry:
        set_once(a.country, text);
        break;
      default:
        break;
    }
  }

  // Stores a code page 437 value into a field, noting it when it is cut.
  void store(Field f, const std::string& text, bool cut = false) {
    const std::size_t width = address_fields()[f].length;
    if (text.size() > width || cut) {
      entry_.cut.push_back(address_fields()[f].name + " \"" + cp437_as_utf8(text) + "\" cut to " +
                           std::to_string(width) + " characters");
    }
    entry_.fields[f] = text.substr(0, width);
  }
  void store_raw(std::size_t f, const std::string& text, bool cut) {
    store(static_cast<Field>(f), text, cut);
  }

  void fill_name() {
    SplitName name;
    if (last_.empty() && first_.empty() && !full_.empty()) name = split_name(full_);
    std::string last = !last_.empty() ? last_ : name.last;
    std::string first = !first_.empty() ? first_ : name.first;
    const std::string middle = !middle_.empty() ? middle_ : name.initial;
    const std::string title = !title_.empty() ? title_ : name.title;
    // An entry without a family name files under its company, or else its first name.
    if (last.empty()) last = !company_.empty() ? company_ : std::exchange(first, std::string());
    store(LASTNAME, last);
    store(FIRSTNAME, first);
    store(MIDINIT, middle.substr(0, 1));
    store(TITLE, title);
  }

  void fill_address() {
    const AddressParts* chosen = nullptr;
    for (const auto& [group, a] : addresses_) {
      if (!a.any()) continue;
      const bool home = group == kHome || upper_ascii(a.label).find("HOME") != std::string::npos;
      if (home) {
        chosen = &a;
        break;
      }
      if (chosen == nullptr) chosen = &a;
    }
    if (chosen == nullptr) return;
    std::vector<std::string> lines = lines_of(chosen->street);
    for (const std::string* more :
         {&chosen->street2, &chosen->street3, &chosen->extended, &chosen->po_box}) {
      if (!more->empty()) lines.push_back(*more);
    }
    if (!lines.empty()) store(ADDR1, lines[0]);
    if (lines.size() > 1) store(ADDR2, lines[1]);
    for (std::size_t i = 2; i < lines.size(); ++i) {
      entry_.cut.push_back("address line \"" + cp437_as_utf8(lines[i]) + "\" left out");
    }
    store(CITY, chosen->city);
    store(STATE, chosen->state);
    // "62701-1234": the ZIP code and its extension.
    const std::string& zip = chosen->zip;
    if (zip.size() == 10 && zip[5] == '-' && std::all_of(zip.begin(), zip.begin() + 5, is_digit) &&
        std::all_of(zip.begin() + 6, zip.end(), is_digit)) {
      store(ZIP, zip.substr(0, 5));
      store(ZIP2, zip.substr(6));
    } else {
      store(ZIP, zip);
    }
  }

  void fill_telephones() {
    const Telephone* home = nullptr;
    const Telephone* work = nullptr;
    const Telephone* mobile = nullptr;
    const Telephone* other = nullptr;
    for (const Telephone& t : telephones_) {
      ColumnUse kind = t.kind;
      if (kind == ColumnUse::kPhoneValue) {
        const auto label = labels_.find(t.group);
        kind = kind_of_label(label == labels_.end() ? "" : label->second);
      }
      const Telephone** slot = kind == ColumnUse::kHomePhone     ? &home
                               : kind == ColumnUse::kWorkPhone   ? &work
                               : kind == ColumnUse::kMobilePhone ? &mobile
                               : kind == ColumnUse::kOtherPhone  ? &other
                                                                 : nullptr;
      if (slot != nullptr && *slot == nullptr) *slot = &t;
    }
    if (home == nullptr) home = mobile != nullptr ? mobile : other;
    store_number(home, ACDE, PHONE, "Home");
    store_number(work, WACDE, WPHONE, "Work");
  }

  void store_number(const Telephone* t, Field area, Field number, const char* name) {
    if (t == nullptr) return;
    const std::optional<std::string> digits = number_digits(t->text);
    if (!digits) {
      odd_numbers_.push_back(std::string(name) + " " + t->text);
      return;
    }
    const std::size_t split = digits->size() - 7;
    store(area, digits->substr(0, split));
    store(number, digits->substr(split));
  }

  std::string join_notes() const {
    std::string out;
    for (const std::vector<std::string>* pieces : {&notes_, &odd_numbers_}) {
      for (const std::string& piece : *pieces) out += (out.empty() ? "" : "; ") + piece;
    }
    return out;
  }

  void fill_book() {
    for (const std::string& item : books_) {
      if (item.size() == 1 && upper(item[0]) >= 'A' && upper(item[0]) <= 'Z') {
        store(BOOK, std::string(1, upper(item[0])));
        return;
      }
      const std::string wanted = upper_text(item);
      for (const std::string* book : {&vars_.PER_BOOK1, &vars_.PER_BOOK2, &vars_.PER_BOOK3,
                                      &vars_.PER_BOOK4, &vars_.PER_BOOK5}) {
        const std::string named = trim_right(*book);
        if (!named.empty() && named.front() != ' ' && upper_text(named) == wanted) {
          store(BOOK, named.substr(0, 1));
          return;
        }
      }
    }
  }

  const SharedState& vars_;
  ImportedEntry& entry_;
  std::string last_, first_, middle_, title_, full_, company_;
  std::vector<std::string> notes_, odd_numbers_, books_;
  std::map<int, AddressParts> addresses_;
  std::map<int, std::string> labels_;
  std::vector<Telephone> telephones_;
  std::map<std::size_t, std::pair<std::string, bool>> raw_;
};

std::vector<std::size_t> field_widths() {
  std::vector<std::size_t> widths;
  for (const rt::FieldSpec& f : address_fields()) widths.push_back(f.length);
  return widths;
}

}  // namespace

TextImport::TextImport(std::istream& in, rt::TextEncoding encoding, const SharedState& vars,
                       std::vector<ColumnChoice> choices)
    : reader_(in, field_widths(), {encoding, rt::kTellSeparator}),
      vars_(vars),
      choices_(std::move(choices)) {}

bool TextImport::start(ImportedEntry& entry) {
  started_ = true;
  if (!reader_.next_row(row_, std::vector<std::size_t>(kMostColumns, kHeadingKeep), 0)) {
    return false;
  }
  if (!reader_.error().empty()) {
    failed_at_ = reader_.line();
    return false;
  }
  layout_ = layout_of_first_line(row_, choices_);
  if (layout_.columns.empty()) {
    keep_ = field_widths();
    positional(row_, entry);
    return true;
  }
  keep_.clear();
  for (const Column& c : layout_.columns) {
    keep_.push_back(c.use == ColumnUse::kLeftOut ? 0 : kMappedKeep);
  }
  if (layout_.heading) {
    reader_.quotes_hold_line_ends();
    return next(entry);
  }
  mapped(row_, entry);
  return true;
}

bool TextImport::next(ImportedEntry& entry) {
  if (!started_) return start(entry);
  if (!reader_.next_row(row_, keep_, 0)) return false;
  if (!reader_.error().empty()) {
    // The read failed inside this line: what was read of it is no entry.
    failed_at_ = reader_.line();
    return false;
  }
  if (layout_.columns.empty()) {
    positional(row_, entry);
  } else {
    mapped(row_, entry);
  }
  return true;
}

void TextImport::positional(const std::vector<DelimitedValue>& row, ImportedEntry& entry) const {
  const auto& fields = address_fields();
  entry.fields.resize(kAddressFieldCount);
  entry.named = true;
  entry.line = reader_.line();
  entry.cut.clear();
  entry.lost.clear();
  for (std::size_t f = 0; f < kAddressFieldCount; ++f) {
    std::string& to = entry.fields[f];
    to.clear();
    if (f < row.size()) {
      const DelimitedValue& v = row[f];
      to.assign(v.text, 0, fields[f].length);
      if (v.cut || v.text.size() > fields[f].length) {
        entry.cut.push_back(fields[f].name + " cut to " + std::to_string(fields[f].length) +
                            " characters");
      }
      if (v.lost > 0) entry.lost.push_back(fields[f].name + " \"" + cp437_as_utf8(to) + "\"");
    }
    to.resize(fields[f].length, ' ');
  }
}

void TextImport::mapped(const std::vector<DelimitedValue>& row, ImportedEntry& entry) const {
  entry.line = reader_.line();
  entry.cut.clear();
  entry.lost.clear();
  EntryBuilder builder(vars_, entry);
  for (std::size_t i = 0; i < row.size() && i < layout_.columns.size(); ++i) {
    builder.take(layout_.columns[i], row[i]);
  }
  builder.finish();
}

}  // namespace plova
