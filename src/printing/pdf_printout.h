// printing/ carries printouts to paper: the printer port, the renderer that lays printer bytes
// out as a printer would, the PDF document and printout (cairo), and paper sizes (libpaper).
// It stands on base alone.
//
// A printout made into a PDF as it is printed: the printer bytes are laid out as they arrive,
// each form (or label, or envelope) set on the stock as soon as it is whole and its PDF page
// written out, so that a printout of any length holds one page in memory. The PDF goes to a
// file that takes the place of another (the destination file, or plova-print's output), to a
// new file in a directory named after the printout and the time it began, or to an output of
// the caller's (a CUPS job's spool). A file appears whole or not at all: it is written apart and
// put in place when the printout ends. Nothing is written when nothing was printed.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "base/file_ops.h"
#include "printing/paper_size.h"
#include "printing/pdf_document.h"
#include "printing/print_stock.h"
#include "printing/printer.h"

namespace plova::rt {

class PdfPrintout final : public ByteSink {
 public:
  // Replaces the file at path; links: whether a symlink at path leads to the file replaced (the
  // user's own destination) or is itself replaced (a name given on a command line).
  static std::unique_ptr<PdfPrintout> to_file(std::string path, Links links, std::string title,
                                              PrintStock stock, PaperSize paper);
  // A new file in the directory, named by file_name().
  static std::unique_ptr<PdfPrintout> to_directory(std::string directory, std::string name,
                                                   const std::tm& started, PrintStock stock,
                                                   PaperSize paper);
  // Hands the PDF's bytes to output as they are made.
  static std::unique_ptr<PdfPrintout> to_output(PdfWriter::Output output, std::string title,
                                                PrintStock stock, PaperSize paper);

  ~PdfPrintout() override;
  PdfPrintout(const PdfPrintout&) = delete;
  PdfPrintout& operator=(const PdfPrintout&) = delete;

  // Lays out the next printer bytes. A failure (the file could not be made or written) names the
  // file; everything printed after it is dropped.
  PrintResult write(std::string_view bytes) override;
  // The next label starts lines_down lines below the print head.
  void label_starts(int lines_down, bool trial);
  // Lays out the rest and puts the file in place; nothing when nothing was printed. A failure
  // names the file it was writing and leaves no part of it behind.
  PrintResult finish();

  // Whether anything was printed, and the file the PDF went to (once finished).
  bool printed() const { return started_; }
  const std::string& file() const { return file_; }

  // The name a printout's PDF gets in a directory: the name, the date and the time to the
  // minute; the second and later PDFs of the same minute are numbered from 2.
  static std::string file_name(std::string_view name, const std::tm& started, int number);

 private:
  enum class Target { kFile, kDirectory, kOutput };
  PdfPrintout(Target target, std::string place, std::string title, PrintStock stock,
              PaperSize paper);

  PrintResult start();
  Status to_file_output(std::string_view bytes);
  PrintResult failed(const std::string& reason) const;

  Target target_;
  std::string place_;  // the file or directory
  std::string title_;
  PrintStock stock_;
  PaperSize paper_;
  Links links_ = Links::kFollow;
  std::tm started_at_{};
  PdfWriter::Output output_;

  bool started_ = false;
  std::string file_;  // the file being written
  std::unique_ptr<AtomicFile> temporary_;
  std::unique_ptr<PdfWriter> writer_;
  std::unique_ptr<StockLayout> layout_;
  std::unique_ptr<Renderer> renderer_;
  PrintResult failure_;
};

// Lays printer bytes out and writes them as a PDF to path in one step: an earlier file stays
// as it was until the new one is whole.
PrintResult write_pdf_file(std::string_view printer_bytes, const PaperSize& paper,
                           std::string_view title, const std::string& path,
                           const PrintStock& stock = PrintStock::forms());

}  // namespace plova::rt
