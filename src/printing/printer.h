// printing/ carries printouts to paper: the printer port, the renderer that lays printer bytes
// out as a printer would, the PDF document and printout (cairo), and paper sizes (libpaper).
// It stands on base alone.
//
// The printer: where printout goes (dosdevices/lpt1, a local lp device or the file LPT1.PRN),
// whether it can take output now, and positioned printing that keeps the print head's row and
// column and moves there with CR, LF, blanks and form feed. Bytes given to print reach the
// destination unchanged, control strings included.
//
// A printer that takes its data slowly is waited for; when the user stops the printout while it
// waits, the report's unsent bytes are dropped, but from the next form feed on the closing
// bytes (the page ejects and the reset string that a stopped report still sends) go out, with
// a bounded wait of their own that the user can cut short too.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plova::rt {

struct [[nodiscard]] PrintResult {
  std::string error;        // what failed and why, naming the destination
  std::string reason = {};  // the system's reason alone, when the system gave one
  std::string file = {};    // the file that could not be written, when it is not the printer's
  // Where a whole printout went, when it went well: the PDF file written, or the CUPS queue
  // that took it as a job.
  std::string pdf_file = {};
  std::string cups_queue = {};
  // Why the printer was not ready when the printout last asked, when it printed nothing.
  std::string not_ready = {};
  bool ok() const { return error.empty(); }
};

// Where printed bytes go; tests capture them in memory.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual PrintResult write(std::string_view bytes) = 0;
};

class StringSink final : public ByteSink {
 public:
  PrintResult write(std::string_view bytes) override {
    bytes_.append(bytes);
    return {};
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Positioned printing over a sink. Rows and columns start at 0 at the top of a sheet.
class Printer {
 public:
  explicit Printer(ByteSink& sink) : sink_(sink) {}

  // Moves to (row, col) and prints bytes there. A row above the current one ejects first; each
  // row down sends CR LF; a column left of the current one sends CR; blanks space over to the
  // column. The column then advances by the number of bytes. Negative positions count as 0.
  PrintResult print_at(int row, int col, std::string_view bytes);
  // Prints at the current position.
  PrintResult print(std::string_view bytes);
  // Form feed and CR; row and column become 0.
  PrintResult eject();

  int row() const { return row_; }
  int col() const { return col_; }
  // Tells the printer where the head stands without sending anything.
  void set_position(int row, int col);

 private:
  PrintResult send(std::string_view bytes);

  ByteSink& sink_;
  int row_ = 0;
  int col_ = 0;
};

struct PrinterOpen {
  std::unique_ptr<ByteSink> sink;  // null when the destination cannot be opened
  std::string error;
  std::string reason = {};  // the system's reason alone
  bool ok() const { return sink != nullptr; }
};

struct PrinterReady {
  bool ready = false;
  std::string reason;  // why not, for the message the caller shows
};

// What a wait for a printer that takes no data is for: the report's own bytes, or the closing
// bytes after the user stopped it.
enum class PrinterWait { kReport, kClosing };
// Asked every kPrinterWaitMs while the printer takes no data: whether to wait on.
using KeepWaiting = std::function<bool(PrinterWait)>;

// The printer destination chosen by the rules above and the port that writes to it. An lpt1
// entry that leads to a directory, or to a file name ending in ".pdf", makes printouts PDF files
// instead: each printout a new file in the directory, or each printout replacing that file. An
// lpt1 link to "cups:" or "cups:NAME" sends each printout to the default CUPS destination or to
// the queue NAME. An lpt1 link to anything else that does not exist is not ready: it is never
// made into a file.
class PrinterPort {
 public:
  enum class Source { kDosdevices, kLocalDevice, kFile };
  enum class Output { kBytes, kPdfFile, kPdfDirectory, kCups };

  // fallback_devices are tried in order when dosdevices/ has no lpt1 entry; each is used when
  // it exists and is writable.
  static PrinterPort choose(const std::string& current_dir,
                            const std::vector<std::string>& fallback_devices = {"/dev/usb/lp0",
                                                                                "/dev/lp0"});

  // The device or file written to; for a PDF destination the PDF file or the directory, with
  // every symlink followed; "cups:NAME" for a CUPS queue.
  const std::string& path() const { return path_; }
  Source source() const { return source_; }
  Output output() const { return output_; }
  bool writes_pdf() const {
    return output_ == Output::kPdfFile || output_ == Output::kPdfDirectory;
  }
  // The CUPS queue named by the link; empty for the default destination.
  const std::string& cups_queue() const { return cups_queue_; }

  // Whether the destination can be opened for writing now and, for a parallel or USB printer,
  // whether the kernel reports it selected, with paper and without error. A PDF destination is
  // ready when its directory takes new files; a CUPS queue when CUPS says it accepts jobs.
  PrinterReady ready() const;
  // As ready(), keeping the device, pipe or file it opened to find out, for the printout that
  // follows: a reader of a FIFO then sees the check and the printout as one stream.
  PrinterReady ready(std::unique_ptr<ByteSink>& kept, KeepWaiting keep_waiting) const;

  // Opens a byte destination for writing; a file is appended to, and created when missing unless
  // it would lie in /dev (an unplugged printer must not turn into a file there). A PDF or CUPS
  // destination takes whole printouts (PdfPrintout, CupsSpool), not bytes, and is refused here.
  // Writes never block: while a device or pipe takes no data (out of paper, jammed, a reader
  // that stopped reading), keep_waiting is asked every kPrinterWaitMs whether to wait on. When it
  // says no, the rest of the report's bytes are dropped up to the next form feed; from there the
  // closing bytes are sent, waited for at most kClosingWaitMs, and asked about again
  // (PrinterWait::kClosing); when that wait ends too, the write fails saying the printer was left
  // as it was. Without keep_waiting the write waits for as long as it takes.
  [[nodiscard]] PrinterOpen open(KeepWaiting keep_waiting = {}) const;
  static constexpr int kPrinterWaitMs = 100;
  static constexpr int kClosingWaitMs = 15'000;

 private:
  PrinterPort(std::string path, Source source, Output output = Output::kBytes)
      : path_(std::move(path)), source_(source), output_(output) {}
  PrinterReady open_and_check(std::unique_ptr<ByteSink>* kept, KeepWaiting keep_waiting) const;

  std::string path_;
  Source source_;
  Output output_;
  std::string cups_queue_;
  // An lpt1 link whose target is not there: what it leads to.
  std::string missing_target_;
};

// What the error report says when the closing bytes did not reach the printer.
inline constexpr std::string_view kPrinterLeftAsItWas =
    "stopped while the printer took no data: it was left as it was, without its closing page "
    "ejects and reset";

}  // namespace plova::rt
