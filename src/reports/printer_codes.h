// Printer control codes: the user types each code as decimal character codes separated by "/";
// the reports send the converted byte strings.
#pragma once

#include <string>
#include <string_view>

namespace plova {

struct SharedState;

// Converts one code text: each non-empty token between slashes that reads as a whole decimal
// number (blanks around it ignored) contributes its low eight bits; other tokens add nothing.
std::string convert_printer_code(std::string_view text);

// Replaces the five control strings from their code texts.
void PRT_CNVT(SharedState& vars);

}  // namespace plova
