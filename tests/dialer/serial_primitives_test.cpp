// The serial primitives on a real pty: the bytes a text puts on the line, the character codes
// and the empty read, the port set up and put into the disconnect configuration, and ports
// that cannot be set up.
#include "dialer/serial_primitives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
