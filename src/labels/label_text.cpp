#include "labels/label_text.h"

#include "records/record_text.h"

namespace plova {
namespace {

// " " without an initial, else " Q. ": what stands between a first and a last name.
std::string initial_part(std::string_view initial) {
  return is_blank(initial) ? std::string(" ") : " " + trim_right(initial) + ". ";
}

std::string title_part(std::string_view title) {
  return is_blank(title) ? std::string() : trim_right(title) + " ";
}

std::size_t length_without_leading_blanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? 0 : text.size() - first;
}

std::string first_character(std::string_view text) {
  return std::string(1, text.empty() ? ' ' : text[0]);
}

}  // namespace

std::string entry_name_line(const rt::Table& record) {
  const std::string title = title_part(record.field("TITLE"));
  const std::string first = record.field("FIRSTNAME");
  const std::string rest =
      initial_part(record.field("MIDINIT")) + trim_right(record.field("LASTNAME"));
  std::string line = title + trim_right(first) + rest;
  if (length_without_leading_blanks(line) <= static_cast<std::size_t>(kLabelWidth)) return line;
  return title + first_character(first) + (is_blank(first) ? " " : ".") + rest;
}

std::string envelope_name_line(const rt::Table& record) {
  const std::string title = record.field("TITLE");
  return (is_blank(title) ? std::string() : title + " ") + trim_right(record.field("FIRSTNAME")) +
         initial_part(record.field("MIDINIT")) + trim_right(record.field("LASTNAME"));
}

std::string owner_name_line(const SharedState& vars) {
  return trim_right(vars.PER_FSTNAM) + initial_part(vars.PER_INIT) + trim_right(vars.PER_LSTNAM);
}

std::string return_label_name_line(const SharedState& vars) {
  std::string line = owner_name_line(vars);
  if (line.size() <= static_cast<std::size_t>(kLabelWidth)) return line;
  return first_character(vars.PER_FSTNAM) + "." + initial_part(vars.PER_INIT) +
         trim_right(vars.PER_LSTNAM);
}

AddressParts entry_address(const rt::Table& record, std::string name_line) {
  return {std::move(name_line),  record.field("ADDR1"), record.field("ADDR2"), record.field("CITY"),
          record.field("STATE"), record.field("ZIP"),   record.field("ZIP2")};
}

AddressParts owner_address(const SharedState& vars, std::string name_line) {
  return {std::move(name_line),      vars.PER_ADDR1,          vars.PER_ADDR2, vars.PER_CITY,
          padded(vars.PER_STATE, 2), padded(vars.PER_ZIP, 5), vars.PER_ZIP2};
}

std::string label_city_line(std::string_view city, std::string_view state) {
  return trim_right(city) + ", " + std::string(state);
}

std::string label_zip_line(std::string_view zip, std::string_view zip2) {
  return is_blank(zip2) ? std::string(zip) : std::string(zip) + "-" + std::string(zip2);
}

Label address_block(const AddressParts& a) {
  Label label{{0, 0, a.name_line}};
  const bool both = !is_blank(a.addr1) && !is_blank(a.addr2);
  if (both) {
    label.push_back({1, 0, trim_right(a.addr1)});
    label.push_back({2, 0, trim_right(a.addr2)});
  } else {
    label.push_back({1, 0, trim_right(is_blank(a.addr1) ? a.addr2 : a.addr1)});
  }
  const int city_row = both ? 3 : 2;
  label.push_back({city_row, 0, label_city_line(a.city, a.state)});
  label.push_back({city_row + 1, 0, label_zip_line(a.zip, a.zip2)});
  return label;
}

Label trial_label() {
  Label label;
  for (int i = 0; i < 5; ++i) {
    const std::string digits(3, static_cast<char>('1' + i));
    label.push_back({i, 0, digits + std::string(29, '-') + digits});
  }
  return label;
}

int label_centre_column(std::string_view text) {
  // Half of the free columns, a half raised: (35 - n + 1) / 2 rounded down.
  const int free_columns = kLabelWidth - static_cast<int>(text.size());
  const int doubled = free_columns + 1;
  return doubled >= 0 ? doubled / 2 : -((-doubled + 1) / 2);
}

Label owner_header_lines(const SharedState& vars) {
  std::string first = trim_right(vars.PER_FSTNAM);
  if (!is_blank(vars.PER_INIT)) first += " " + trim_right(vars.PER_INIT) + ".";
  const std::string last = trim_right(vars.PER_LSTNAM) + "'s";
  return {{0, label_centre_column(first), first}, {1, label_centre_column(last), last}};
}

}  // namespace plova
