// The serial ports on real ptys: which device stands for COMn, the ways an open is refused
// (none of them hangs), the raw 8N1 line at the chosen speed, the hang-up that drops the line,
// and what a receive brings: bytes, nothing, the byte 255, a line that went away.
#include "devices/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "support/scripted_modem.h"

namespace plova::rt {
namespace {

using testing::ScratchDir;
using testing::ScriptedModem;

class SerialPortTest : public ::testing::Test {
 protected:
  SerialPortTest() {
    std::filesystem::create_directory(dir / "dosdevices");
    modem.link_as(dir.file("dosdevices/com1"));
  }

  ScratchDir dir;
  ScriptedModem modem;
  SerialPorts ports{dir.str()};
};

TEST_F(SerialPortTest, ComPortsComeFromDosdevicesElseFromTheFirstSerialDevices) {
  std::filesystem::create_symlink("/dev/ttyUSB0", dir / "dosdevices" / "COM3");
  EXPECT_EQ(ports.device(0), dir.file("dosdevices/com1"));
  EXPECT_EQ(ports.device(2), dir.file("dosdevices/COM3")) << "entries match in either case";
  EXPECT_EQ(ports.device(1), "/dev/ttyS1");
  EXPECT_EQ(ports.device(3), "/dev/ttyS3");
}

TEST_F(SerialPortTest, OpensRawEightNoneOneAtTheChosenSpeed) {
  for (int speed : {300, 1200, 2400}) {
    SCOPED_TRACE(speed);
    ASSERT_TRUE(ports.open(0, speed)) << ports.open(0, speed).message();
    EXPECT_TRUE(ports.is_open(0));
    EXPECT_EQ(modem.line_speed(), speed);
    const termios t = modem.line_settings();
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    EXPECT_NE(t.c_cflag & HUPCL, 0u) << "closing lowers DTR";
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | ICRNL), 0u);
  }
}

TEST_F(SerialPortTest, OpenIsRefusedWithoutHangingWhenThePortCannotBeUsed) {
  dir.write("plain.txt", "not a device");
  mkfifo(dir.file("fifo").c_str(), 0600);
  struct Case {
    const char* what;
    std::string target;  // where dosdevices/com2 points; empty: no entry
    int speed;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"missing device", dir.file("nothing-here"), 1200, "No such file"},
      {"regular file", dir.file("plain.txt"), 1200, "not a terminal"},
      {"FIFO", dir.file("fifo"), 1200, "not a terminal"},
      {"speed not offered", modem.device(), 9600, "speed 9600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir / "dosdevices" / "com2");
    std::filesystem::create_symlink(c.target, dir / "dosdevices" / "com2");
    const Status opened = ports.open(1, c.speed);
    EXPECT_FALSE(opened);
    EXPECT_NE(opened.message().find(c.reason), std::string::npos) << opened.message();
    EXPECT_NE(opened.message().find("COM2"), std::string::npos) << opened.message();
    EXPECT_FALSE(ports.is_open(1));
  }
  EXPECT_FALSE(ports.open(4, 1200)) << "there is no COM5";
  EXPECT_FALSE(ports.open(-1, 1200));
}

