// printing/ carries printouts to paper: the printer port, the renderer that lays printer bytes
// out as a printer would, the PDF document and printout (cairo), and paper sizes (libpaper).
// It stands on base alone.
//
// A printout bound for a PDF destination: the printer bytes of one printout are kept while it
// runs and, when it ends, laid out and written as one PDF, which either takes the place of the
// destination file or joins the destination directory under a new name made of the printout's
// name and the time it began. A PDF appears whole or not at all.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "printing/paper_size.h"
#include "printing/printer.h"

namespace plova::rt {

class PdfPrintout {
 public:
  // name: what the printout is ("address-book"); started: when its first byte was printed.
  PdfPrintout(PrinterPort port, std::string name, const std::tm& started);

  // Where the printer bytes go while the printout runs.
  ByteSink& sink() { return bytes_; }

  // Writes the PDF, unless nothing was printed. A failure names the file it was writing and
  // leaves no part of it behind.
  PrintResult finish(const PaperSize& paper) const;

  // The name a printout's PDF gets in a directory: the name, the date and the time to the
  // minute; the second and later PDFs of the same minute are numbered from 2.
  static std::string file_name(std::string_view name, const std::tm& started, int number);

 private:
  PrintResult add_to_directory(std::string_view pdf) const;

  PrinterPort port_;
  std::string name_;
  std::tm started_;
  StringSink bytes_;
};

// Lays printer bytes out and writes them as a PDF to path in one step: an earlier file stays
// as it was until the new one is whole.
PrintResult write_pdf_file(std::string_view printer_bytes, const PaperSize& paper,
                           std::string_view title, const std::string& path);

}  // namespace plova::rt
