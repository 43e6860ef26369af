// A dial request: which number of an entry is dialled and how (local, with the area code, or as
// a toll call), checked before it reaches the modem, and turned into the digits of the dial
// command and the number as the calling screen shows it. Only digits ever reach the modem: an
// imported entry may hold anything in its telephone fields, and the modem would carry out
// whatever follows the dial prefix.
#pragma once

#include <string>
#include <string_view>

namespace plova {

// A seven-digit number that begins with neither 0, 1 nor 555.
bool valid_phone_number(std::string_view number);
// A three-digit area code that begins with neither 0 nor 1.
bool valid_area_code(std::string_view area_code);

struct DialRequest {
  std::string digits;    // after the dial prefix
  std::string shown;     // as the calling screen shows it
  int shown_column = 0;  // on row 14
};

// HOW is "LL" (local), "LA" (area code and local number) or "LD" (toll call).
DialRequest dial_request(std::string_view HOW, std::string_view TEMP_AC, std::string_view TEMP_PH);

}  // namespace plova