TEST_F(SerialPortTest, APortHeldByAnotherProgramIsRefusedAndFreeAgainAfterwards) {
  const int other = ::open(modem.device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  const Status opened = ports.open(0, 1200);
  EXPECT_FALSE(opened);
  EXPECT_NE(opened.message().find("in use by another program"), std::string::npos);
  ::close(other);
  EXPECT_TRUE(ports.open(0, 1200));

  SerialPorts second{dir.str()};
  EXPECT_FALSE(second.open(0, 1200)) << "one program at a time";
}

TEST_F(SerialPortTest, HangUpDropsTheLineAndReleasesThePort) {
  ASSERT_TRUE(ports.open(0, 2400));
  EXPECT_TRUE(ports.hang_up(0));
  EXPECT_EQ(modem.line_speed(), 0);
  EXPECT_FALSE(ports.is_open(0));
  EXPECT_FALSE(ports.send(0, 'A'));
  SerialPorts second{dir.str()};
  EXPECT_TRUE(second.open(0, 300)) << "released for the next program";
  EXPECT_TRUE(second.hang_up(0));

  // A port that is not open is opened just to drop its line; one that cannot be opened fails.
  EXPECT_TRUE(second.open(0, 1200));
  second.release(0);
  EXPECT_EQ(modem.line_speed(), 1200) << "releasing is no hang-up";
  EXPECT_TRUE(ports.hang_up(0));
  EXPECT_EQ(modem.line_speed(), 0);
  std::filesystem::create_symlink(dir.file("nothing-here"), dir / "dosdevices" / "com2");
  EXPECT_FALSE(ports.hang_up(1));
}

// While the port is open, no other user's program can open the device; once it is closed, with
// or without a hang-up, every user's can again, also while the other end of the line stays up
// (a pty whose peer lives on). Else an ordinary user could dial only once in a pty's life.
TEST_F(SerialPortTest, AClosedPortIsLeftFreeForEveryUsersPrograms) {
  struct Case {
    const char* how;
    bool hang_up;
  };
  for (const Case& c : {Case{"released", false}, Case{"hung up", true}}) {
    SCOPED_TRACE(c.how);
    ASSERT_TRUE(ports.open(0, 1200));
    EXPECT_TRUE(modem.line_exclusive());
    if (c.hang_up)
      EXPECT_TRUE(ports.hang_up(0));
    else
      ports.release(0);
    EXPECT_FALSE(modem.line_exclusive());
  }
  EXPECT_TRUE(ports.hang_up(0)) << "a port opened only to drop its line";
  EXPECT_FALSE(modem.line_exclusive());
}

TEST_F(SerialPortTest, SentBytesReachTheLineInOrder) {
  ASSERT_TRUE(ports.open(0, 1200));
  for (char c : std::string("AT\r\0\xFF", 5)) EXPECT_TRUE(ports.send(0, static_cast<uint8_t>(c)));
  modem.pump(0);
  EXPECT_EQ(modem.received(), std::string("AT\r\0\xFF", 5));
}

TEST_F(SerialPortTest, ReceiveBringsBytesNothingOrALineError) {
  ports.set_receive_timeout_ms(5);
  EXPECT_EQ(ports.receive(0).kind, Received::Kind::kNothing) << "not open";
  ASSERT_TRUE(ports.open(0, 1200));
  EXPECT_EQ(ports.receive(0).kind, Received::Kind::kNothing);

  modem.send_now(std::string("0\r\xFF\x00", 4));
  const std::vector<Received> expected = {{Received::Kind::kByte, '0'},
                                          {Received::Kind::kByte, '\r'},
                                          {Received::Kind::kByte, 0xFF},
                                          {Received::Kind::kByte, 0},
                                          {Received::Kind::kNothing, 0}};
  for (const Received& want : expected) {
    const Received got = ports.receive(0);
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.byte, want.byte);
  }

  modem.send_now("stale");
  ports.discard_input(0);
  EXPECT_EQ(ports.receive(0).kind, Received::Kind::kNothing) << "what waited was discarded";

  modem.unplug();
  EXPECT_EQ(ports.receive(0).kind, Received::Kind::kLineError);
}

TEST_F(SerialPortTest, TheReceiveTimeOutStaysWithinFiftyMilliseconds) {
  EXPECT_EQ(ports.receive_timeout_ms(), 50);
  ports.set_receive_timeout_ms(500);
  EXPECT_EQ(ports.receive_timeout_ms(), 50);
  ports.set_receive_timeout_ms(-3);
  EXPECT_EQ(ports.receive_timeout_ms(), 0);
}

}  // namespace
}  // namespace plova::rt
