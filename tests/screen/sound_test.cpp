#include "screen/sound.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "support/recording_speaker.h"

namespace plova::rt {
namespace {

// Time passes only when the speaker lets it.
class StepClock final : public Clock {
 public:
  double seconds_since_midnight() override { return static_cast<double>(ms) / 1000.0; }
  std::tm now() override { return std::tm{}; }
  long long monotonic_ms() override { return ms; }
  void sleep_ms(int wait) override { ms += wait; }
  long long ms = 0;
};

// Notes when the bell rings, on the clock's time.
class BellLog final : public Terminal {
 public:
  explicit BellLog(const StepClock& clock) : clock_(clock) {}
  void present(const ScreenBuffer&) override {}
  std::optional<int> read_key(int) override { return std::nullopt; }
  void bell() override { rings.push_back(clock_.ms); }
  bool has_color() const override { return true; }
  std::vector<long long> rings;

 private:
  const StepClock& clock_;
};

class BellSpeakerTest : public ::testing::Test {
 protected:
  StepClock clock;
  BellLog terminal{clock};
  BellSpeaker speaker{terminal, clock};
};

TEST_F(BellSpeakerTest, RefusalSignalRingsTwiceAndLastsItsTicks) {
  speaker.tone(600, 3);
  speaker.tone(600, 3);
  EXPECT_EQ(terminal.rings, (std::vector<long long>{0, 165}));
  EXPECT_EQ(clock.ms, 330);
}

TEST_F(BellSpeakerTest, TonesCloserThanATenthOfASecondShareOneBell) {
  speaker.tone(400, 1);
  speaker.tone(400, 1);  // starts 55 ms after the first bell
  speaker.tone(400, 1);  // 110 ms after it
  EXPECT_EQ(terminal.rings, (std::vector<long long>{0, 110}));
}

TEST_F(BellSpeakerTest, SilentToneIsARest) {
  speaker.tone(0, 2);
  speaker.tone(600, 0);
  EXPECT_EQ(terminal.rings, (std::vector<long long>{110}));
  EXPECT_EQ(clock.ms, 110);
}

TEST(RecordingSpeaker, KeepsTonesInOrder) {
  testing::RecordingSpeaker speaker;
  Speaker& as_speaker = speaker;
  as_speaker.tone(600, 3);
  as_speaker.tone(400, 3);
  EXPECT_EQ(speaker.tones, (std::vector<testing::Tone>{{600, 3}, {400, 3}}));
}

}  // namespace
}  // namespace plova::rt
