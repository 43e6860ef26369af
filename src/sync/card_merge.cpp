#include "sync/card_merge.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <set>

#include "exchange/vcard.h"

namespace plova {
namespace {

struct Unit {
  const char* name;
  std::size_t first;  // field indices in record order, first to last
  std::size_t last;
};

// The fields a card holds together in one property.
constexpr Unit kUnits[] = {
    {"name", 0, 3},   {"address", 4, 9}, {"home telephone", 10, 11}, {"work telephone", 12, 13},
    {"note", 14, 14}, {"book", 15, 15},
};

std::string_view without_trailing_blanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string_view field_at(const RecordFields& fields, std::size_t i) {
  return i < fields.size() ? without_trailing_blanks(fields[i]) : std::string_view();
}

bool same_unit(const RecordFields& a, const RecordFields& b, const Unit& unit) {
  for (std::size_t i = unit.first; i <= unit.last; ++i) {
    if (field_at(a, i) != field_at(b, i)) return false;
  }
  return true;
}

void take_unit(RecordFields& into, const RecordFields& from, const Unit& unit) {
  for (std::size_t i = unit.first; i <= unit.last; ++i) {
    into[i] = i < from.size() ? from[i] : std::string();
  }
}

std::string upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The logical lines of a card's text: folding undone, line ends taken off.
std::vector<std::string> unfolded_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty()) {
      lines.back().append(line.substr(1));
    } else if (!line.empty()) {
      lines.emplace_back(line);
    }
    from = end + 1;
  }
  return lines;
}

// A content line's property name in capitals, without its group ("item1.TEL" is TEL).
std::string name_of_line(std::string_view line) {
  const std::size_t end = line.find_first_of(";:");
  std::string_view name = line.substr(0, end);
  if (const std::size_t dot = name.find('.'); dot != std::string_view::npos) {
    name.remove_prefix(dot + 1);
  }
  return upper(name);
}

std::string value_of_line(std::string_view line) {
  // The value starts after the first colon outside a quoted parameter value.
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ':' && !quoted) return std::string(line.substr(i + 1));
  }
  return {};
}

std::string digits_of(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c >= '0' && c <= '9') out += c;
  }
  // A leading country code 1 names the same number as the number without it.
  if (out.size() == 11 && out[0] == '1') out.erase(0, 1);
  return out;
}

std::vector<std::string> lines_named(const std::vector<std::string>& lines,
                                     const std::string& name) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (name_of_line(line) == name) out.push_back(line);
  }
  return out;
}

// The properties a card of ours holds that are the entry's content.
bool is_content_property(const std::string& name) {
  return name != "BEGIN" && name != "END" && name != "VERSION" && name != "PRODID" &&
         name != "UID" && name != "REV";
}

std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

bool same_fields(const RecordFields& a, const RecordFields& b) {
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (field_at(a, i) != field_at(b, i)) return false;
  }
  return true;
}

MergedFields merge_fields(const std::optional<RecordFields>& base, const RecordFields& local,
                          const RecordFields& remote, Prefer prefer) {
  MergedFields merged;
  merged.fields = local;
  merged.fields.resize(16);
  for (const Unit& unit : kUnits) {
    if (same_unit(local, remote, unit)) continue;
    const bool local_changed = !base || !same_unit(*base, local, unit);
    const bool remote_changed = !base || !same_unit(*base, remote, unit);
    if (local_changed && remote_changed) {
      merged.conflicts.push_back(unit.name);
      if (prefer == Prefer::kServer) take_unit(merged.fields, remote, unit);
    } else if (remote_changed) {
      take_unit(merged.fields, remote, unit);
    }
  }
  return merged;
}

std::string content_hash(std::string_view card_text) {
  rt::Result<std::vector<rt::Vcard>> cards = rt::parse_vcards(card_text);
  std::vector<std::string> lines;
  if (cards && cards->size() == 1) {
    for (const rt::VcardProperty& p : cards->front().properties) {
      if (p.name == "PRODID" || p.name == "REV" || p.name.starts_with("X-RADICALE")) continue;
      std::vector<std::string> parameters;
      for (const rt::VcardParameter& parameter : p.parameters) {
        std::vector<std::string> values;
        for (const std::string& v : parameter.values) values.push_back(lower(v));
        std::sort(values.begin(), values.end());
        std::string joined = parameter.name + "=";
        for (const std::string& v : values) joined += v + ",";
        parameters.push_back(joined);
      }
      std::sort(parameters.begin(), parameters.end());
      std::string line = p.name;
      for (const std::string& parameter : parameters) line += ";" + parameter;
      lines.push_back(line + ":" + p.value);
    }
    std::sort(lines.begin(), lines.end());
  } else {
    lines = unfolded_lines(card_text);
  }
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a(all)));
  return hex;
}

std::string uid_of_card(std::string_view card_text) {
  for (const std::string& line : unfolded_lines(card_text)) {
    if (name_of_line(line) == "UID") return value_of_line(line);
  }
  return {};
}

std::string patched_card(std::string_view server_card, std::string_view ours_before,
                         std::string_view ours_after, std::string_view uid) {
  const std::vector<std::string> server = unfolded_lines(server_card);
  const std::vector<std::string> before = unfolded_lines(ours_before);
  const std::vector<std::string> after = unfolded_lines(ours_after);

  std::set<std::string> changed;
  for (const std::vector<std::string>* lines : {&before, &after}) {
    for (const std::string& line : *lines) {
      const std::string name = name_of_line(line);
      if (is_content_property(name) && lines_named(before, name) != lines_named(after, name)) {
        changed.insert(name);
      }
    }
  }
  std::set<std::string> numbers_held;
  for (const std::string& line : lines_named(before, "TEL")) {
    numbers_held.insert(digits_of(value_of_line(line)));
  }

  std::vector<std::string> out;
  std::set<std::string> placed;
  bool has_uid = false;
  auto place = [&](const std::string& name) {
    if (!placed.insert(name).second) return;
    for (const std::string& line : lines_named(after, name)) out.push_back(line);
  };
  for (const std::string& line : server) {
    const std::string name = name_of_line(line);
    if (name == "UID") has_uid = true;
    if (name == "END") {
      for (const std::string& wanted : changed) place(wanted);
      if (!has_uid && !uid.empty()) out.push_back("UID:" + std::string(uid));
      out.push_back(line);
      continue;
    }
    if (changed.count(name) == 0) {
      out.push_back(line);
      continue;
    }
    // A number the entry never held is another client's (a mobile, a fax): it stays.
    if (name == "TEL" && numbers_held.count(digits_of(value_of_line(line))) == 0) {
      out.push_back(line);
      continue;
    }
    place(name);
  }
  std::string text;
  for (const std::string& line : out) text += rt::vcard_folded_line(line);
  return text;
}

}  // namespace plova
