// printing/ carries printouts to paper: the printer port, the renderer that lays printer bytes
// out as a printer would, the PDF document and printout (cairo), and paper sizes (libpaper).
// It stands on base alone.
//
// The printer: where printout goes (dosdevices/lpt1, a local lp device or the file LPT1.PRN),
// whether it can take output now, and positioned printing that keeps the print head's row and
// column and moves there with CR, LF, blanks and form feed. Bytes given to print reach the
// destination unchanged, control strings included.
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

// The printer destination chosen by the rules above and the port that writes to it. An lpt1
// entry that leads to a directory, or to a file name ending in ".pdf", makes printouts PDF files
// instead: each printout a new file in the directory, or each printout replacing that file.
class PrinterPort {
 public:
  enum class Source { kDosdevices, kLocalDevice, kFile };
  enum class Output { kBytes, kPdfFile, kPdfDirectory };

  // fallback_devices are tried in order when dosdevices/ has no lpt1 entry; each is used when
  // it exists and is writable.
  static PrinterPort choose(const std::string& current_dir,
                            const std::vector<std::string>& fallback_devices = {"/dev/usb/lp0",
                                                                                "/dev/lp0"});

  // The device or file written to; for a PDF destination the PDF file or the directory, with
  // every symlink followed.
  const std::string& path() const { return path_; }
  Source source() const { return source_; }
  Output output() const { return output_; }
  bool writes_pdf() const { return output_ != Output::kBytes; }

  // Whether the destination can be opened for writing now and, for a parallel or USB printer,
  // whether the kernel reports it selected, with paper and without error. A PDF destination is
  // ready when its directory takes new files.
  PrinterReady ready() const;

  // Opens a byte destination for writing; a file is appended to, and created when missing unless
  // it would lie in /dev (an unplugged printer must not turn into a file there). A PDF
  // destination takes whole printouts (PdfPrintout), not bytes, and is refused here. Writes never
  // block: while a device or pipe takes no data (out of paper, jammed, a reader that stopped
  // reading), keep_waiting is asked every kPrinterWaitMs whether to wait on; when it says no, the
  // write ends with the bytes not sent and everything printed later is dropped. Without it the
  // write waits for as long as it takes.
  [[nodiscard]] PrinterOpen open(std::function<bool()> keep_waiting = {}) const;
  static constexpr int kPrinterWaitMs = 100;

 private:
  PrinterPort(std::string path, Source source, Output output = Output::kBytes)
      : path_(std::move(path)), source_(source), output_(output) {}

  std::string path_;
  Source source_;
  Output output_;
};

}  // namespace plova::rt
