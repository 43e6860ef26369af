// devices/ holds the host's serial ports, opened and driven through termios for the modem.
// It stands on base alone.
//
// The serial ports COM1 to COM4 on the host's terminal devices: an entry com1 ... com4 in
// dosdevices/ (a link to a tty or a pty), else /dev/ttyS0 ... /dev/ttyS3. A port is opened raw
// at 8 data bits, no parity and one stop bit, written a byte at a time and read a byte at a
// time with a short receive time-out; no call waits longer than its time-out.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/result.h"

namespace plova::rt {

// What one receive brought: nothing within the time-out, a byte, or a line error (a framing or
// parity error or a break on the line, or a device that went away).
struct Received {
  enum class Kind { kNothing, kByte, kLineError };
  Kind kind = Kind::kNothing;
  std::uint8_t byte = 0;
};

class SerialPorts {
 public:
  static constexpr int kPorts = 4;  // numbered 0 (COM1) to 3 (COM4)
  // The longest a receive waits for a byte.
  static constexpr int kLongestReceiveWaitMs = 50;

  // current_dir: the host directory that stands for the current directory (holding dosdevices/).
  explicit SerialPorts(std::string current_dir);
  ~SerialPorts();  // releases the open ports
  SerialPorts(const SerialPorts&) = delete;
  SerialPorts& operator=(const SerialPorts&) = delete;

  // The host device that stands for the port.
  std::string device(int port) const;

  // Opens the port for this program alone and sets it raw, 8N1, at bits_per_second (300, 1200 or
  // 2400), with the modem control lines raised; an earlier opening of the port is released first.
  // Fails when the device cannot be opened, is not a terminal or is held by another program.
  Status open(int port, int bits_per_second);
  // Drops the line (speed 0, which lowers DTR) and releases the port; a port that is not open is
  // opened for this.
  Status hang_up(int port);
  // Closes the port without a hang-up; the driver still lowers DTR as the last descriptor of a
  // serial device closes, so a modem is never left holding the line.
  void release(int port);
  bool is_open(int port) const;

  // Sends one byte; fails when the port is not open or the byte cannot leave within a short
  // time-out.
  Status send(int port, std::uint8_t byte);
  // Waits up to the receive time-out for one byte. A port that is not open receives nothing.
  Received receive(int port);
  // Discards what was received and not yet read, so that an answer awaited next is not taken
  // from an earlier command's.
  void discard_input(int port);

  // The receive time-out in milliseconds, 0 to kLongestReceiveWaitMs (the default).
  void set_receive_timeout_ms(int ms);
  int receive_timeout_ms() const { return receive_timeout_ms_; }

 private:
  bool valid(int port) const { return port >= 0 && port < kPorts; }
  std::string name(int port) const;

  std::string current_dir_;
  std::array<int, kPorts> fds_;
  int receive_timeout_ms_ = kLongestReceiveWaitMs;
};

}  // namespace plova::rt
