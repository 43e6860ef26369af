#include "printing/pdf_document.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>

#include "base/utf8.h"

namespace plova::rt {
namespace {

constexpr const char* kFontFamily = "DejaVu Sans Mono";
constexpr double kLetterWidth = 612, kLetterHeight = 792;
// Characters are as tall at every pitch and line spacing, as the pins of a print head are: the
// glyphs of a 9-point face, their baseline so far below the line's top that the descenders of
// one line stay clear of the capitals of the next at 8 lines per inch.
constexpr double kGlyphHeight = 9;
constexpr double kBaseline = 7;
constexpr double kUnderlineBelow = 1.3;
constexpr double kUnderlineThickness = 0.6;

template <typename T, void (*Destroy)(T*)>
struct CairoDeleter {
  void operator()(T* object) const { Destroy(object); }
};
using Surface =
    std::unique_ptr<cairo_surface_t, CairoDeleter<cairo_surface_t, cairo_surface_destroy>>;
using Context = std::unique_ptr<cairo_t, CairoDeleter<cairo_t, cairo_destroy>>;
using FontFace =
    std::unique_ptr<cairo_font_face_t, CairoDeleter<cairo_font_face_t, cairo_font_face_destroy>>;
using FontOptions = std::unique_ptr<cairo_font_options_t,
                                    CairoDeleter<cairo_font_options_t, cairo_font_options_destroy>>;
using Glyphs = std::unique_ptr<cairo_glyph_t, CairoDeleter<cairo_glyph_t, cairo_glyph_free>>;
using Clusters = std::unique_ptr<cairo_text_cluster_t,
                                 CairoDeleter<cairo_text_cluster_t, cairo_text_cluster_free>>;

// The title as PDF metadata takes it: printable ASCII, so that any file name will do.
std::string plain_title(std::string_view title) {
  std::string out;
  for (char c : title) out += c >= ' ' && c <= '~' ? c : '_';
  return out;
}

// Draws printed runs in the form's units on one cairo context, with the four faces of the
// monospace family.
class RunPainter {
 public:
  explicit RunPainter(cairo_t* cr) : cr_(cr), options_(cairo_font_options_create()) {
    // Unhinted metrics, so that an advance is the same at every size and scale.
    cairo_font_options_set_hint_metrics(options_.get(), CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options_.get(), CAIRO_HINT_STYLE_NONE);
    for (int bold = 0; bold < 2; ++bold) {
      for (int italic = 0; italic < 2; ++italic) {
        faces_[bold][italic].reset(cairo_toy_font_face_create(
            kFontFamily, italic ? CAIRO_FONT_SLANT_OBLIQUE : CAIRO_FONT_SLANT_NORMAL,
            bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL));
      }
    }
    cairo_set_font_options(cr_, options_.get());
    advance_per_em_ = advance_per_em();
  }

  void paint(const PrintedRun& run) {
    if (run.text.empty()) return;
    const double cell = run.cell * kPointsPerUnit;
    const double left = run.x * kPointsPerUnit;
    const double baseline = run.y * kPointsPerUnit + kBaseline;
    select_font(run.style, cell);
    show(run.text, left, baseline, cell);
    if (run.style.underline) {
      cairo_rectangle(cr_, left, baseline + kUnderlineBelow,
                      cell * static_cast<double>(run.text.size()), kUnderlineThickness);
      cairo_fill(cr_);
    }
  }

 private:
  // How wide a character of the face is for each point of its size.
  double advance_per_em() {
    cairo_set_font_face(cr_, faces_[0][0].get());
    cairo_set_font_size(cr_, 1000);
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, "0", &extents);
    return extents.x_advance > 0 ? extents.x_advance / 1000 : 0.6;
  }

  // A face stretched across so that one character fills one cell of the pitch.
  void select_font(const PrintStyle& style, double cell) {
    cairo_set_font_face(cr_, faces_[style.bold ? 1 : 0][style.italic ? 1 : 0].get());
    cairo_matrix_t matrix;
    cairo_matrix_init_scale(&matrix, cell / advance_per_em_, kGlyphHeight);
    cairo_set_font_matrix(cr_, &matrix);
  }

