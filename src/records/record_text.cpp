#include "records/record_text.h"

#include <array>

#include "screen/picture.h"

namespace plova {

bool is_blank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

std::string trim_right(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1));
}

std::string upper_text(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = rt::upper_ascii(c);
  return out;
}

std::string padded(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string name_key(std::string_view last, std::string_view first, std::string_view initial) {
  return upper_text(padded(last, 22) + padded(first, 14) + padded(initial, 1));
}

std::string split_phone(std::string_view number) {
  const std::string seven = padded(number, 7);
  return seven.substr(0, 3) + "-" + seven.substr(3, 4);
}

std::string phone_text(std::string_view label, std::string_view area, std::string_view number) {
  return std::string(label) + std::string(area) + ") " + split_phone(number);
}

std::string first_name_and_initial(std::string_view first, std::string_view initial) {
  const std::string name = trim_right(first);
  return is_blank(initial) ? name + " " : name + " " + std::string(initial) + ".";
}

std::string title_and_book(std::string_view title, std::string_view book) {
  return "TITLE: " + trim_right(title) + "  BOOK: " + std::string(book);
}

std::string city_state_zip(std::string_view city, std::string_view state, std::string_view zip,
                           std::string_view zip2) {
  std::string line = trim_right(city) + " " + std::string(state) + " " + std::string(zip);
  if (zip2 != "    ") line += "-" + std::string(zip2);
  return line;
}

std::optional<std::string> book_name(const SharedState& vars, char code) {
  if (code == ' ') return std::nullopt;
  const std::array<const std::string*, 5> books = {
      &vars.PER_BOOK1, &vars.PER_BOOK2, &vars.PER_BOOK3, &vars.PER_BOOK4, &vars.PER_BOOK5};
  for (const std::string* name : books) {
    if (!name->empty() && (*name)[0] == code) return trim_right(*name);
  }
  return std::nullopt;
}

std::string book_entry_name(const SharedState& vars, char code) {
  if (code == ' ') return "NON CODED";
  return book_name(vars, code).value_or(std::string(1, code));
}

}  // namespace plova
