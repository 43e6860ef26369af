#include "screen/keyboard.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "screen/keys.h"
#include "support/headless_runtime.h"

namespace plova::rt {
namespace {

using testing::HeadlessRuntime;

class KeyboardTest : public ::testing::Test, protected HeadlessRuntime {};

TEST_F(KeyboardTest, StuffedKeysComeBeforeTypedOnesAndSetTheLastKey) {
  terminal.type("b");
  keyboard.stuff("a");
  keyboard.stuff_key(key::kEsc);
  EXPECT_EQ(keyboard.inkey(0), 'a');
  EXPECT_EQ(keyboard.inkey(0), key::kEsc);
  EXPECT_EQ(keyboard.last_key(), key::kEsc);
  EXPECT_EQ(keyboard.inkey(0), 'b');
  EXPECT_EQ(keyboard.last_key(), 'b');
}

TEST_F(KeyboardTest, StuffedNulSetsTheLastKeyToZero) {
  keyboard.stuff_key(key::kEsc);
  keyboard.inkey(0);
  keyboard.stuff_key(0);
  EXPECT_EQ(keyboard.inkey(0), 0);
  EXPECT_EQ(keyboard.last_key(), 0);
}

TEST_F(KeyboardTest, TimedWaitRunsOnTheClockAndLeavesTheLastKey) {
  keyboard.stuff("x");
  keyboard.inkey(0);
  long long before = clock.monotonic_ms();
  EXPECT_EQ(keyboard.inkey(60), 0);
  EXPECT_EQ(clock.monotonic_ms() - before, 60'000);
  EXPECT_EQ(keyboard.last_key(), 'x');
}

TEST_F(KeyboardTest, TimedWaitReturnsAKeyTypedDuringIt) {
  terminal.on_wait([](testing::HeadlessTerminal& t) { t.type_key(key::kEnter); });
  EXPECT_EQ(keyboard.inkey(2), key::kEnter);
  EXPECT_EQ(clock.monotonic_ms(), 0);
}

TEST_F(KeyboardTest, PollReturnsAtOnceAndSeesOnlyKeysAlreadyWaiting) {
  terminal.type("n");  // typed only when the program asks
  EXPECT_EQ(keyboard.poll(), 0);
  terminal.type_ahead("q");
  EXPECT_EQ(keyboard.poll(), 0);  // "n" is still in front
  EXPECT_EQ(keyboard.inkey(0), 'n');
  EXPECT_EQ(keyboard.poll(), 'q');
  EXPECT_EQ(clock.monotonic_ms(), 0);
}

TEST_F(KeyboardTest, ClearTypeaheadDropsBufferAndWaitingKeysButNotLaterTyping) {
  keyboard.stuff("abc");
  terminal.type_ahead("de");
  terminal.type("f");
  keyboard.clear_typeahead();
  EXPECT_EQ(keyboard.inkey(0), 'f');
  EXPECT_TRUE(terminal.queue_empty());
}

TEST_F(KeyboardTest, EveryWaitShowsTheScreenFirst) {
  screen.say(3, 4, "HELLO");
  terminal.type("k");
  keyboard.inkey(0);
  EXPECT_EQ(terminal.row(3, 4, 5), "HELLO");
}

TEST_F(KeyboardTest, WaitShowsThePromptAtTheTextPositionAndReturnsTheKey) {
  screen.say(13, 0, "Press");
  terminal.type("y");
  EXPECT_EQ(keyboard.wait(" any key"), "y");
  EXPECT_EQ(terminal.row(13, 0, 13), "Press any key");
  terminal.type_key(key::kEnter);
  EXPECT_EQ(keyboard.wait(""), "\r");
}

TEST_F(KeyboardTest, WaitingForeverWithNothingToTypeFailsNamingTheScreen) {
  screen.say(5, 10, "WHERE AM I");
  try {
    keyboard.inkey(0);
    FAIL() << "the wait returned";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("WHERE AM I"), std::string::npos) << e.what();
  }
}

TEST_F(KeyboardTest, EndlessPollingFailsInsteadOfHanging) {
  terminal.set_idle_limit(100);
  EXPECT_THROW(
      {
        while (keyboard.poll() == 0) {
        }
      },
      std::runtime_error);
}

TEST_F(KeyboardTest, PollHookCanPressAKeyDuringALongRun) {
  int polls = 0;
  terminal.on_poll([&](testing::HeadlessTerminal& t) {
    if (++polls == 3) t.type_ahead_key(key::kEsc);
  });
  int rows = 0;
  while (keyboard.poll() != key::kEsc) ++rows;
  EXPECT_EQ(rows, 2);
}

TEST(FakeClock, CrossesMidnightIntoTheNextDay) {
  testing::FakeClock clock;
  clock.set(2026, 12, 31, 23, 59, 59);
  clock.sleep_ms(1500);
  EXPECT_DOUBLE_EQ(clock.seconds_since_midnight(), 0.5);
  std::tm t = clock.now();
  EXPECT_EQ(t.tm_year, 127);
  EXPECT_EQ(t.tm_mon, 0);
  EXPECT_EQ(t.tm_mday, 1);
  EXPECT_EQ(clock.slept_ms(), 1500);
}

}  // namespace
}  // namespace plova::rt
