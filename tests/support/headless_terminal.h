// The terminal of the tests: it keeps a copy of the last screen shown, delivers keys from a
// script, and, when the program waits for a key and the script is empty, runs a hook that reads
// the screen and types the next keys, like a person at the keyboard. A wait that can never end
// fails the test with the screen shown instead of hanging it.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "screen/screen_buffer.h"
#include "screen/terminal.h"
#include "support/fake_clock.h"

namespace plova::testing {

class HeadlessTerminal final : public rt::Terminal {
 public:
  using Hook = std::function<void(HeadlessTerminal&)>;

  // Timed waits let `clock` advance by their time-out; without a clock they just return.
  explicit HeadlessTerminal(FakeClock* clock = nullptr) : clock_(clock) {}

  // rt::Terminal
  void present(const rt::ScreenBuffer& screen) override;
  std::optional<int> read_key(int timeout_ms) override;
  void bell() override { ++bells_; }
  bool has_color() const override { return color_; }

  // Keys typed when the program next waits for one. Each byte of `text` is one key.
  // A poll (or the discarding of type-ahead) does not see these: a person types them in
  // answer to what the screen asks.
  void type(std::string_view text);
  void type_key(int code);
  void type_keys(std::initializer_list<int> codes);
  // Keys already waiting in the keyboard: polls see them and discarding type-ahead drops them.
  void type_ahead(std::string_view text);
  void type_ahead_key(int code);
  bool queue_empty() const { return queue_.empty(); }
  std::size_t keys_left() const { return queue_.size(); }

  // Run when the program waits for a key and none is queued; it may type the next keys.
  void on_wait(Hook hook) { wait_hook_ = std::move(hook); }
  // Run when the program polls and no key is waiting; it may type keys ahead.
  void on_poll(Hook hook) { poll_hook_ = std::move(hook); }
  // Run as each key reaches the program, with the screen it was typed on still shown.
  void on_take(std::function<void(const HeadlessTerminal&, int code)> hook) {
    take_hook_ = std::move(hook);
  }

  // The screen as last presented, and its rows as text.
  const rt::ScreenBuffer& screen() const { return screen_; }
  std::string row(int r, int col = 0, int len = rt::kScreenCols) const {
    return screen_.row_text(r, col, len);
  }
  // The 25 rows, one per line, with frame characters drawn in ASCII.
  std::string dump() const;
  int presents() const { return presents_; }
  int waits() const { return waits_; }  // waits for a key (not polls) so far
  // The time-out of the wait in progress, for a hook: negative while the program waits for as
  // long as it takes.
  int wait_timeout_ms() const { return wait_timeout_ms_; }

  int bells() const { return bells_; }
  void set_has_color(bool color) { color_ = color; }

  // Empty polls and timed-out waits in a row after which the program is taken to be stuck.
  // A test whose program polls while waiting for time to pass advances the clock in on_poll.
  void set_idle_limit(long long limit) { idle_limit_ = limit; }

 private:
  struct Key {
    int code;
    bool ahead;  // already in the keyboard buffer, visible to polls
  };

  std::optional<int> take();
  std::optional<int> poll();
  std::optional<int> wait(int timeout_ms);
  [[noreturn]] void fail(std::string_view why) const;
  void count_idle();

  FakeClock* clock_;
  rt::ScreenBuffer screen_;
  std::deque<Key> queue_;
  Hook wait_hook_;
  Hook poll_hook_;
  std::function<void(const HeadlessTerminal&, int)> take_hook_;
  int presents_ = 0;
  int waits_ = 0;
  int wait_timeout_ms_ = -1;
  int bells_ = 0;
  bool color_ = true;
  long long idle_ = 0;
  long long idle_limit_ = 100'000;
};

}  // namespace plova::testing
