// A careless user at the whole program: for each kind of starting directory a few fixed seeds of
// random keys, weighted toward the printouts and the dialer, from the title screen until the
// keys are spent and the user leaves by the quit question. Nothing may go wrong on the way: no
// end of the program that was not asked for, no wait that never ends, no table or printer left
// open at the main menu, no damaged address file or index, no broken PDF.
#include "menus/monkey.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "support/case_names.h"
#include "support/test_seed.h"

namespace plova::testing {
namespace {

using Entries = MonkeyWorld::Entries;
using Index = MonkeyWorld::Index;
using Modem = MonkeyWorld::Modem;
using Printer = MonkeyWorld::Printer;

struct MonkeyCase {
  std::string name;
  MonkeyWorld world;
  friend void PrintTo(const MonkeyCase& c, std::ostream* os) { *os << c.name; }
};

const std::vector<MonkeyCase>& cases() {
  static const std::vector<MonkeyCase> all = [] {
    std::vector<MonkeyWorld> worlds = {
        {Entries::kNothing, false, false, false, Printer::kFile, Modem::kAnswering},
        {Entries::kNone, false, false, false, Printer::kPdfFile, Modem::kNoPort},
        {Entries::kOne, true, false, true, Printer::kPdfDirectory, Modem::kAnswering},
        {Entries::kTwelve, true, true, false, Printer::kFile, Modem::kConnects},
        {Entries::kTwelve, false, false, true, Printer::kDevFull, Modem::kSilent},
        {Entries::kTwelve, true, false, false, Printer::kFifoUnread, Modem::kError},
        {Entries::kTwelve, true, false, false, Printer::kFifoStalled, Modem::kUnplugged},
        {Entries::kThousands, true, false, false, Printer::kPdfFile, Modem::kAnswering},
        {Entries::kTwelve, true, false, false, Printer::kFile, Modem::kNoPort, Index::kMissing},
        {Entries::kTwelve, false, false, true, Printer::kFile, Modem::kAnswering, Index::kGarbage},
        {Entries::kOne, true, true, false, Printer::kPdfFile, Modem::kSilent, Index::kStale},
    };
    std::vector<MonkeyCase> out;
    for (const MonkeyWorld& w : worlds) out.push_back({w.label(), w});
    return out;
  }();
  return all;
}

class CarelessUser : public ::testing::TestWithParam<MonkeyCase> {};

TEST_P(CarelessUser, FindsNothingWrong) {
  const MonkeyWorld& world = GetParam().world;
  const bool large = world.entries == Entries::kThousands;
  // Fixed seeds, and one more where PLOVA_TEST_SEED names it, for a run of other keys.
  std::vector<unsigned> seeds = {11u, 29u, 47u};
  if (const char* given = std::getenv(kSeedVariable); given != nullptr && *given != '\0') {
    seeds.push_back(test_seed());
  }
  for (unsigned seed : seeds) {
    const MonkeyResult r = run_monkey(world, seed, large ? 150 : 250);
    EXPECT_EQ(r.fault, "") << seed_note(seed);
    EXPECT_NE(r.ending, "") << seed_note(seed);
  }
}

INSTANTIATE_TEST_SUITE_P(Worlds, CarelessUser, ::testing::ValuesIn(cases()), NameFromLabel());

}  // namespace
}  // namespace plova::testing
