#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_clock.h"
#include "support/headless_terminal.h"
#include "support/scratch_dir.h"

namespace plova::rt {
namespace {

using testing::FakeClock;
using testing::HeadlessTerminal;

// Notes what the terminal showed on row 23 at the moment each tone began.
class WitnessSpeaker final : public Speaker {
 public:
  explicit WitnessSpeaker(HeadlessTerminal& terminal) : terminal_(terminal) {}
  void tone(int, int) override { seen.push_back(terminal_.row(23, 0, 12)); }
  std::vector<std::string> seen;

 private:
  HeadlessTerminal& terminal_;
};

TEST(Runtime, AMessageIsOnTheTerminalBeforeItsSignalSounds) {
  testing::ScratchDir dir;
  FakeClock clock;
  HeadlessTerminal terminal(&clock);
  WitnessSpeaker speaker(terminal);
  Runtime rt(terminal, clock, speaker, dir.str());
  rt.say(23, 0, "NOT ON FILE!");
  rt.tone(600, 3);
  rt.tone(600, 3);
  EXPECT_EQ(speaker.seen, (std::vector<std::string>{"NOT ON FILE!", "NOT ON FILE!"}));
}

}  // namespace
}  // namespace plova::rt
