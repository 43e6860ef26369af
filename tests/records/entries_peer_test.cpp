// After adds, changes and deletes through the maintenance screens, a DBF reader we did not write
// (Debian's dbfread) finds exactly the entries the screens showed, the deleted one marked, and
// the screens' order is the order of UPPER(LASTNAME)+UPPER(FIRSTNAME)+UPPER(MIDINIT).
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "records/maintenance.h"
#include "records/records_fixture.h"
#include "support/command.h"

namespace plova::testing {
namespace {

// Debian's Python modules are installed for the system interpreter only.
constexpr const char* kPython = "/usr/bin/python3";

// Prints the live records, then the deleted ones, one line each: flag, last name, first name,
// initial, first address line and book code, blanks trimmed; then the live names in key order.
constexpr const char* kDumpScript = R"(
import sys
from dbfread import DBF
t = DBF(sys.argv[1], encoding="cp437", char_decode_errors="strict")
fields = ("LASTNAME", "FIRSTNAME", "MIDINIT", "ADDR1", "BOOK")
for flag, records in (("L", t), ("D", t.deleted)):
    for r in records:
        print(flag + "|" + "|".join(r[f].rstrip() for f in fields))
def key(r):
    return (r["LASTNAME"].ljust(22) + r["FIRSTNAME"].ljust(14) + r["MIDINIT"].ljust(1)).encode("cp437").upper()
print("ORDER|" + "|".join(r["LASTNAME"].rstrip() for r in sorted(t, key=key)))
)";

// What a peer program printed, standard error included, and its exit status when not 0.
std::string run(const std::string& command) {
  const CommandResult result = run_command(command + " 2>&1");
  if (result.exit_code == 0) return result.output;
  return result.output + "\n(exit status " + std::to_string(result.exit_code) + ")";
}

std::string entry_keys(const std::string& book, const std::string& last, const std::string& first,
                       const std::string& initial) {
  std::string keys = book.empty() ? "\r" : book;
  keys += last + "\r" + first + "\r";
  keys += initial.empty() ? "\r" : initial;
  return keys + kPgDn;
}

class EntriesPeerTest : public RecordsTest {};

TEST_F(EntriesPeerTest, DbfreadHoldsExactlyTheEntriesTheScreensShowed) {
  std::vector<std::string> batches = {"\r", "A"};
  const std::vector<std::vector<std::string>> adds = {{"F", "Zeta", "ann", ""},
                                                      {"", "alpha", "Bob", ""},
                                                      {"W", "Mid", "carl", "q"},
                                                      {"", "beta", "dora", ""},
                                                      {"F", "Mu", "eve", ""}};
  for (std::size_t i = 0; i < adds.size(); ++i) {
    batches.push_back(entry_keys(adds[i][0], adds[i][1], adds[i][2], adds[i][3]));
    batches.push_back("Y");
    batches.push_back(i + 1 < adds.size() ? "A" : "Q");
  }
  // Find from the first entry: alpha, beta (address changed), Mid (deleted), Mu (renamed).
  batches.push_back("F");
  batches.push_back(std::string("\r") + kPgDn);
  batches.push_back("N");
  batches.push_back("E");
  batches.push_back(std::string("\r\r\r\r\r") + kCtrlY + "5 Oak" + kPgDn);
  batches.push_back("Y");
  batches.push_back("N");
  batches.push_back("D");
  batches.push_back("Y");
  batches.push_back("E");
  batches.push_back(std::string("\r") + kCtrlY + "delta" + kPgDn);
  batches.push_back("Y");
  batches.push_back("Q");
  // A new find from the first entry shows every active entry once, in order.
  batches.push_back("F");
  batches.push_back(std::string("\r") + kPgDn);
  const std::size_t first_shown = batches.size();
  for (const char* key : {"N", "N", "N", "N", "Q", "Q"}) batches.push_back(key);

  answer(batches);
  ADUPDT(h.app);
  ASSERT_EQ(batches_left(), 0u);

  std::vector<std::string> shown;
  for (std::size_t i = first_shown; i < first_shown + 5; ++i) {
    const rt::ScreenBuffer& s = seen[i];
    shown.push_back("L|" + trimmed(text_of(s, 7, 11, 22)) + "|" + trimmed(text_of(s, 7, 49, 14)) +
                    "|" + trimmed(text_of(s, 9, 16, 1)) + "|" + trimmed(text_of(s, 11, 25, 30)) +
                    "|" + trimmed(text_of(s, 5, 12, 1)));
  }
  EXPECT_EQ(shown[4], shown[0]) << "NEXT from the last entry wraps to the first";
  shown.pop_back();
  EXPECT_EQ(shown, (std::vector<std::string>{"L|alpha|Bob|||", "L|beta|Dora||5 Oak|",
                                             "L|delta|Eve|||F", "L|Zeta|Ann|||F"}));
  EXPECT_EQ(vars().NUM_RECS, 4);

  const std::string dump =
      run(std::string(kPython) + " -c '" + kDumpScript + "' '" + h.path("PLOVAFIL.DBF") + "'");
  // File order: the records as appended; the deleted one last, as dbfread lists it.
  const std::string expected =
      "L|Zeta|Ann|||F\n"
      "L|alpha|Bob|||\n"
      "L|beta|Dora||5 Oak|\n"
      "L|delta|Eve|||F\n"
      "D|Mid|Carl|Q||W\n"
      "ORDER|alpha|beta|delta|Zeta\n";
  EXPECT_EQ(dump, expected);
}

}  // namespace
}  // namespace plova::testing
