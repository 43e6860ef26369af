#include "reports/printer_codes.h"

#include <gtest/gtest.h>

#include "app/shared_state.h"

namespace plova {
namespace {

struct CodeCase {
  const char* text;
  std::string bytes;
};

TEST(PrinterCodes, ConvertsCodeTexts) {
  const CodeCase cases[] = {
      {"27/15", "\x1B\x0F"},
      {"27//15", "\x1B\x0F"},
      {"/27/15/", "\x1B\x0F"},
      {"27 / 15", "\x1B\x0F"},
      {"27/64/27/15", std::string("\x1B\x40\x1B\x0F")},
      {"256", std::string(1, '\0')},
      {"511/65535", std::string("\xFF\xFF")},
      {"", ""},
      {"27/A/-3/1.5/1 5/ /15", "\x1B\x0F"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(convert_printer_code(c.text), c.bytes) << "text: \"" << c.text << "\"";
  }
}

TEST(PrinterCodes, FirstSetupTextsGiveTheStartUpStrings) {
  SharedState start;
  SharedState vars;
  vars.PER_REG = "18/27/80";
  vars.PER_SIX = "27/50";
  vars.PER_EIGHT = "27/48";
  vars.PER_CON = "27/15";
  vars.PER_BKSP = "27/48";
  vars.PER_REGZ = vars.PER_CONZ = vars.PER_SIXZ = vars.PER_EIGHTZ = vars.PER_BKSPZ = "x";
  PRT_CNVT(vars);
  EXPECT_EQ(vars.PER_REGZ, start.PER_REGZ);
  EXPECT_EQ(vars.PER_CONZ, start.PER_CONZ);
  EXPECT_EQ(vars.PER_SIXZ, start.PER_SIXZ);
  EXPECT_EQ(vars.PER_EIGHTZ, start.PER_EIGHTZ);
  EXPECT_EQ(vars.PER_BKSPZ, start.PER_BKSPZ);
}

}  // namespace
}  // namespace plova
