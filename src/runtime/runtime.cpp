#include "runtime/runtime.h"

#include <utility>

#include "screen/keys.h"

namespace plova::rt {

Runtime::Runtime(Terminal& terminal_, Clock& clock_, Speaker& speaker_, std::string current_dir)
    : terminal(terminal_),
      clock(clock_),
      speaker(speaker_),
      screen(modes),
      keyboard(terminal, clock, screen),
      reads(screen, keyboard, modes),
      menus(screen, keyboard, modes),
      pick_list(screen, keyboard),
      paths(std::move(current_dir)),
      serial(paths.current_dir()) {}

void Runtime::say(int row, int col, std::string_view text) {
  if (modes.device == Device::kPrinter && printer_) {
    print_at(row, col, text);
    return;
  }
  screen.say(row, col, text);
}

void Runtime::say(int row, int col, std::string_view text, std::string_view picture) {
  if (modes.device == Device::kPrinter && printer_) {
    print_at(row, col, format_text(text, parse_picture(picture)));
    return;
  }
  screen.say(row, col, text, picture);
}

void Runtime::say_number(int row, int col, double value, std::string_view picture) {
  if (modes.device == Device::kPrinter && printer_) {
    print_at(row, col, format_number(value, parse_picture(picture)));
    return;
  }
  screen.say_number(row, col, value, picture);
}

void Runtime::print_at(int row, int col, std::string_view bytes) {
  if (!printing_error_.ok()) return;
  printing_error_ = printer_->print_at(row, col, bytes);
}

void Runtime::eject() {
  if (!printer_ || !printing_error_.ok()) return;
  printing_error_ = printer_->eject();
}

void Runtime::close_all() {
  if (table) {
    (void)table->close();
    table.reset();
  }
}

PrintResult Runtime::start_printing() {
  stop_printing();
  printing_error_ = {};
  PrinterPort port = printer_port();
  if (port.writes_pdf() || pdf_) {
    if (!pdf_) {
      pdf_ = std::make_unique<PdfPrintout>(std::move(port), printout_name_.value_or("printout"),
                                           clock.now());
    }
    printer_ = std::make_unique<Printer>(pdf_->sink());
    return {};
  }
  PrinterOpen opened = port.open([this] { return keep_waiting_for_printer(); });
  if (!opened.ok()) {
    printing_error_ = PrintResult{opened.error, opened.reason};
    return printing_error_;
  }
  printer_sink_ = std::move(opened.sink);
  printer_ = std::make_unique<Printer>(*printer_sink_);
  return {};
}

bool Runtime::keep_waiting_for_printer() {
  if (keyboard.poll() != key::kEsc) return true;
  // The procedure polls the keyboard between rows: the Esc is left there for it, so that it
  // stops the printout as it does for an Esc pressed while the printer was taking data.
  keyboard.stuff_key(key::kEsc);
  return false;
}

void Runtime::stop_printing() {
  modes.device = Device::kScreen;
  printer_.reset();
  printer_sink_.reset();
  if (pdf_ && !printout_name_) {
    PrintResult written = finish_pdf();
    if (printing_error_.ok()) printing_error_ = std::move(written);
  }
}

void Runtime::begin_printout(std::string name) {
  (void)end_printout();
  printout_name_ = std::move(name);
}

PrintResult Runtime::end_printout() {
  stop_printing();
  printout_name_.reset();
  return finish_pdf();
}

PrintResult Runtime::finish_pdf() {
  if (!pdf_) return {};
  const std::unique_ptr<PdfPrintout> pdf = std::move(pdf_);
  return pdf->finish(system_paper());
}

}  // namespace plova::rt
