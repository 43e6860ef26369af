#include "labels/envelopes.h"

#include <algorithm>
#include <string_view>

#include "app/validators.h"
#include "labels/label_dialogue.h"
#include "labels/label_text.h"
#include "records/record_screen.h"
#include "records/record_text.h"
#include "reports/printout.h"
#include "runtime/runtime.h"
#include "screen/keys.h"

namespace plova {
namespace {

// An envelope's size as the run uses it: MARG, its width in print columns, and FILL, the rows
// from the last return-address row down to the recipient's name.
// The envelope itself, in inches, is the page of a PDF printout.
struct EnvelopeSize {
  int MARG = 0;
  int FILL = 0;
  double width = 0;
  double height = 0;
};

// The business envelope is a No. 10 and the personal one a No. 6 3/4: 4 1/8 and 3 5/8 inches
// high, which the screens round to 4.1 and 3.6.
constexpr EnvelopeSize kBusiness{95, 8, 9.5, 4.125};
constexpr EnvelopeSize kPersonal{65, 7, 6.5, 3.625};

// The widest a name line can be: title, blank, first name, " Q. ", last name.
constexpr int kLongestNameLine = 6 + 1 + 14 + 4 + 22;
// The recipient's other lines: an address line, the city line (city, ", ", state), and the ZIP
// with its extension from P_MARG + 11.
constexpr int kLongestAddressLine = 30;
constexpr int kLongestCityLine = 23 + 2 + 2;
constexpr int kZipLineReach = 11 + 5;

// Typed sizes are taken in hundredths of an inch, so that rounding a half up is exact.
constexpr long kMinWidth = 500, kMaxWidth = 950, kMinHeight = 250, kMaxHeight = 1100;

long hundredths(double inches) {
  return static_cast<long>(inches * 100 + (inches < 0 ? -0.5 : 0.5));
}

// n / d rounded to the nearest whole number, a half raised (d > 0).
long rounded_quotient(long n, long d) {
  const long twice = 2 * n + d;
  const long q = twice / (2 * d);
  return (twice % (2 * d) != 0 && twice < 0) ? q - 1 : q;
}

void show_size_notice(App& app) {
  clear_rows(app, 4, 24);
  app.rt.set_color(app.vars.BANNER);
  app.rt.screen.frame_double(4, 16, 17, 63);
  app.rt.say(5, 17, "  The MIMIMUM Size The Program CAN HANDLE is ");
  app.rt.say(6, 17, "     5.0 inches wide X 2.0 inches high.      ");
  app.rt.say(7, 17, "  The MAXIMUM Size The Program CAN HANDLE is ");
  app.rt.say(8, 17, "     9.5 inches wide X 11.0 inches high.     ");
  app.rt.say(10, 17, " ENTER A  \"B\"  FOR STANDARD SIZE BUSINESS ENV");
  app.rt.say(11, 17, "     (9.5 inches wide X 4.1 inches high.)    ");
  app.rt.say(12, 17, " ENTER A  \"P\"  FOR STANDARD SIZE PERSONAL ENV");
  app.rt.say(13, 17, "     (6.5 inches wide X 3.6 inches high.)    ");
  app.rt.say(14, 17, " ENTER A  \"X\"  TO PICK ANOTHER ENVELOPE SIZE ");
  app.rt.say(15, 17, " ENTER A  \"Q\"  TO QUIT THE PROGRAM           ");
}

// "B", "P", "X" or "Q" (Esc counts as "Q"); any other answer is refused and asked again.
std::string size_answer(App& app) {
  SharedState& v = app.vars;
  v.ANS = " ";
  clear_menu_rows(app);
  app.rt.set_color(v.SHOW);
  app.rt.say(24, 1, " SELECT ENVELOPE SIZE ");
  app.rt.set_color(v.NORMAL);
  for (;;) {
    if (read_letter(app, 16, 39)) return "Q";
    const std::string& answer = v.ANS.text;
    if (answer == "B" || answer == "P" || answer == "X" || answer == "Q") return answer;
    refusal_signal(app);
  }
}

bool within_bounds(double width, double height) {
  const long w = hundredths(width), h = hundredths(height);
  return w >= kMinWidth && w <= kMaxWidth && h >= kMinHeight && h <= kMaxHeight;
}

// A size label in BANNER at column 14 of `row`, its field in NORMAL directly after it, with no
// blank between (unlike a field placed after the text just written, which keeps one).
void ask_size_field(App& app, int row, std::string_view label, double& inches) {
  const int kLabelCol = 14;
  app.rt.set_color(app.vars.BANNER);
  app.rt.say(row, kLabelCol, label);
  app.rt.set_color(app.vars.NORMAL);
  app.rt.reads.get(row, kLabelCol + static_cast<int>(label.size()), inches, "@K 99.99");
}

// The panel for a size of the user's own; false when the user pressed Esc.
bool ask_custom_size(App& app, EnvelopeSize& size) {
  const SharedState& v = app.vars;
  clear_rows(app, 4, 24);
  status_line_on(app);
  app.rt.set_color(v.BANNER);
  app.rt.screen.clear_rect(4, 13, 14, 66);
  app.rt.say(9, 14, " ENTER NUMBERS COMPLETE WITH DECIMALS            ");
  app.rt.say(10, 14, "  (MIN: 5.00\"w x 2.50\"h  MAX: 9.50\"w x 11.00\"h)  ");
  app.rt.say(13, 30, "         HIT  ESC  key to  QUIT PROGRAM.         ");
  double MARG = 9.5, FILL = 4.1;
  for (bool asked = false; !asked || !within_bounds(MARG, FILL); asked = true) {
    if (asked) refusal_signal(app);
    ask_size_field(app, 5, " ENTER ENVELOPE  WIDTH:", MARG);
    ask_size_field(app, 7, " ENTER ENVELOPE HEIGHT:", FILL);
    if (read_form(app)) {
      app.rt.modes.status_line = false;
      return false;
    }
  }
  size.MARG = static_cast<int>(rounded_quotient(hundredths(MARG), 10));
  size.FILL = static_cast<int>(rounded_quotient(3 * hundredths(FILL) - 600, 100));
  size.width = static_cast<double>(hundredths(MARG)) / 100;
  size.height = static_cast<double>(hundredths(FILL)) / 100;
  return true;
}

// Nothing typed ahead is thrown away here: a key pressed while the first envelope prints
// answers the question after it.
void show_envelopes_printing(App& app) {
  const SharedState& v = app.vars;
  app.rt.modes.status_line = false;
  app.rt.set_color(v.BANNER);
  app.rt.say(0, 58, std::string(8, '\xCD'));
  clear_rows(app, 4, 24);
  show_printing_notice(app, 23, " PRINTING ENVELOPES ONE AT A TIME ");
  clear_menu_rows(app);
  app.rt.set_color(v.SHOW);
  app.rt.say(24, 1, " ENVELOPE OPTION SELECTED ");
  app.rt.set_color(v.NORMAL);
}

std::string owner_city_line(const SharedState& v) {
  std::string line = trim_right(v.PER_CITY) + ", " + v.PER_STATE + " " + v.PER_ZIP;
  if (!is_blank(v.PER_ZIP2)) line += "-" + v.PER_ZIP2;
  return line;
}

int p_marg(int MARG, int name_length) {
  return static_cast<int>(rounded_quotient(7L * (MARG - static_cast<long>(name_length)), 10));
}

// How far the run's print can reach: the owner's lines from column 0, the recipient's block from
// P_MARG, which moves left as the name line grows; and how many rows down.
rt::PrintStock envelope_stock(const SharedState& v, const EnvelopeSize& size,
                              const std::string& NAMER) {
  int widest = 0;
  for (const std::string& line :
       {NAMER, trim_right(v.PER_ADDR1), trim_right(v.PER_ADDR2), owner_city_line(v)}) {
    widest = std::max(widest, static_cast<int>(line.size()));
  }
  for (int name = 0; name <= kLongestNameLine; ++name) {
    const int block = std::max({name, kLongestAddressLine, kLongestCityLine, kZipLineReach});
    widest = std::max(widest, p_marg(size.MARG, name) + block);
  }
  const bool owner_both = !is_blank(v.PER_ADDR1) && !is_blank(v.PER_ADDR2);
  const int deepest = (owner_both ? 4 : 3) + size.FILL + 5;
  constexpr double kPointsPerInch = 72;
  return rt::PrintStock::envelopes(size.width * kPointsPerInch, size.height * kPointsPerInch,
                                   widest, deepest);
}

// One envelope: the return address from row 1, the recipient's block below it from P_MARG,
// then the page ejected.
void print_envelope(App& app, Printout& printout, const EnvelopeSize& size,
                    const std::string& in_front, const std::string& NAMER) {
  const SharedState& v = app.vars;
  const rt::Table& t = *app.rt.table;
  const std::string NAMEZ = envelope_name_line(t);
  const int P_MARG = p_marg(size.MARG, static_cast<int>(NAMEZ.size()));

  const bool owner_both = !is_blank(v.PER_ADDR1) && !is_blank(v.PER_ADDR2);
  app.rt.say(1, 0, in_front + NAMER);
  app.rt.say(2, 0, trim_right(is_blank(v.PER_ADDR1) ? v.PER_ADDR2 : v.PER_ADDR1));
  if (owner_both) app.rt.say(3, 0, trim_right(v.PER_ADDR2));
  const int city_row = owner_both ? 4 : 3;
  app.rt.say(city_row, 0, owner_city_line(v));

  const std::string addr1 = t.field("ADDR1"), addr2 = t.field("ADDR2");
  int row = city_row + size.FILL;
  app.rt.say(row++, P_MARG, NAMEZ);
  app.rt.say(row++, P_MARG, is_blank(addr1) ? addr2 : addr1);
  if (!is_blank(addr1) && !is_blank(addr2)) app.rt.say(row++, P_MARG, addr2);
  app.rt.say(row++, P_MARG, label_city_line(t.field("CITY"), t.field("STATE")));
  app.rt.say(row, P_MARG + 5, t.field("ZIP"));
  const std::string zip2 = t.field("ZIP2");
  if (!is_blank(zip2)) app.rt.say(row, P_MARG + 11, "-" + zip2);
  printout.eject();
}

// The question between envelopes; true for "G", false for "Q" or Esc.
bool next_envelope_wanted(App& app) {
  SharedState& v = app.vars;
  app.rt.say(13, 33, std::string(14, ' '));
  app.rt.set_color(v.BANNER);
  app.rt.screen.frame_double(6, 16, 10, 63);
  app.rt.say(7, 17, "       LOAD NEXT ENVELOPE INTO PRINTER.       ");
  app.rt.say(8, 17, " TYPE  \"G\"  TO PRINT or  \"Q\"  TO EXIT PROGRAM ");
  v.ANS = " ";
  const bool esc = read_letter(app, 9, 39, [&v] { return v.ANS == "G" || v.ANS == "Q"; });
  app.rt.set_color(v.NORMAL);
  app.rt.screen.clear_rect(6, 0, 10, 79);
  if (esc || v.ANS == "Q") return false;
  app.rt.set_color(v.BLINKR);
  app.rt.say(13, 33, " PLEASE WAIT! ");
  app.rt.set_color(v.NORMAL);
  return true;
}

}  // namespace

void envelope_run(App& app, Printout& printout, const std::string& PRT) {
  rt::Table& table = *app.rt.table;
  wait_for_loading(app, " MAKE SURE THE FIRST ENVELOPE IS LOADED ",
                   "   IN THE PRINTER AND IT IS TURNED ON   ");
  show_size_notice(app);
  const std::string answer = size_answer(app);
  EnvelopeSize size;
  if (answer == "Q") return;
  if (answer == "B") size = kBusiness;
  if (answer == "P") size = kPersonal;
  if (answer == "X" && !ask_custom_size(app, size)) return;

  show_envelopes_printing(app);
  const std::string NAMER = owner_name_line(app.vars);
  app.rt.set_print_stock(envelope_stock(app.vars, size, NAMER));
  int LBL_CNT = 0;
  while (printout.to_printer()) {
    print_envelope(app, printout, size, LBL_CNT == 0 ? PRT : "", NAMER);
    LBL_CNT = 1;
    rt::Status moved = table.skip(1);
    printout.to_screen();
    if (!table_ok(app, moved, "Read the address file") || table.eof() || printout.failed()) break;
    if (!next_envelope_wanted(app)) break;
  }
  printout.to_screen();
}

}  // namespace plova
