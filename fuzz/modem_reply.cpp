// The modem reply reader (CHK_COMMO), on a real pty standing for COM1. Whatever the modem sends,
// the wait ends, and its outcome is the first result code sent ("0", "1", "3" or "4"), else a
// line error for a byte 255 (which the serial service reports as one) when that comes first,
// else no outcome; in dial mode a line error is "B". Every other byte is passed over.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/app.h"
#include "base/clock.h"
#include "dialer/modem_wait.h"
#include "dialer/serial_primitives.h"
#include "fuzz_support.h"
#include "runtime/runtime.h"
#include "tools/quiet_app.h"

namespace {

namespace fs = std::filesystem;
using plova::fuzz::check;

// A clock that moves on a millisecond each time it is looked at, so that a wait ends after a
// number of looks rather than after real time.
class StepClock final : public plova::rt::Clock {
 public:
  double seconds_since_midnight() override { return static_cast<double>(ms_) / 1000.0; }
  std::tm now() override { return std::tm{}; }
  long long monotonic_ms() override { return ms_++; }
  void sleep_ms(int ms) override { ms_ += ms; }

 private:
  long long ms_ = 0;
};

struct Line {
  int modem = -1;  // the pty's master: the modem's end
  int watch = -1;  // the program's end, opened again to see what has arrived
  plova::rt::Runtime* rt = nullptr;
  plova::App* app = nullptr;
};

Line& line() {
  static Line l = [] {
    Line made;
    made.modem = ::posix_openpt(O_RDWR | O_NOCTTY);
    check(made.modem >= 0 && ::grantpt(made.modem) == 0 && ::unlockpt(made.modem) == 0,
          "no pty for the modem");
    const std::string device = ::ptsname(made.modem);
    made.watch = ::open(device.c_str(), O_RDWR | O_NOCTTY);
    check(made.watch >= 0, "the pty's other end cannot be opened");
    const fs::path dir = plova::fuzz::scratch_dir();
    fs::create_directories(dir / "dosdevices");
    fs::create_symlink(device, dir / "dosdevices" / "com1");
    static plova::tools::NoTerminal terminal;
    static StepClock clock;
    static plova::tools::NoSpeaker speaker;
    static plova::rt::Runtime rt(terminal, clock, speaker, dir.string());
    static plova::App app(rt);
    made.rt = &rt;
    made.app = &app;
    app.vars.COMMO = 0;
    check(plova::SETIT(app, 0, 1, 2400) == 1, "COM1 cannot be set up on the pty");
    // The bytes are all there before the wait begins, so receives need not wait.
    rt.serial.set_receive_timeout_ms(0);
    return made;
  }();
  return l;
}

// Sends the modem's bytes and waits until the program's end holds them all.
void send_from_modem(const Line& l, std::string_view bytes) {
  // A write may be cut short or interrupted (libFuzzer's timer signals): the rest goes after.
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = ::write(l.modem, bytes.data() + sent, bytes.size() - sent);
    check(n > 0 || (n < 0 && errno == EINTR), "the pty takes no more bytes");
    if (n > 0) sent += static_cast<std::size_t>(n);
  }
  for (int tries = 0; tries < 20000; ++tries) {
    int waiting = 0;
    check(::ioctl(l.watch, FIONREAD, &waiting) == 0, "the pty cannot tell what it holds");
    if (static_cast<std::size_t>(waiting) >= bytes.size()) return;
    ::usleep(50);
  }
  check(false, "the pty did not pass the bytes on");
}

std::string expected_outcome(std::string_view bytes, bool dialing) {
  for (char c : bytes) {
    if (c == '0' || c == '1' || c == '3' || c == '4') return std::string(1, c);
    if (static_cast<unsigned char>(c) == 0xFF) return dialing ? "B" : "\xFF";
  }
  return std::string(1, plova::kNoOutcome);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  plova::fuzz::ByteReader input(data, size);
  const bool dialing = (input.byte() & 1) != 0;
  // The pty's input queue holds 4 KiB; a modem's replies are short.
  const std::string_view bytes = input.take(1024);
  Line& l = line();
  plova::App& app = *l.app;
  app.rt.serial.discard_input(0);
  if (!bytes.empty()) send_from_modem(l, bytes);
  app.vars.FROM_DIAL = dialing;
  // Long enough on the stepping clock for every byte to be read.
  plova::CHK_COMMO(app, static_cast<double>(4 * bytes.size() + 50) / 1000.0);
  check(app.vars.GETTER == expected_outcome(bytes, dialing), "the wrong outcome of a reply");
  return 0;
}
