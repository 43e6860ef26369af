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
constexpr double kPointsPerInch = 72;
constexpr double kMargin = kPointsPerInch / 4;
constexpr double kPointsPerUnit = kPointsPerInch / kUnitsPerInch;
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

cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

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

// Where the printable part of the form stands on the paper, and how much smaller than life.
struct Placement {
  double left = kMargin;
  double top = kMargin;
  double scale = 1;
};

Placement place_on(const PaperSize& paper, const PrintedPage& page) {
  const double width = form_width(page) * kPointsPerUnit;
  const double length = kPageLength * kPointsPerUnit;
  Placement p;
  p.scale =
      std::min({1.0, (paper.width - 2 * kMargin) / width, (paper.height - 2 * kMargin) / length});
  p.scale = std::max(p.scale, 0.01);
  p.left = (paper.width - width * p.scale) / 2;
  return p;
}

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

PdfDocument make_pdf(const std::vector<PrintedPage>& pages, const PaperSize& paper,
                     std::string_view title) {
  const FontLibraries released_when_done;
  PdfDocument document;
  Surface surface(cairo_pdf_surface_create_for_stream(append_to_string, &document.bytes,
                                                      paper.width, paper.height));
  const std::string plain = plain_title(title);
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, plain.c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "PLOVA");
  Context cr(cairo_create(surface.get()));
  {
    RunPainter painter(cr.get());
    for (const PrintedPage& page : pages) {
      const Placement at = place_on(paper, page);
      cairo_save(cr.get());
      cairo_translate(cr.get(), at.left, at.top);
      cairo_scale(cr.get(), at.scale, at.scale);
      cairo_set_source_rgb(cr.get(), 0, 0, 0);
      for (const PrintedRun& run : page.runs) painter.paint(run);
      cairo_restore(cr.get());
      cairo_show_page(cr.get());
    }
    if (pages.empty()) cairo_show_page(cr.get());
  }
  cairo_status_t status = cairo_status(cr.get());
  cr.reset();
  cairo_surface_finish(surface.get());
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface.get());
  if (status != CAIRO_STATUS_SUCCESS) {
    document.bytes.clear();
    document.error = cairo_status_to_string(status);
  }
  return document;
}

}  // namespace plova::rt
