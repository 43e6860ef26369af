#include "labels/printout.h"

#include "reports/printout.h"
#include "runtime/runtime.h"

namespace plova {

bool Printout::to_printer() {
  if (!started_) {
    started_ = true;
    // A printer that cannot be opened is reported at once, and not again at the end.
    open_failed_ = !start_printout(app_);
    return !open_failed_;
  }
  if (failed()) return false;
  app_.rt.modes.device = rt::Device::kPrinter;
  return true;
}

void Printout::to_screen() { app_.rt.modes.device = rt::Device::kScreen; }

Printout::~Printout() {
  if (started_) app_.rt.stop_printing();
}

void Printout::eject() {
  if (started_) app_.rt.eject();
}

bool Printout::failed() const { return started_ && !app_.rt.printing_error().ok(); }

bool Printout::finish() {
  to_screen();
  if (!started_) return true;
  started_ = false;
  if (open_failed_) return false;
  return finish_printout(app_);
}

}  // namespace plova
