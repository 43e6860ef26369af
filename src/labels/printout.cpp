#include "labels/printout.h"

#include "app/error_report.h"
#include "runtime/runtime.h"

namespace plova {

bool Printout::to_printer() {
  if (!started_) {
    started_ = true;
    if (!app_.rt.start_printing().ok()) return false;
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
  app_.rt.stop_printing();
  return !report_printing_error(app_);
}

}  // namespace plova
