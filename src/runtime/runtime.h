// runtime/ ties the floors of the run-time (base, storage, exchange, screen, printing, devices,
// security) together into the one Runtime the procedures are given.
//
// The run-time services a procedure works through, built once and shared: modes, screen,
// keyboard, reads, menus, pick list, speaker, clock, DOS paths, the printer, the serial ports and
// the one open table. The terminal, clock and speaker come from outside so that tests can run
// headless.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/dos_path.h"
#include "devices/serial_port.h"
#include "printing/cups_queue.h"
#include "printing/pdf_printout.h"
#include "printing/print_stock.h"
#include "printing/printer.h"
#include "screen/keyboard.h"
#include "screen/menu.h"
#include "screen/modes.h"
#include "screen/pick_list.h"
#include "screen/reads.h"
#include "screen/screen.h"
#include "screen/sound.h"
#include "screen/terminal.h"
#include "storage/table.h"

namespace plova::rt {

struct Runtime {
  // current_dir: the host directory that stands for the program's current directory.
  Runtime(Terminal& terminal_, Clock& clock_, Speaker& speaker_, std::string current_dir);

  Terminal& terminal;
  Clock& clock;
  Speaker& speaker;
  Modes modes;
  Screen screen;
  Keyboard keyboard;
  Reads reads;
  Menus menus;
  PickList pick_list;
  DosPaths paths;
  SerialPorts serial;
  // The open table; empty when none is open.
  std::optional<Table> table;

  // Writes text at row, col on the screen, or on the printer while the device is the printer.
  void say(int row, int col, std::string_view text);
  void say(int row, int col, std::string_view text, std::string_view picture);
  void say_number(int row, int col, double value, std::string_view picture);

  // Sets the current colour scheme from a colour text.
  void set_color(std::string_view color_text) { screen.set_color(color_text); }
  // Sounds a tone after showing the screen, so that a message and its signal come together.
  void tone(int hertz, int ticks) {
    show_now();
    speaker.tone(hertz, ticks);
  }

  // Shows the screen on the terminal now: for notices that stand while a long step runs
  // without waiting for a key (the screen is otherwise shown before each key wait).
  void show_now() { terminal.present(screen.buffer()); }

  // Closes every open table; errors on the way out are not the caller's to act on.
  void close_all();

  // The printer destination as it is configured now (dosdevices/lpt1, a local device, a file,
  // a PDF file or a directory for PDF files, a CUPS queue).
  PrinterPort printer_port() const { return PrinterPort::choose(paths.current_dir()); }
  // Whether the printer is ready now. A device, pipe or file opened to find out stays open for
  // the printout that follows (a reader of a FIFO sees one stream); once one is open for the
  // printout, the printer is ready.
  PrinterReady printer_ready();
  // Opens the printer for positioned output; the row and column start at 0. A printer that
  // cannot be opened is also kept as the printing error below.
  [[nodiscard]] PrintResult start_printing();
  // Ejects the page on the open printer; a failed eject is kept like a failed text.
  void eject();
  // Routes output back to the screen; outside a printout begun with begin_printout, closes the
  // printer too.
  void stop_printing();

  // A printout is everything printed from begin_printout to end_printout, through any number of
  // start_printing and stop_printing. A printer or a file receives the bytes as they are
  // printed, through one opening; a PDF destination receives the printout as one PDF, named
  // after `name`, made as it is printed and put in place when it ends; a CUPS queue receives it
  // as one job named `name` when it ends. Printing outside begin and end makes each
  // start_printing to stop_printing a printout of its own, whose failure stays in
  // printing_error().
  void begin_printout(std::string name);
  // What a PDF printout is laid out on (continuous forms unless the procedure says otherwise);
  // for the printout begun, before its first start_printing.
  void set_print_stock(PrintStock stock) { stock_ = std::move(stock); }
  // Tells a PDF printout that the next label starts at printer row `row` (a trial label: one
  // that lines continuous stock up), so that it is cut there for the label stock.
  void label_starts(int row, bool trial = false);
  // Ends the printout, puts its PDF in place or sends its CUPS job, if it printed anything. A
  // failure names the file or queue and the reason; no part of a file is left. When it went to
  // a PDF or to CUPS, the result says where; when the printer was not ready and nothing was
  // printed, why it was not.
  [[nodiscard]] PrintResult end_printout();
  // The open printer, or null while none is open.
  Printer* printer() { return printer_ ? printer_.get() : nullptr; }
  // The first write to the printer that failed since start_printing, for the caller to show when
  // the printout ends; once one has failed, later texts are not sent (a printer that went away
  // would only fail again, or block).
  const PrintResult& printing_error() const { return printing_error_; }

 private:
  void print_at(int row, int col, std::string_view bytes);
  // Asked while the printer takes no data: false once the user has pressed Esc.
  bool keep_waiting_for_printer(PrinterWait wait);
  KeepWaiting printer_wait() {
    return [this](PrinterWait wait) { return keep_waiting_for_printer(wait); };
  }
  PrintResult start_pdf(const PrinterPort& port);
  PrintResult start_cups(const PrinterPort& port);
  // Closes the printer and hands the printout over: the PDF put in place, the CUPS job sent.
  PrintResult finish_printout();
  PrintResult send_cups_job();

  std::unique_ptr<ByteSink> printer_sink_;
  std::unique_ptr<Printer> printer_;
  PrintResult printing_error_;
  // The name of the printout begun, while one is.
  std::optional<std::string> printout_name_;
  PrintStock stock_;
  // The printout bound for a PDF destination or a CUPS queue, from its first start_printing to
  // its end: the PDF being made, and the job's queue and spool.
  std::unique_ptr<PdfPrintout> pdf_;
  std::optional<CupsQueue> cups_;
  std::optional<CupsSpool> spool_;
  // Why the printer was not ready when last asked in this printout, and whether anything was
  // printed since.
  std::string not_ready_;
  bool printed_ = false;
};

}  // namespace plova::rt
