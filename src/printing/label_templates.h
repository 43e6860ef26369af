// printing/ carries printouts to paper: the printer port, the renderer that lays printer bytes
// out as a printer would, the PDF document and printout (cairo), and paper sizes (libpaper).
// It stands on base alone.
//
// Label stock as gLabels describes it: the template files that gLabels' data package installs
// (libglabels-3.0/templates/ in the system's data directory), one <Template> per product with
// its brand, part number, sheet size, the shape and size of its labels and where on the sheet
// they stand (rows and columns of a layout, their first origin and their spacing). A product
// that is another one's equivalent (equiv="7160") takes that one's sheet under its own name.
// Lengths are kept in points (1/72 inch), as the files allow them in inches, millimetres,
// centimetres, picas or points.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace plova::rt {

struct LabelCell {
  double x = 0, y = 0;  // the label's top left on the sheet, points
};

struct LabelTemplate {
  enum class Shape { kRectangle, kRound, kEllipse, kCd };

  std::string brand;        // "Avery"
  std::string part;         // "L7160"
  std::string description;  // "Mailing labels"
  std::string paper;        // the sheet's paper name ("A4", "US-Letter", "Other")
  double page_width = 0, page_height = 0;
  Shape shape = Shape::kRectangle;
  double width = 0, height = 0;  // the label's bounding box
  double hole = 0;               // a CD label's hole, its radius
  double margin = 0;             // how far print keeps from the label's edge
  std::vector<LabelCell> cells;  // in reading order: top to bottom, left to right

  // "Avery L7160"
  std::string name() const { return brand + " " + part; }
};

// Where template files are looked for: /usr/local/share first, then /usr/share.
std::vector<std::string> label_template_directories();

// The template of a product named by brand and part number ("Avery 5160", letters in either
// case, blanks as they come), or by its part number alone where only one brand has it.
Result<LabelTemplate> find_label_template(
    std::string_view product,
    const std::vector<std::string>& directories = label_template_directories());

// Every template whose name or description holds `word` (letters in either case; every
// template for an empty word), ordered by brand and part.
Result<std::vector<LabelTemplate>> list_label_templates(
    std::string_view word,
    const std::vector<std::string>& directories = label_template_directories());

}  // namespace plova::rt
