#include "dialer/rest_screen.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "runtime/runtime.h"
#include "screen/keys.h"

namespace plova {
namespace {

constexpr int kFrameLeft = 19;
constexpr int kFrameRight = 60;
constexpr int kStep = 6;  // the frame's five rows and the line of the current time below it
constexpr int kLowestRow = 23;
constexpr int kSecondsInPlace = 29;

std::string two_digits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", ((n % 100) + 100) % 100);
  return text;
}

// MM/DD/YY.
std::string date_text(const std::tm& t) {
  return two_digits(t.tm_mon + 1) + "/" + two_digits(t.tm_mday) + "/" + two_digits(t.tm_year);
}

// HH:MM:SS and a full stop.
std::string time_text(const std::tm& t) {
  return two_digits(t.tm_hour) + ":" + two_digits(t.tm_min) + ":" + two_digits(t.tm_sec) + ".";
}

void show_time(App& app, int row, const std::tm& now) {
  app.rt.set_color(app.vars.BANNER);
  app.rt.say(row, 43, time_text(now));
  app.rt.set_color(app.vars.NORMAL);
}

// The line under the frame: "CURRENTLY " with the date, and the time.
void show_current(App& app, int row) {
  const std::tm now = app.rt.clock.now();
  app.rt.set_color(app.vars.NORMAL);
  app.rt.say(row, 21, "CURRENTLY " + date_text(now) + " at ");
  show_time(app, row, now);
}

}  // namespace

void show_rest_screen(App& app) {
  const SharedState& v = app.vars;
  rt::Screen& screen = app.rt.screen;
  const std::tm began = app.rt.clock.now();
  app.rt.set_color(v.NORMAL);
  screen.clear_all();
  screen.frame_double(0, kFrameLeft, 5, kFrameRight);
  app.rt.say(1, 21, "PLOVA has gone to sleep to Save Screen");
  app.rt.say(2, 28, "on " + date_text(began) + " at ");
  show_time(app, 2, began);
  app.rt.say(3, 21, "At the END of your call, Press ANY KEY");
  app.rt.say(4, 31, "to  WAKE PLOVA UP!");
  const rt::SavedArea frame = screen.save(0, kFrameLeft, 5, kFrameRight);
  int WHERE = 0;
  int LAPS = 0;
  show_current(app, WHERE + kStep);
  while (app.rt.keyboard.inkey(1) == rt::key::kNone) {
    if (++LAPS == kSecondsInPlace) {
      LAPS = 0;
      app.rt.set_color(v.NORMAL);
      screen.clear_rect(WHERE, kFrameLeft, WHERE + kStep, kFrameRight);
      WHERE = WHERE + kStep > kLowestRow ? 0 : WHERE + kStep;
      rt::SavedArea moved = frame;
      moved.top = WHERE;
      moved.bottom = WHERE + frame.bottom - frame.top;
      screen.restore(moved);
    }
    show_current(app, WHERE + kStep);
  }
}

}  // namespace plova
