// printing/ carries printouts to paper: the printer port, the renderer that lays printer bytes
// out as a printer would, the PDF document and printout (cairo), and paper sizes (libpaper).
// It stands on base alone.
//
// A PDF document drawn with cairo as it is made: pages of any size one after the other, each
// drawn from laid-out printer runs at a place and scale the caller chooses, and the file's bytes
// handed to an output as cairo produces them, so that no more than the page being drawn is held.
// Text is set in DejaVu Sans Mono and stays text in the PDF, so that it can be searched and
// copied.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "printing/printout_renderer.h"

namespace plova::rt {

constexpr double kPointsPerInch = 72;
constexpr double kPointsPerUnit = kPointsPerInch / kUnitsPerInch;

class PdfWriter {
 public:
  // Takes each piece of the file; a failure stops the document.
  using Output = std::function<Status(std::string_view bytes)>;

  PdfWriter(Output output, std::string_view title);
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  // Starts a page width by height points; the page before it, if still open, is ended first.
  void begin_page(double width, double height);
  // Draws the runs of a laid-out page with its top left at (left, top) points on the current
  // page, `scale` times life size.
  void draw(const PrintedPage& page, double left, double top, double scale);
  void end_page();
  // Ok until the output first fails; nothing more is written after that.
  const Status& output_status() const;
  // Ends the document (a document without a page gets one blank letter page). The first failure
  // of cairo or of the output, if any.
  Status finish();

 private:
  class Document;
  std::unique_ptr<Document> document_;
};

}  // namespace plova::rt
