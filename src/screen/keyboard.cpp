#include "screen/keyboard.h"

#include <cmath>

#include "screen/keys.h"

namespace plova::rt {

Keyboard::Keyboard(Terminal& terminal, Clock& clock, Screen& screen)
    : terminal_(terminal), clock_(clock), screen_(screen) {}

int Keyboard::next_key(int timeout_ms) {
  if (!buffer_.empty()) {
    last_key_ = buffer_.front();
    buffer_.pop_front();
    return last_key_;
  }
  terminal_.present(screen_.buffer());
  if (timeout_ms <= 0) return take(terminal_.read_key(timeout_ms));
  // A terminal may come back early without a key (a resize, a signal): wait out the rest.
  long long deadline = clock_.monotonic_ms() + timeout_ms;
  for (;;) {
    std::optional<int> key = terminal_.read_key(timeout_ms);
    if (key) return take(key);
    long long left = deadline - clock_.monotonic_ms();
    if (left <= 0) return key::kNone;
    timeout_ms = static_cast<int>(left);
  }
}

int Keyboard::take(std::optional<int> key) {
  if (!key) return key::kNone;
  last_key_ = *key;
  return last_key_;
}

int Keyboard::inkey(double seconds) {
  if (seconds <= 0) return next_key(-1);
  // A wait of a fraction of a millisecond still waits, rather than turning into a poll.
  double ms = std::ceil(seconds * 1000.0);
  constexpr double kLongest = 24.0 * 3600.0 * 1000.0;
  return next_key(static_cast<int>(ms < kLongest ? ms : kLongest));
}

int Keyboard::poll() { return next_key(0); }

void Keyboard::stuff(std::string_view keys) {
  for (char c : keys) buffer_.push_back(static_cast<unsigned char>(c));
}

void Keyboard::stuff_key(int code) { buffer_.push_back(code); }

void Keyboard::clear_typeahead() {
  buffer_.clear();
  // Bounded, so that a terminal that never runs dry (a stuck key) cannot hold the program.
  constexpr int kMostKeysDropped = 4096;
  for (int i = 0; i < kMostKeysDropped && terminal_.read_key(0); ++i) {
  }
}

std::string Keyboard::wait(std::string_view prompt) {
  if (!prompt.empty()) screen_.say(screen_.text_row(), screen_.text_col(), prompt);
  int code = next_key(-1);
  if (code < 0 || code > 255) return {};
  return std::string(1, static_cast<char>(code));
}

void Keyboard::bell() { terminal_.bell(); }

}  // namespace plova::rt
