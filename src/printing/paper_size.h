// printing/ carries printouts to paper: the printer port, the renderer that lays printer bytes
// out as a printer would, the PDF document and printout (cairo), and paper sizes (libpaper).
// It stands on base alone.
//
// The paper a PDF printout is laid on: its name and size in points (1/72 inch), as the system's
// paper configuration (libpaper: /etc/papersize) names it, else US letter, 8.5 by 11 inches.
#pragma once

#include <string>
#include <string_view>

namespace plova::rt {

struct PaperSize {
  std::string name;
  double width = 0;   // points
  double height = 0;  // points
};

PaperSize letter_paper();

// The size of a paper name known to libpaper ("a4", "Letter", ...), or letter for a name it does
// not know.
PaperSize paper_named(std::string_view name);

// The system's paper, or letter when the system names none or one that is not known.
PaperSize system_paper();

}  // namespace plova::rt