  // One glyph for each character, each at the left edge of its own cell, the characters kept
  // with their glyphs for search and copy.
  void show(const std::u32string& text, double left, double baseline, double cell) {
    std::string utf8;
    std::vector<std::size_t> starts;  // byte offset of each character
    for (char32_t ch : text) {
      starts.push_back(utf8.size());
      utf8 += to_utf8(std::u32string_view(&ch, 1));
    }
    cairo_glyph_t* glyph_array = nullptr;
    cairo_text_cluster_t* cluster_array = nullptr;
    int glyph_count = 0, cluster_count = 0;
    cairo_text_cluster_flags_t flags{};
    cairo_status_t status = cairo_scaled_font_text_to_glyphs(
        cairo_get_scaled_font(cr_), left, baseline, utf8.data(), static_cast<int>(utf8.size()),
        &glyph_array, &glyph_count, &cluster_array, &cluster_count, &flags);
    Glyphs glyphs(glyph_array);
    Clusters clusters(cluster_array);
    if (status != CAIRO_STATUS_SUCCESS) return;
    // Each cluster is one or more characters drawn by its glyphs; it takes the cells of its
    // characters.
    int glyph = 0;
    std::size_t byte = 0;
    for (int c = 0; c < cluster_count; ++c) {
      const auto character = static_cast<double>(
          std::upper_bound(starts.begin(), starts.end(), byte) - starts.begin() - 1);
      for (int g = 0; g < clusters.get()[c].num_glyphs && glyph < glyph_count; ++g, ++glyph) {
        glyphs.get()[glyph].x = left + character * cell;
        glyphs.get()[glyph].y = baseline;
      }
      byte += static_cast<std::size_t>(clusters.get()[c].num_bytes);
    }
    cairo_show_text_glyphs(cr_, utf8.data(), static_cast<int>(utf8.size()), glyphs.get(),
                           glyph_count, clusters.get(), cluster_count, flags);
  }

  cairo_t* cr_;
  FontOptions options_;
  FontFace faces_[2][2];
  double advance_per_em_ = 0.6;
};

// Cairo and fontconfig keep the faces and the font configuration they have looked up until they
// are told to let go; a printout is a rare event, so each PDF lets go of them when it is done
// rather than hold them for the rest of the program.
class FontLibraries {
 public:
  FontLibraries() = default;
  ~FontLibraries() {
    cairo_debug_reset_static_data();
    FcFini();
  }
  FontLibraries(const FontLibraries&) = delete;
  FontLibraries& operator=(const FontLibraries&) = delete;
};

}  // namespace

class PdfWriter::Document {
 public:
  Document(Output output, std::string_view title) : output_(std::move(output)) {
    surface_.reset(
        cairo_pdf_surface_create_for_stream(&Document::write, this, kLetterWidth, kLetterHeight));
    const std::string plain = plain_title(title);
    cairo_pdf_surface_set_metadata(surface_.get(), CAIRO_PDF_METADATA_TITLE, plain.c_str());
    cairo_pdf_surface_set_metadata(surface_.get(), CAIRO_PDF_METADATA_CREATOR, "PLOVA");
    cr_.reset(cairo_create(surface_.get()));
    painter_ = std::make_unique<RunPainter>(cr_.get());
  }

  void begin_page(double width, double height) {
    if (page_open_) end_page();
    cairo_pdf_surface_set_size(surface_.get(), width, height);
    page_open_ = true;
  }

  void draw(const PrintedPage& page, double left, double top, double scale) {
    if (!page_open_) begin_page(kLetterWidth, kLetterHeight);
    cairo_save(cr_.get());
    cairo_translate(cr_.get(), left, top);
    cairo_scale(cr_.get(), scale, scale);
    cairo_set_source_rgb(cr_.get(), 0, 0, 0);
    for (const PrintedRun& run : page.runs) painter_->paint(run);
    cairo_restore(cr_.get());
  }

  void end_page() {
    if (!page_open_) return;
    cairo_show_page(cr_.get());
    page_open_ = false;
    ++pages_;
  }

  const Status& output_status() const { return output_status_; }

  Status finish() {
    if (pages_ == 0 && !page_open_) begin_page(kLetterWidth, kLetterHeight);
    end_page();
    cairo_status_t status = cairo_status(cr_.get());
    painter_.reset();
    cr_.reset();
    cairo_surface_finish(surface_.get());
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface_.get());
    surface_.reset();
    if (!output_status_) return output_status_;
    if (status != CAIRO_STATUS_SUCCESS) return Status::error(cairo_status_to_string(status));
    return Status::ok();
  }

 private:
  static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length) {
    auto* self = static_cast<Document*>(closure);
    if (!self->output_status_) return CAIRO_STATUS_WRITE_ERROR;
    self->output_status_ =
        self->output_(std::string_view(reinterpret_cast<const char*>(data), length));
    return self->output_status_ ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
  }

  const FontLibraries released_when_done_;
  Output output_;
  Status output_status_ = Status::ok();  // ok until the output first fails
  Surface surface_;
  Context cr_;
  std::unique_ptr<RunPainter> painter_;
  bool page_open_ = false;
  int pages_ = 0;
};

PdfWriter::PdfWriter(Output output, std::string_view title)
    : document_(std::make_unique<Document>(std::move(output), title)) {}
PdfWriter::~PdfWriter() = default;
void PdfWriter::begin_page(double width, double height) { document_->begin_page(width, height); }
void PdfWriter::draw(const PrintedPage& page, double left, double top, double scale) {
  document_->draw(page, left, top, scale);
}
void PdfWriter::end_page() { document_->end_page(); }
const Status& PdfWriter::output_status() const { return document_->output_status(); }
Status PdfWriter::finish() { return document_->finish(); }

}  // namespace plova::rt
