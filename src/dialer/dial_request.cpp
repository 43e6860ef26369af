#include "dialer/dial_request.h"

#include <algorithm>

namespace plova {
namespace {

bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string split(std::string_view number) {
  return std::string(number.substr(0, 3)) + "-" + std::string(number.substr(3));
}

}  // namespace

bool valid_phone_number(std::string_view number) {
  return number.size() == 7 && all_digits(number) && number.substr(0, 3) != "555" &&
         number[0] != '0' && number[0] != '1';
}

bool valid_area_code(std::string_view area_code) {
  return area_code.size() == 3 && all_digits(area_code) && area_code[0] != '0' &&
         area_code[0] != '1';
}

DialRequest dial_request(std::string_view HOW, std::string_view TEMP_AC, std::string_view TEMP_PH) {
  const std::string number(TEMP_PH);
  const std::string area(TEMP_AC);
  if (HOW == "LA") return {area + number, "(" + area + ") " + split(number), 34};
  if (HOW == "LD") return {"1" + area + number, "1-(" + area + ") " + split(number), 32};
  return {number, split(number), 36};
}

}  // namespace plova
