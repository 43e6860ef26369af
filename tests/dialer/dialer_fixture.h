// A harness for the dialer: an address file with entries that have telephone numbers, a
// scripted modem on a pty linked as COM1 and living by the fake clock, the clock passing 50 ms
// at every poll of the keyboard (as each empty read of a real port lasts), and a script of steps
// that type keys when the screen shows what each step waits for, like a person who reads the
// screen. The modem's answers are on the line before the program reads, so the port's receive
// time-out is not waited for.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/address_file.h"
#include "dialer/dialer.h"
#include "dialer/modem_commands.h"
#include "runtime/runtime.h"
#include "support/app_harness.h"
#include "support/recording_speaker.h"
#include "support/scripted_modem.h"

namespace plova::testing {

inline const std::vector<Tone> kRefusalTones = {{600, 3}, {600, 3}};
inline const std::vector<Tone> kNoticeTones = {{400, 3}, {400, 3}};

struct Person {
  std::string last{};
  std::string first{};
  std::string initial{};
  std::string book{};
  std::string acde{};
  std::string phone{};
  std::string wacde{};
  std::string wphone{};
  std::string note{};
};

class DialerWorld {
 public:
  // A step of the script: when the screen shows what `when` looks for, `keys` are typed. A step
  // for a key wait types at the wait; a step `while_polling` types ahead while the program polls
  // (waiting for the modem), on the third poll that finds the screen so.
  struct Step {
    std::function<bool(const HeadlessTerminal&)> when;
    std::string keys;
    bool while_polling = false;
    int key_code = 0;  // a key without a character of its own (rt::key), typed after `keys`
  };

  static std::function<bool(const HeadlessTerminal&)> shows(int row, int col, std::string text) {
    return [=](const HeadlessTerminal& t) {
      return t.row(row, col, static_cast<int>(text.size())) == text;
    };
  }
  static Step at(int row, int col, std::string text, std::string keys) {
    return {shows(row, col, std::move(text)), std::move(keys), false};
  }
  static Step at_key(int row, int col, std::string text, int key_code) {
    return {shows(row, col, std::move(text)), "", false, key_code};
  }
  static Step polling(int row, int col, std::string text, std::string keys) {
    return {shows(row, col, std::move(text)), std::move(keys), true};
  }

  DialerWorld() {
    h.use_distinct_schemes();
    SharedState& v = vars();
    v.PER_COMPOR = 1;
    v.PER_BAUD = 1200;
    v.PER_DIAL_T = "T";
    v.PER_BOOK1 = "FAMILY";
    v.PER_BOOK2 = "WORK";
    h.rt.modes.escape = false;
    EXPECT_EQ(create_address_file(h.app), "");
    modem.link_as(h.path("dosdevices/com1"));
    modem.follow(h.clock);
    h.rt.serial.set_receive_timeout_ms(0);
    h.terminal.on_wait([this](HeadlessTerminal& t) { on_wait(t); });
    h.terminal.on_poll([this](HeadlessTerminal& t) { on_poll(t); });
  }

  SharedState& vars() { return h.app.vars; }

  void store(const std::vector<Person>& people) {
    ASSERT_EQ(open_address_file(h.app, true), "");
    for (const Person& p : people) {
      ASSERT_TRUE(h.rt.table->append({{"LASTNAME", p.last},
                                      {"FIRSTNAME", p.first},
                                      {"MIDINIT", p.initial},
                                      {"BOOK", p.book},
                                      {"ACDE", p.acde},
                                      {"PHONE", p.phone},
                                      {"WACDE", p.wacde},
                                      {"WPHONE", p.wphone},
                                      {"NOTE", p.note}}));
    }
    h.rt.close_all();
    ASSERT_EQ(count_active_records(h.app), "");
  }

  void script(std::vector<Step> steps) {
    steps_ = std::move(steps);
    next_ = 0;
    seen.clear();
    seen_at_ms.clear();
  }
  // Steps of the script that never came.
  std::size_t steps_left() const { return steps_.size() - next_; }

  // The continue question of the header, then the book menu's choice, the notes question's
  // answer and the keys of the list (ending with Enter on the entry wanted).
  static std::vector<Step> to_entry(const std::string& book, const std::string& notes,
                                    const std::string& list_keys) {
    return {at(3, 23, " TYPE  Y  TO CONTINUE  N  TO EXIT ", "\r"),
            at(7, 22, "       SELECT DESIRED BOOK        ", book),
            at(24, 1, " SHOW NOTES IN PROGRAM ", notes),
            at(24, 7, " USE CURSOR KEYS TO POSITION", list_keys)};
  }
  // From the record through DIAL and the number to the way of dialling.
  static std::vector<Step> to_dialling(const std::string& number, const std::string& how) {
    return {at(24, 1, " DIAL ", "D"), at(24, 1, " HOME # ", number), at(23, 1, "DIAL AS:", how)};
  }
  static std::vector<Step> joined(std::vector<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (auto& part : parts)
      for (Step& s : part) all.push_back(std::move(s));
    return all;
  }

  void run() { ADDIALIT(h.app); }

  AppHarness h;
  ScriptedModem modem;
  // The screen, and the fake time, as each step found them.
  std::vector<rt::ScreenBuffer> seen;
  std::vector<long long> seen_at_ms;

 private:
  void fire(HeadlessTerminal& t, bool ahead) {
    seen.push_back(t.screen());
    seen_at_ms.push_back(h.clock.monotonic_ms());
    if (ahead)
      t.type_ahead(steps_[next_].keys);
    else
      t.type(steps_[next_].keys);
    if (steps_[next_].key_code != 0) t.type_key(steps_[next_].key_code);
    ++next_;
    polls_ = 0;
  }
  void on_wait(HeadlessTerminal& t) {
    if (next_ < steps_.size() && !steps_[next_].while_polling && steps_[next_].when(t))
      fire(t, false);
  }
  void on_poll(HeadlessTerminal& t) {
    h.clock.advance_ms(50);
    if (next_ < steps_.size() && steps_[next_].while_polling && steps_[next_].when(t) &&
        ++polls_ >= 3)
      fire(t, true);
  }

  std::vector<Step> steps_;
  std::size_t next_ = 0;
  int polls_ = 0;
};

}  // namespace plova::testing
