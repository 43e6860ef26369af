// The printer side of one printout: the printer is opened when output first goes to it, output
// switches between printer and screen as the dialogue asks, and the end closes it, showing the
// error report when the printer could not be opened or a write failed.
#pragma once

#include "app/app.h"

namespace plova {

class Printout {
 public:
  explicit Printout(App& app) : app_(app) {}
  // Closes a printer left open, without a report: every way out of a procedure calls finish.
  ~Printout();
  Printout(const Printout&) = delete;
  Printout& operator=(const Printout&) = delete;

  // Sends positioned output to the printer from now on, opening it the first time; false when
  // the printer could not be opened or an earlier write failed (the run should stop).
  bool to_printer();
  // Sends positioned output to the screen again; the printer stays open where its head stands.
  void to_screen();
  // Form feed and CR on the open printer; its row and column become 0.
  void eject();
  // Whether the printer could not be opened or a write to it failed.
  bool failed() const;
  // Output back to the screen and the printer closed. When something failed the error report
  // names the printer and the system's reason, and the result is false. Nothing happens when
  // the printer was never opened or the printout is already finished.
  bool finish();

 private:
  App& app_;
  bool started_ = false;
  bool open_failed_ = false;
};

}  // namespace plova
