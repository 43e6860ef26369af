#include "reports/printer_codes.h"

#include "app/shared_state.h"

namespace plova {
namespace {

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Appends the token's byte when it is a whole decimal number; tokens outside the notation
// (letters, signs, fractions, inner blanks) are skipped so that the conversion never fails.
void append_token(std::string_view token, std::string& out) {
  token = trim_blanks(token);
  if (token.empty()) return;
  unsigned value = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return;
    value = (value * 10 + static_cast<unsigned>(c - '0')) & 0xFFFFu;
  }
  out += static_cast<char>(value & 0xFFu);
}

}  // namespace

std::string convert_printer_code(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    std::size_t slash = text.find('/');
    append_token(text.substr(0, slash), out);
    if (slash == std::string_view::npos) break;
    text.remove_prefix(slash + 1);
  }
  return out;
}

void PRT_CNVT(SharedState& vars) {
  vars.PER_REGZ = convert_printer_code(vars.PER_REG);
  vars.PER_CONZ = convert_printer_code(vars.PER_CON);
  vars.PER_SIXZ = convert_printer_code(vars.PER_SIX);
  vars.PER_EIGHTZ = convert_printer_code(vars.PER_EIGHT);
  vars.PER_BKSPZ = convert_printer_code(vars.PER_BKSP);
}

}  // namespace plova
