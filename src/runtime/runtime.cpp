#include "runtime/runtime.h"

#include <utility>

#include "screen/keys.h"

namespace plova::rt {

// Members are built in the order the struct declares them: screen needs modes, keyboard needs
// screen, and serial asks paths for the directory because current_dir has been moved from by then.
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
  // Both conditions count: with the printer selected but none open, the text goes to the screen.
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

PrinterReady Runtime::printer_ready() {
  if (printer_sink_ || pdf_ || spool_) return {true, ""};
  PrinterReady check = printer_port().ready(printer_sink_, printer_wait());
  not_ready_ = check.ready ? "" : check.reason;
  return check;
}

PrintResult Runtime::start_printing() {
  modes.device = Device::kScreen;
  printer_.reset();
  printing_error_ = {};
  printed_ = true;
  if (pdf_) {
    printer_ = std::make_unique<Printer>(*pdf_);
    return {};
  }
  if (spool_) {
    printer_ = std::make_unique<Printer>(*printer_sink_);
    return {};
  }
  const PrinterPort port = printer_port();
  if (port.writes_pdf()) return start_pdf(port);
  if (port.output() == PrinterPort::Output::kCups) return start_cups(port);
  if (!printer_sink_) {
    PrinterOpen opened = port.open(printer_wait());
    if (!opened.ok()) {
      printing_error_ = PrintResult{opened.error, opened.reason};
      return printing_error_;
    }
    printer_sink_ = std::move(opened.sink);
  }
  printer_ = std::make_unique<Printer>(*printer_sink_);
  return {};
}

PrintResult Runtime::start_pdf(const PrinterPort& port) {
  const std::string name = printout_name_.value_or("printout");
  if (port.output() == PrinterPort::Output::kPdfFile) {
    // The port has followed the user's link to the PDF file already.
    pdf_ = PdfPrintout::to_file(port.path(), Links::kReplace, name, stock_, system_paper());
  } else {
    pdf_ = PdfPrintout::to_directory(port.path(), name, clock.now(), stock_, system_paper());
  }
  printer_ = std::make_unique<Printer>(*pdf_);
  return {};
}

namespace {

// The printer bytes of a raw CUPS queue's job, gathered in its spool.
class SpoolSink final : public ByteSink {
 public:
  explicit SpoolSink(CupsSpool& spool) : spool_(spool) {}
  PrintResult write(std::string_view bytes) override {
    const Status spooled = spool_.append(bytes);
    if (spooled) return {};
    return {spooled.message(), system_reason_of(spooled.message())};
  }

  static std::string system_reason_of(const std::string& message) {
    const std::size_t colon = message.rfind(": ");
    return colon == std::string::npos ? message : message.substr(colon + 2);
  }

 private:
  CupsSpool& spool_;
};

}  // namespace

PrintResult Runtime::start_cups(const PrinterPort& port) {
  Result<CupsQueue> queue = find_cups_queue(port.cups_queue());
  Result<CupsSpool> spool = queue ? CupsSpool::begin() : Result<CupsSpool>(queue.status());
  if (!spool) {
    printing_error_ =
        PrintResult{"printer " + port.path() + ": " + spool.message(), spool.message()};
    return printing_error_;
  }
  cups_ = std::move(*queue);
  spool_.emplace(std::move(*spool));
  if (cups_->raw) {
    printer_sink_ = std::make_unique<SpoolSink>(*spool_);
    printer_ = std::make_unique<Printer>(*printer_sink_);
    return {};
  }
  pdf_ = PdfPrintout::to_output([this](std::string_view bytes) { return spool_->append(bytes); },
                                printout_name_.value_or("printout"), stock_, system_paper());
  printer_ = std::make_unique<Printer>(*pdf_);
  return {};
}

void Runtime::label_starts(int row, bool trial) {
  if (pdf_ && printer_ && printing_error_.ok()) pdf_->label_starts(row - printer_->row(), trial);
}

bool Runtime::keep_waiting_for_printer(PrinterWait wait) {
  if (keyboard.poll() != key::kEsc) return true;
  // The procedure polls the keyboard between rows: the Esc is left there for it, so that it
  // stops the printout as it does for an Esc pressed while the printer was taking data. An Esc
  // while the closing bytes wait only ends that wait.
  if (wait == PrinterWait::kReport) keyboard.stuff_key(key::kEsc);
  return false;
}

void Runtime::stop_printing() {
  modes.device = Device::kScreen;
  printer_.reset();
  if (!printout_name_) {
    PrintResult finished = finish_printout();
    if (printing_error_.ok()) printing_error_ = std::move(finished);
  }
}

void Runtime::begin_printout(std::string name) {
  (void)end_printout();
  printout_name_ = std::move(name);
}

PrintResult Runtime::end_printout() {
  stop_printing();
  PrintResult finished = finish_printout();
  // A PDF that could not be written stopped the printing: the procedure has said so already.
  if (!finished.ok() && finished.error == printing_error_.error) finished = {};
  printout_name_.reset();
  if (finished.ok() && !printed_) finished.not_ready = not_ready_;
  stock_ = PrintStock::forms();
  not_ready_.clear();
  printed_ = false;
  return finished;
}

PrintResult Runtime::finish_printout() {
  modes.device = Device::kScreen;
  printer_.reset();
  PrintResult result;
  if (pdf_) {
    const std::unique_ptr<PdfPrintout> pdf = std::move(pdf_);
    result = pdf->finish();
    if (result.ok() && pdf->printed() && !pdf->file().empty()) result.pdf_file = pdf->file();
  }
  printer_sink_.reset();
  if (spool_) {
    if (result.ok()) result = send_cups_job();
    spool_.reset();
    cups_.reset();
  }
  return result;
}

PrintResult Runtime::send_cups_job() {
  if (spool_->empty()) return {};
  const std::string queue = "cups:" + cups_->name;
  const Result<int> job = spool_->send(*cups_, printout_name_.value_or("printout"));
  if (!job) return {"printer " + queue + ": " + job.message(), job.message(), queue};
  // A stopped queue keeps the job until it is started again: the printout has not printed.
  const Result<CupsQueue> now = find_cups_queue(cups_->name);
  if (now && now->stopped) {
    const std::string reason = "CUPS holds job " + std::to_string(*job) + ": the queue " +
                               cups_->name + " is stopped" +
                               (now->reason.empty() ? "" : " (" + now->reason + ")");
    return {"printer " + queue + ": " + reason, reason, queue};
  }
  PrintResult sent;
  sent.cups_queue = cups_->name;
  return sent;
}

}  // namespace plova::rt
