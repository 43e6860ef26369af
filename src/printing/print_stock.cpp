#include "printing/print_stock.h"

#include <algorithm>
#include <cmath>

namespace plova::rt {
namespace {

constexpr double kMargin = kPointsPerInch / 4;
constexpr double kPointsPerColumn = kPointsPerInch / 10;
constexpr double kPointsPerRow = kPointsPerInch / 6;
// How far below a line's top its characters reach: the 9-point glyphs the PDF sets.
constexpr int kInkDepth = 9 * kUnitsPerInch / 72;

// The smallest scale anything is set at: a stock too small for print still gets a page.
constexpr double kSmallestScale = 0.01;

double units_to_points(int units) { return units * kPointsPerUnit; }

// A form on a page of the paper: a quarter inch from the top, centred across, scaled down
// evenly to keep quarter-inch margins around it.
struct Placement {
  double left = kMargin;
  double top = kMargin;
  double scale = 1;
};

Placement place_form(const PaperSize& paper, int width_units) {
  const double width = units_to_points(width_units);
  const double length = units_to_points(kPageLength);
  Placement p;
  p.scale =
      std::min({1.0, (paper.width - 2 * kMargin) / width, (paper.height - 2 * kMargin) / length});
  p.scale = std::max(p.scale, kSmallestScale);
  p.left = (paper.width - width * p.scale) / 2;
  return p;
}

// Where the print of a page lies, in 1/1080 inch from its top left.
struct Extent {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

Extent extent_of(const PrintedPage& page) {
  Extent e{kLineWidth, kLongestCutPage, 0, 0};
  for (const PrintedRun& run : page.runs) {
    e.left = std::min(e.left, run.x);
    e.top = std::min(e.top, run.y);
    e.right = std::max(e.right, run.x + static_cast<int>(run.text.size()) * run.cell);
    e.bottom = std::max(e.bottom, run.y + kInkDepth);
  }
  if (page.runs.empty()) e = {};
  return e;
}

class FormLayout final : public StockLayout {
 public:
  FormLayout(const PaperSize& paper, PdfWriter& writer) : paper_(paper), writer_(writer) {}

  void add(const PrintedPage& page) override {
    const Placement at = place_form(paper_, form_width(page));
    writer_.begin_page(paper_.width, paper_.height);
    writer_.draw(page, at.left, at.top, at.scale);
    writer_.end_page();
  }
  void finish() override {}

 private:
  PaperSize paper_;
  PdfWriter& writer_;
};

class ContinuousLabelLayout final : public StockLayout {
 public:
  ContinuousLabelLayout(const PaperSize& paper, PdfWriter& writer)
      : paper_(paper), writer_(writer), at_(place_form(paper, kFormWidth)) {}

  void add(const PrintedPage& label) override {
    const Extent print = extent_of(label);
    if (!page_open_ || down_ + print.bottom > kPageLength) {
      writer_.begin_page(paper_.width, paper_.height);
      page_open_ = true;
      down_ = 0;
    }
    writer_.draw(label, at_.left, at_.top + units_to_points(down_) * at_.scale, at_.scale);
    down_ += std::max(label.length, print.bottom);
  }
  void finish() override {
    if (page_open_) writer_.end_page();
  }

 private:
  PaperSize paper_;
  PdfWriter& writer_;
  Placement at_;
  bool page_open_ = false;
  int down_ = 0;  // where the next label starts, from the top of the page's printable part
};

// The part of a cell that print may take: inside the label's shape, clear of its margin.
struct Box {
  double x = 0, y = 0, width = 0, height = 0;
};

Box print_box(const LabelTemplate& t, const LabelCell& cell) {
  const double w = t.width, h = t.height;
  Box box{cell.x, cell.y, w, h};
  if (t.shape != LabelTemplate::Shape::kRectangle) {
    // The largest rectangle of the same proportions inside a circle or an ellipse.
    box = {cell.x + w * (1 - M_SQRT1_2) / 2, cell.y + h * (1 - M_SQRT1_2) / 2, w * M_SQRT1_2,
           h * M_SQRT1_2};
  }
  if (t.shape == LabelTemplate::Shape::kCd && t.hole > 0) {
    // Above the hole.
    box.height = std::max(box.height / 4, cell.y + h / 2 - t.hole - box.y);
  }
  const Box inside{box.x + t.margin, box.y + t.margin, box.width - 2 * t.margin,
                   box.height - 2 * t.margin};
  return inside.width > 0 && inside.height > 0 ? inside : box;
}

class LabelSheetLayout final : public StockLayout {
 public:
  LabelSheetLayout(const PrintStock& stock, PdfWriter& writer)
      : sheet_(stock.sheet), is_trial_(stock.is_trial), writer_(writer) {}

