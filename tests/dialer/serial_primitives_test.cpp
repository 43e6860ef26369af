// The serial primitives on a real pty: the bytes a text puts on the line, the character codes
// and the empty read, the port set up and put into the disconnect configuration, and ports
// that cannot be set up.
#include "dialer/serial_primitives.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/app_harness.h"
#include "support/scripted_modem.h"

namespace plova::testing {
namespace {

class SerialPrimitives : public ::testing::Test {
 protected:
  SerialPrimitives() { modem.link_as(h.path("dosdevices/com1")); }

  AppHarness h;
  ScriptedModem modem;
  App& app = h.app;
};

TEST_F(SerialPrimitives, SenditPutsTheTextAndAByteZeroOnTheLine) {
  ASSERT_EQ(SETIT(app, 0, 1, 1200), 1);
  EXPECT_EQ(SENDIT(app, 0, "ATZ\r"), 1);
  EXPECT_EQ(SENDIT(app, 0, ""), 1);
  modem.pump(0);
  EXPECT_EQ(modem.received(), std::string("ATZ\r\0\0", 6)) << "five bytes, then the lone 0";
}

// A modem that stops taking bytes for longer than one may take to leave: the byte that cannot
// go out fails the send, and nothing after it is sent, the closing 0 included. The modem reads
// again once the send has ended, or after half a second should the send go on regardless.
TEST_F(SerialPrimitives, SenditFailsAtTheFirstByteThatCannotLeaveInTime) {
  ASSERT_EQ(SETIT(app, 0, 1, 2400), 1);
  const std::string text(256 * 1024, 'A');  // far more than the line holds while nobody reads
  std::atomic<bool> send_ended{false};
  std::thread reader([&] {
    for (int waited = 0; waited < 500 && !send_ended; waited += 5) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    modem.run_in_real_time();
  });
  const int sent = SENDIT(app, 0, text);
  send_ended = true;
  reader.join();
  EXPECT_EQ(sent, 0);
  // What went out before the stall reaches the modem once it reads again.
  std::size_t got = 0;
  for (int quiet = 0, waited = 0; quiet < 10 && waited < 400; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::size_t now = modem.received().size();
    quiet = now == got ? quiet + 1 : 0;
    got = now;
  }
  const std::string received = modem.received();
  EXPECT_GT(received.size(), 0u);
  EXPECT_LT(received.size(), text.size());
  EXPECT_EQ(received, std::string(received.size(), 'A')) << "nothing after the failed byte";
}

TEST_F(SerialPrimitives, ReadoneGivesTheCodeOfEachCharacterAndZeroWhenNothingCame) {
  ASSERT_EQ(SETIT(app, 0, 1, 2400), 1);
  EXPECT_EQ(READONE(app, 0), 0) << "nothing within the receive time-out";
  modem.send_now("0\r");
  EXPECT_EQ(READONE(app, 0), 48);
  EXPECT_EQ(READONE(app, 0), 13);
  EXPECT_EQ(READONE(app, 0), 0);
  modem.unplug();
  EXPECT_EQ(READONE(app, 0), 255) << "a line error";
}

TEST_F(SerialPrimitives, SetitModeTwoDropsTheLineAndReleasesThePort) {
  ASSERT_EQ(SETIT(app, 0, 1, 300), 1);
  EXPECT_EQ(modem.line_speed(), 300);
  EXPECT_EQ(SETIT(app, 0, 2), 1);
  EXPECT_EQ(modem.line_speed(), 0);
  EXPECT_EQ(SENDIT(app, 0, "AT"), 0) << "nothing goes out on a released port";
  modem.pump(0);
  EXPECT_EQ(modem.received(), "");
}

TEST_F(SerialPrimitives, SetitFailsOnPortsThatCannotBeSetUp) {
  h.dir.write("com2.txt", "a plain file");
  std::filesystem::create_symlink(h.path("com2.txt"), h.path("dosdevices/com2"));
  EXPECT_EQ(SETIT(app, 1, 1, 1200), 0) << "not a terminal";
  EXPECT_EQ(SETIT(app, 1, 2), 0);
  std::filesystem::create_symlink(h.path("gone"), h.path("dosdevices/com3"));
  EXPECT_EQ(SETIT(app, 2, 1, 1200), 0) << "no such device";
  EXPECT_EQ(SETIT(app, 0, 1, 9600), 0) << "a speed the modem settings never offer";
  EXPECT_EQ(SENDIT(app, 1, "AT"), 0);
  EXPECT_EQ(READONE(app, 1), 0);
}

}  // namespace
}  // namespace plova::testing
