#include "devices/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <utility>

#include "base/dos_path.h"

namespace plova::rt {
namespace {

// How long a byte may wait for room in the output queue: at 300 bit/s one byte leaves every
// 33 ms, so a queue that stays full for longer is stuck.
constexpr int kSendTimeoutMs = 50;

std::string errno_text() { return std::strerror(errno); }

std::optional<speed_t> line_speed(int bits_per_second) {
  switch (bits_per_second) {
    case 300:
      return B300;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    default:
      return std::nullopt;
  }
}

// Closes a port opened by open_terminal. Exclusive mode is ended first: the device keeps it
// while anything else holds the line open (the peer of a pty), and until then only a
// privileged program could open the device again.
void close_terminal(int fd) {
  (void)ioctl(fd, TIOCNXCL);
  ::close(fd);
}

// Opens a device that must be a terminal nobody else holds; the descriptor or an error.
Result<int> open_terminal(const std::string& path, const std::string& name) {
  // Non-blocking, so that neither a modem line without carrier nor a FIFO can hold the open.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Result<int>::error(name + ": " + errno_text());
  if (!isatty(fd)) {
    ::close(fd);
    return Result<int>::error(name + ": not a terminal device");
  }
  // The lock keeps out every program that locks the port too, root's included; exclusive mode
  // keeps out the other ordinary users' programs that do not.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const std::string reason =
        errno == EWOULDBLOCK ? std::string("in use by another program") : errno_text();
    ::close(fd);
    return Result<int>::error(name + ": " + reason);
  }
  (void)ioctl(fd, TIOCEXCL);
  return fd;
}

Status set_raw(int fd, speed_t speed, const std::string& name) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return Status::error(name + ": " + errno_text());
  cfmakeraw(&t);
  t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  // HUPCL: when the port is closed, also by a program that ends without hanging up, the driver
  // lowers DTR, so a modem is never left off-hook.
  t.c_cflag |= CS8 | CLOCAL | CREAD | HUPCL;
  // Framing errors and breaks arrive marked (255, 0, byte); a byte 255 arrives doubled.
  t.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | ISTRIP | IXON | IXOFF | IXANY);
  t.c_iflag |= INPCK | PARMRK;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  if (tcsetattr(fd, TCSANOW, &t) != 0) return Status::error(name + ": " + errno_text());
  return Status::ok();
}

// Reads one byte that is already waiting; none when there is none.
std::optional<std::uint8_t> waiting_byte(int fd) {
  std::uint8_t byte = 0;
  for (;;) {
    const ssize_t n = ::read(fd, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    return std::nullopt;
  }
}

// After a byte 255: a second 255 is the byte 255 itself; a 0 and one more byte mark an error.
Received after_mark(int fd) {
  const std::optional<std::uint8_t> next = waiting_byte(fd);
  if (next && *next == 0) {
    (void)waiting_byte(fd);
    return {Received::Kind::kLineError, 0};
  }
  return {Received::Kind::kByte, 0xFF};
}

}  // namespace

SerialPorts::SerialPorts(std::string current_dir) : current_dir_(std::move(current_dir)) {
  fds_.fill(-1);
}

SerialPorts::~SerialPorts() {
  for (int port = 0; port < kPorts; ++port) release(port);
}

std::string SerialPorts::device(int port) const {
  const std::string entry = "com" + std::to_string(port + 1);
  if (std::optional<std::string> found = find_dosdevice(current_dir_, entry)) return *found;
  return "/dev/ttyS" + std::to_string(port);
}

std::string SerialPorts::name(int port) const {
  return "COM" + std::to_string(port + 1) + " (" + device(port) + ")";
}

bool SerialPorts::is_open(int port) const { return valid(port) && fds_[port] >= 0; }

Status SerialPorts::open(int port, int bits_per_second) {
  if (!valid(port)) return Status::error("no serial port " + std::to_string(port + 1));
  release(port);
  const std::optional<speed_t> speed = line_speed(bits_per_second);
  if (!speed) {
    return Status::error(name(port) + ": speed " + std::to_string(bits_per_second) +
                         " is not one of 300, 1200 and 2400");
  }
  Result<int> opened = open_terminal(device(port), name(port));
  if (!opened) return opened.status();
  const int fd = *opened;
  if (Status set = set_raw(fd, *speed, name(port)); !set) {
    close_terminal(fd);
    return set;
  }
  // A speed other than 0 raises DTR by itself on most drivers; asking for it covers the rest.
  // A pty has no control lines, so a refusal here means nothing.
  int lines = TIOCM_DTR | TIOCM_RTS;
  (void)ioctl(fd, TIOCMBIS, &lines);
  tcflush(fd, TCIOFLUSH);
  fds_[port] = fd;
  return Status::ok();
}

Status SerialPorts::hang_up(int port) {
  if (!valid(port)) return Status::error("no serial port " + std::to_string(port + 1));
  int fd = fds_[port];
  fds_[port] = -1;
  if (fd < 0) {
    Result<int> opened = open_terminal(device(port), name(port));
    if (!opened) return opened.status();
    fd = *opened;
  }
  Status result;
  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    result = Status::error(name(port) + ": " + errno_text());
  } else {
    cfsetispeed(&t, B0);
    cfsetospeed(&t, B0);
    if (tcsetattr(fd, TCSANOW, &t) != 0) result = Status::error(name(port) + ": " + errno_text());
  }
  int lines = TIOCM_DTR;
  (void)ioctl(fd, TIOCMBIC, &lines);
  close_terminal(fd);
  return result;
}

void SerialPorts::release(int port) {
  if (!is_open(port)) return;
  close_terminal(fds_[port]);
  fds_[port] = -1;
}

Status SerialPorts::send(int port, std::uint8_t byte) {
  if (!is_open(port))
    return Status::error("serial port " + std::to_string(port + 1) + " is not open");
  const int fd = fds_[port];
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kSendTimeoutMs);
  for (;;) {
    const ssize_t n = ::write(fd, &byte, 1);
    if (n == 1) return Status::ok();
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return Status::error(name(port) + ": " + errno_text());
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return Status::error(name(port) + ": the byte could not be sent in time");
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) {
      return Status::error(name(port) + ": " + errno_text());
    }
  }
}

Received SerialPorts::receive(int port) {
  if (!is_open(port)) return {};
  const int fd = fds_[port];
  pollfd p{fd, POLLIN, 0};
  const int ready = poll(&p, 1, receive_timeout_ms_);
  if (ready <= 0) return {};
  if ((p.revents & POLLIN) != 0) {
    std::uint8_t byte = 0;
    ssize_t n = 0;
    do {
      n = ::read(fd, &byte, 1);
    } while (n < 0 && errno == EINTR);
    if (n == 1) return byte == 0xFF ? after_mark(fd) : Received{Received::Kind::kByte, byte};
    if (n < 0 && errno != EAGAIN) return {Received::Kind::kLineError, 0};
  }
  if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return {Received::Kind::kLineError, 0};
  return {};
}

void SerialPorts::discard_input(int port) {
  if (is_open(port)) tcflush(fds_[port], TCIFLUSH);
}

void SerialPorts::set_receive_timeout_ms(int ms) {
  receive_timeout_ms_ = std::clamp(ms, 0, kLongestReceiveWaitMs);
}

}  // namespace plova::rt
