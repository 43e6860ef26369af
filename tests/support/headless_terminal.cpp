/*
 * Serves scripted keys from one queue and keeps a copy of each screen presented. read_key polls
 * when the time-out is 0 and waits otherwise: a poll takes only a key marked ahead, a wait takes
 * whatever stands in front. Hooks may queue keys before either gives up, and a program left
 * without keys ends in an exception carrying the screen.
 */
#include "support/headless_terminal.h"

#include <stdexcept>

namespace plova::testing {

void HeadlessTerminal::present(const rt::ScreenBuffer& screen) {
  screen_ = screen;
  ++presents_;
}

void HeadlessTerminal::type(std::string_view text) {
  // The cast keeps bytes above 127 as codes 128 to 255 instead of negative numbers.
  for (char c : text) queue_.push_back({static_cast<unsigned char>(c), false});
}

void HeadlessTerminal::type_key(int code) { queue_.push_back({code, false}); }

void HeadlessTerminal::type_keys(std::initializer_list<int> codes) {
  for (int code : codes) type_key(code);
}

void HeadlessTerminal::type_ahead(std::string_view text) {
  for (char c : text) queue_.push_back({static_cast<unsigned char>(c), true});
}

void HeadlessTerminal::type_ahead_key(int code) { queue_.push_back({code, true}); }

std::optional<int> HeadlessTerminal::read_key(int timeout_ms) {
  return timeout_ms == 0 ? poll() : wait(timeout_ms);
}

std::optional<int> HeadlessTerminal::take() {
  int code = queue_.front().code;
  queue_.pop_front();
  idle_ = 0;
  // The key has already left the queue, so the hook sees only what is still to come.
  if (take_hook_) take_hook_(*this, code);
  return code;
}

std::optional<int> HeadlessTerminal::poll() {
  // Only the front is looked at: a key meant for a wait holds back type-ahead queued behind it,
  // which keeps the typing order.
  if (!queue_.empty() && queue_.front().ahead) return take();
  if (poll_hook_) {
    poll_hook_(*this);
    if (!queue_.empty() && queue_.front().ahead) return take();
  }
  count_idle();
  return std::nullopt;
}

std::optional<int> HeadlessTerminal::wait(int timeout_ms) {
  ++waits_;
  wait_timeout_ms_ = timeout_ms;
  if (queue_.empty() && wait_hook_) wait_hook_(*this);
  if (!queue_.empty()) return take();
  // A negative time-out never expires, so with no key left the wait could not end.
  if (timeout_ms < 0) fail("the program waits for a key and none is left to type");
  if (clock_) clock_->sleep_ms(timeout_ms);
  count_idle();
  return std::nullopt;
}

void HeadlessTerminal::count_idle() {
  // idle_ restarts at each key taken, so only an unbroken run counts; with the limit at 100000,
  // the 100001st empty result throws.
  if (++idle_ > idle_limit_) fail("the program keeps polling or timing out and no key comes");
}

namespace {

// Code page 437 frames and blocks as ASCII, so that a failure message reads in any terminal.
char readable(unsigned char ch) {
  if (ch >= 32 && ch < 127) return static_cast<char>(ch);
  switch (ch) {
    case 179:
    case 186:
      return '|';
    case 196:
      return '-';
    case 205:
      return '=';
    case 219:
      return '#';
    default:
      return (ch >= 179 && ch <= 218) ? '+' : '?';
  }
}

}  // namespace

std::string HeadlessTerminal::dump() const {
  std::string out;
  for (int r = 0; r < rt::kScreenRows; ++r) {
    for (int c = 0; c < rt::kScreenCols; ++c) out += readable(screen_.at(r, c).ch);
    out += '\n';
  }
  return out;
}

void HeadlessTerminal::fail(std::string_view why) const {
  throw std::runtime_error(std::string(why) + "; screen shown:\n" + dump());
}

}  // namespace plova::testing