  void add(const PrintedPage& label) override {
    if (label.trial || label.runs.empty() || (is_trial_ && is_trial_(label))) return;
    if (next_ == 0) writer_.begin_page(sheet_.page_width, sheet_.page_height);
    const Box box = print_box(sheet_, sheet_.cells[next_]);
    // The label's own column 0 stands at the left of the box, as the labels of a sheet are
    // lined up; its lines stand in the middle of the box from top to bottom.
    const Extent print = extent_of(label);
    const double width = units_to_points(std::max(print.right, 1));
    const double height = units_to_points(std::max(print.height(), 1));
    const double scale =
        std::max(kSmallestScale, std::min({1.0, box.width / width, box.height / height}));
    const double left = box.x;
    const double top =
        box.y + (box.height - height * scale) / 2 - units_to_points(print.top) * scale;
    writer_.draw(label, left, top, scale);
    if (++next_ == sheet_.cells.size()) {
      writer_.end_page();
      next_ = 0;
    }
  }
  void finish() override {
    if (next_ != 0) writer_.end_page();
  }

 private:
  LabelTemplate sheet_;
  std::function<bool(const PrintedPage&)> is_trial_;
  PdfWriter& writer_;
  std::size_t next_ = 0;  // the cell the next label goes into
};

class EnvelopeLayout final : public StockLayout {
 public:
  EnvelopeLayout(const PrintStock& stock, PdfWriter& writer)
      : width_(stock.envelope_width), height_(stock.envelope_height), writer_(writer) {
    const double reach = std::max(stock.widest_columns, 1) * kPointsPerColumn;
    const double depth = std::max(stock.deepest_rows, 1) * kPointsPerRow;
    scale_ =
        std::max(kSmallestScale,
                 std::min({1.0, (width_ - 2 * kMargin) / reach, (height_ - 2 * kMargin) / depth}));
  }

  void add(const PrintedPage& envelope) override {
    writer_.begin_page(width_, height_);
    writer_.draw(envelope, kMargin, kMargin, scale_);
    writer_.end_page();
  }
  void finish() override {}

 private:
  double width_, height_;
  PdfWriter& writer_;
  double scale_ = 1;
};

}  // namespace

PrintStock PrintStock::continuous_labels(int label_pitch) {
  PrintStock stock;
  stock.kind = Kind::kContinuousLabels;
  stock.label_pitch = label_pitch;
  return stock;
}

PrintStock PrintStock::label_sheet(LabelTemplate sheet, int label_pitch) {
  PrintStock stock;
  stock.kind = Kind::kLabelSheet;
  stock.sheet = std::move(sheet);
  stock.label_pitch = label_pitch;
  return stock;
}

PrintStock PrintStock::envelopes(double width, double height, int widest_columns,
                                 int deepest_rows) {
  PrintStock stock;
  stock.kind = Kind::kEnvelopes;
  stock.envelope_width = width;
  stock.envelope_height = height;
  stock.widest_columns = widest_columns;
  stock.deepest_rows = deepest_rows;
  return stock;
}

PaperRun paper_run_for(const PrintStock& stock) {
  switch (stock.kind) {
    case PrintStock::Kind::kForms:
      return {};
    case PrintStock::Kind::kContinuousLabels:
    case PrintStock::Kind::kLabelSheet:
      if (stock.label_pitch > 0) return {PaperRun::Kind::kLabelPitch, stock.label_pitch};
      return {PaperRun::Kind::kCut, kLongestCutPage};
    case PrintStock::Kind::kEnvelopes:
      return {PaperRun::Kind::kCut, kLongestCutPage};
  }
  return {};
}

std::unique_ptr<StockLayout> make_stock_layout(const PrintStock& stock, const PaperSize& paper,
                                               PdfWriter& writer) {
  switch (stock.kind) {
    case PrintStock::Kind::kContinuousLabels:
      return std::make_unique<ContinuousLabelLayout>(paper, writer);
    case PrintStock::Kind::kLabelSheet:
      if (stock.sheet.cells.empty()) return std::make_unique<ContinuousLabelLayout>(paper, writer);
      return std::make_unique<LabelSheetLayout>(stock, writer);
    case PrintStock::Kind::kEnvelopes:
      return std::make_unique<EnvelopeLayout>(stock, writer);
    case PrintStock::Kind::kForms:
      break;
  }
  return std::make_unique<FormLayout>(paper, writer);
}

}  // namespace plova::rt
