#include "dialer/serial_primitives.h"

#include <cstdint>

#include "runtime/runtime.h"

namespace plova {

int SETIT(App& app, int port, int mode, int speed) {
  const rt::Status set = mode == 1 ? app.rt.serial.open(port, speed) : app.rt.serial.hang_up(port);
  return set ? 1 : 0;
}

int SENDIT(App& app, int port, std::string_view text) {
  for (char c : text) {
    if (!app.rt.serial.send(port, static_cast<std::uint8_t>(c))) return 0;
  }
  return app.rt.serial.send(port, 0) ? 1 : 0;
}

int READONE(App& app, int port) {
  const rt::Received got = app.rt.serial.receive(port);
  switch (got.kind) {
    case rt::Received::Kind::kByte:
      return got.byte;
    case rt::Received::Kind::kLineError:
      return 255;
    case rt::Received::Kind::kNothing:
      break;
  }
  return 0;
}

}  // namespace plova
