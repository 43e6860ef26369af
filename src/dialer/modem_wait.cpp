#include "dialer/modem_wait.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "dialer/serial_primitives.h"
#include "runtime/runtime.h"
#include "screen/keys.h"

namespace plova {
namespace {

constexpr int kLineError = 255;
// The longest stretch of a line that never falls silent without a look at the keyboard.
constexpr long long kKeyboardLookMs = 100;
constexpr const char* kAbort = " ";

bool is_result_code(char c) { return c == '0' || c == '1' || c == '3' || c == '4'; }

}  // namespace

void flush_keyboard(App& app) {
  app.rt.keyboard.clear_typeahead();
  app.rt.keyboard.stuff_key(rt::key::kNone);
  (void)app.rt.keyboard.poll();
}

int send_awaited(App& app, const char* command) {
  app.rt.serial.discard_input(app.vars.COMMO);
  return SENDIT(app, app.vars.COMMO, command);
}

void CHK_COMMO(App& app, double DELAY) {
  SharedState& v = app.vars;
  rt::Clock& clock = app.rt.clock;
  v.GETTER = std::string(1, kNoOutcome);
  v.RETURNER = 1;
  if (!v.FROM_DIAL) flush_keyboard(app);
  const long long deadline = clock.monotonic_ms() + std::llround(DELAY * 1000.0);
  bool key_pressed = false;
  while (clock.monotonic_ms() < deadline) {
    if (app.rt.keyboard.poll() != rt::key::kNone) {
      key_pressed = true;
      break;
    }
    // The characters of a reply are taken one after the other without pause; the clock and the
    // keyboard are looked at again after an empty read. A line that never falls silent still
    // ends the wait on time, and has the keyboard looked at every tenth of a second, so that a
    // key pressed meanwhile ends the wait as it would on a quiet line.
    const long long look_at_keyboard = std::min(deadline, clock.monotonic_ms() + kKeyboardLookMs);
    for (;;) {
      v.RETURNER = READONE(app, v.COMMO);
      v.GETTER = std::string(1, static_cast<char>(v.RETURNER));
      if (v.RETURNER == kLineError) {
        v.RETURNER = 0;
        break;
      }
      v.RETURNER = 1;
      if (is_result_code(v.GETTER[0]) || v.GETTER[0] == '\0') break;
      if (clock.monotonic_ms() >= look_at_keyboard) break;
    }
    if (is_result_code(v.GETTER[0]) || v.RETURNER == 0) break;
    v.GETTER = std::string(1, kNoOutcome);
  }
  if (!v.FROM_DIAL) return;
  if (v.RETURNER == 0) {
    v.GETTER = "B";
  } else if (key_pressed && app.rt.keyboard.last_key() == rt::key::kSpace) {
    v.GETTER = "A";
  } else if (key_pressed) {
    (void)SENDIT(app, v.COMMO, kAbort);
    v.GETTER = "H";
  }
  flush_keyboard(app);
}

}  // namespace plova
