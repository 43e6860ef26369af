#include "printing/label_templates.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

namespace plova::rt {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTemplatesFolder = "libglabels-3.0/templates";
// The files of the folder that describe no product.
constexpr std::string_view kPaperSizesFile = "paper-sizes.xml";
// A template file of gLabels' is well under a megabyte; anything far larger is not one.
constexpr std::uintmax_t kLargestFile = std::uintmax_t{16} << 20;

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Blanks run together and dropped at the ends, letters in lower case: how names are compared.
std::string folded(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// A length as the files write it ("2.625in", "181.4", "3.2mm") in points; nullopt when it is
// not one.
std::optional<double> points(std::string_view text) {
  const std::string s(text);
  char* end = nullptr;
  const double value = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || !std::isfinite(value)) return std::nullopt;
  const std::string unit = lower(std::string_view(end));
  if (unit.empty() || unit == "pt") return value;
  if (unit == "in") return value * 72;
  if (unit == "mm") return value * 72 / 25.4;
  if (unit == "cm") return value * 72 / 2.54;
  if (unit == "pc") return value * 12;
  return std::nullopt;
}

using Attributes = std::map<std::string, std::string>;

Attributes attributes_of(const XML_Char** atts) {
  Attributes out;
  for (int i = 0; atts[i] != nullptr && atts[i + 1] != nullptr; i += 2) out[atts[i]] = atts[i + 1];
  return out;
}

std::string attribute(const Attributes& atts, const std::string& name) {
  const auto it = atts.find(name);
  if (it != atts.end()) return it->second;
  // Translatable attributes are written with a leading underscore.
  const auto translated = atts.find("_" + name);
  return translated == atts.end() ? std::string() : translated->second;
}

double length_of(const Attributes& atts, const std::string& name) {
  return points(attribute(atts, name)).value_or(0);
}

struct Layout {
  int nx = 0, ny = 0;
  double x0 = 0, y0 = 0, dx = 0, dy = 0;
};

// A template as read, before its sheet size is known and its equivalent found.
struct TemplateEntry {
  LabelTemplate label;
  std::string equiv;
  double own_width = 0, own_height = 0;  // the page of size="Other"
  std::vector<Layout> layouts;
};

using PaperSizes = std::map<std::string, std::pair<double, double>>;

// What one file holds: paper sizes or templates.
class TemplateFileParser {
 public:
  TemplateFileParser(std::vector<TemplateEntry>& templates, PaperSizes& papers)
      : templates_(templates), papers_(papers) {}

  // False, with the parser's reason, when the file is not well-formed XML.
  bool parse(const std::string& text, std::string& error) {
    const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(
        XML_ParserCreate(nullptr), &XML_ParserFree);
    if (!parser) {
      error = "out of memory";
      return false;
    }
    XML_SetUserData(parser.get(), this);
    XML_SetElementHandler(parser.get(), &TemplateFileParser::start, &TemplateFileParser::end);
    if (XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), 1) ==
        XML_STATUS_ERROR) {
      error = std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " at line " +
              std::to_string(XML_GetCurrentLineNumber(parser.get()));
      return false;
    }
    return true;
  }

 private:
  static void start(void* data, const XML_Char* name, const XML_Char** atts) {
    static_cast<TemplateFileParser*>(data)->element(name, attributes_of(atts));
  }
  static void end(void* data, const XML_Char* name) {
    auto* self = static_cast<TemplateFileParser*>(data);
    if (std::string_view(name) == "Template" && self->current_) {
      self->templates_.push_back(std::move(*self->current_));
      self->current_.reset();
      self->shapes_ = 0;
    }
  }

  void element(std::string_view name, const Attributes& atts) {
    if (name == "Paper-size") {
      papers_[attribute(atts, "id")] = {length_of(atts, "width"), length_of(atts, "height")};
    } else if (name == "Template") {
      template_element(atts);
    } else if (!current_) {
      return;
    } else if (name.starts_with("Label-")) {
      // A template of labels of two kinds is rare; its first kind is what gets printed on.
      if (++shapes_ == 1) shape_element(name, atts);
    } else if (name == "Layout" && shapes_ == 1) {
      current_->layouts.push_back({std::atoi(attribute(atts, "nx").c_str()),
                                   std::atoi(attribute(atts, "ny").c_str()), length_of(atts, "x0"),
                                   length_of(atts, "y0"), length_of(atts, "dx"),
                                   length_of(atts, "dy")});
    } else if (name == "Markup-margin" && shapes_ == 1) {
      current_->label.margin = length_of(atts, "size");
    }
  }

  void template_element(const Attributes& atts) {
    current_.emplace();
    LabelTemplate& t = current_->label;
    t.brand = attribute(atts, "brand");
    t.part = attribute(atts, "part");
    t.description = attribute(atts, "description");
    t.paper = attribute(atts, "size");
    current_->equiv = attribute(atts, "equiv");
    current_->own_width = length_of(atts, "width");
    current_->own_height = length_of(atts, "height");
  }

  void shape_element(std::string_view name, const Attributes& atts) {
    LabelTemplate& t = current_->label;
    if (name == "Label-round" || name == "Label-cd") {
      const double radius = length_of(atts, "radius");
      t.shape = name == "Label-round" ? LabelTemplate::Shape::kRound : LabelTemplate::Shape::kCd;
      t.width = t.height = 2 * radius;
      t.hole = length_of(atts, "hole");
      // A CD label cut square (a business-card CD) gives its width and height too.
      if (length_of(atts, "width") > 0) t.width = length_of(atts, "width");
      if (length_of(atts, "height") > 0) t.height = length_of(atts, "height");
    } else {
      t.shape = name == "Label-ellipse" ? LabelTemplate::Shape::kEllipse
                                        : LabelTemplate::Shape::kRectangle;
      t.width = length_of(atts, "width");
      t.height = length_of(atts, "height");
    }
  }

  std::vector<TemplateEntry>& templates_;
  PaperSizes& papers_;
  std::optional<TemplateEntry> current_;
  int shapes_ = 0;
};

Status read_small_file(const fs::path& path, std::string& text) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return Status::error("read " + path.string() + ": " + ec.message());
  if (size > kLargestFile) return Status::error("read " + path.string() + ": too large");
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  if (!in && !in.eof()) return Status::error("read " + path.string() + ": cannot be read");
  text = out.str();
  return Status::ok();
}

// The cells of the template's layouts in reading order.
std::vector<LabelCell> cells_of(const std::vector<Layout>& layouts) {
  std::vector<LabelCell> cells;
  for (const Layout& layout : layouts) {
    for (int row = 0; row < std::clamp(layout.ny, 0, 1000); ++row) {
      for (int col = 0; col < std::clamp(layout.nx, 0, 1000); ++col) {
        cells.push_back({layout.x0 + col * layout.dx, layout.y0 + row * layout.dy});
      }
    }
  }
  std::stable_sort(cells.begin(), cells.end(), [](const LabelCell& a, const LabelCell& b) {
    // Origins less than a point apart are on one row.
    if (std::abs(a.y - b.y) >= 1) return a.y < b.y;
    return a.x < b.x;
  });
  return cells;
}

// Every usable template of the directories, equivalents resolved.
Result<std::vector<LabelTemplate>> load_templates(const std::vector<std::string>& directories) {
  std::vector<TemplateEntry> entries;
  PaperSizes papers;
  bool found_folder = false;
  for (const std::string& directory : directories) {
    std::error_code ec;
    if (!fs::is_directory(directory, ec)) continue;
    found_folder = true;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(directory, ec)) {
      if (entry.path().extension() == ".xml") files.push_back(entry.path());
    }
    // Paper sizes first, so that templates can name them; then the files in name order.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
      const bool a_paper = a.filename() == kPaperSizesFile,
                 b_paper = b.filename() == kPaperSizesFile;
      return a_paper != b_paper ? a_paper : a < b;
    });
    for (const fs::path& file : files) {
      std::string text, error;
      if (Status read = read_small_file(file, text); !read)
        return Result<std::vector<LabelTemplate>>::error(read.message());
      TemplateFileParser parser(entries, papers);
      if (!parser.parse(text, error)) {
        return Result<std::vector<LabelTemplate>>::error("read " + file.string() + ": " + error);
      }
    }
  }
  if (!found_folder) {
    return Result<std::vector<LabelTemplate>>::error(
        "no label templates: " +
            (directories.empty() ? std::string(kTemplatesFolder) : directories.back()) +
            " is not there (gLabels' template data, Debian's glabels-data)",
        ErrorKind::kMissing);
  }
  // The sheets of the products that are not another's equivalent, by brand and part.
  std::map<std::string, const TemplateEntry*> originals;
  for (const TemplateEntry& e : entries) {
    if (e.equiv.empty()) originals.emplace(folded(e.label.brand + " " + e.label.part), &e);
  }
  std::vector<LabelTemplate> out;
  std::map<std::string, bool> seen;
  for (const TemplateEntry& e : entries) {
    const TemplateEntry* sheet = &e;
    if (!e.equiv.empty()) {
      const auto it = originals.find(folded(e.label.brand + " " + e.equiv));
      if (it == originals.end()) continue;
      sheet = it->second;
    }
    LabelTemplate t = sheet->label;
    t.brand = e.label.brand;
    t.part = e.label.part;
    if (!e.label.description.empty()) t.description = e.label.description;
    if (t.paper == "Other" || t.paper.empty()) {
      t.page_width = sheet->own_width;
      t.page_height = sheet->own_height;
    } else if (const auto paper = papers.find(t.paper); paper != papers.end()) {
      t.page_width = paper->second.first;
      t.page_height = paper->second.second;
    }
    t.cells = cells_of(sheet->layouts);
    const bool usable =
        t.page_width > 0 && t.page_height > 0 && t.width > 0 && t.height > 0 && !t.cells.empty();
    if (!usable || !seen.emplace(folded(t.name()), true).second) continue;
    out.push_back(std::move(t));
  }
  std::sort(out.begin(), out.end(), [](const LabelTemplate& a, const LabelTemplate& b) {
    const std::string fa = folded(a.brand), fb = folded(b.brand);
    return fa != fb ? fa < fb : folded(a.part) < folded(b.part);
  });
  return out;
}

}  // namespace

std::vector<std::string> label_template_directories() {
  return {"/usr/local/share/" + std::string(kTemplatesFolder),
          "/usr/share/" + std::string(kTemplatesFolder)};
}

Result<LabelTemplate> find_label_template(std::string_view product,
                                          const std::vector<std::string>& directories) {
  auto all = load_templates(directories);
  if (!all) return Result<LabelTemplate>::error(all.message(), all.kind());
  const std::string wanted = folded(product);
  std::vector<const LabelTemplate*> by_part;
  for (const LabelTemplate& t : *all) {
    if (folded(t.name()) == wanted) return t;
    if (folded(t.part) == wanted) by_part.push_back(&t);
  }
  if (by_part.size() == 1) return *by_part.front();
  const std::string hint = by_part.empty() ? ""
                                           : " (" + std::to_string(by_part.size()) +
                                                 " brands have that part: name the brand too)";
  return Result<LabelTemplate>::error(
      "no label stock named \"" + std::string(product) + "\" among gLabels' templates" + hint,
      ErrorKind::kMissing);
}

Result<std::vector<LabelTemplate>> list_label_templates(
    std::string_view word, const std::vector<std::string>& directories) {
  auto all = load_templates(directories);
  if (!all) return all;
  const std::string wanted = folded(word);
  std::vector<LabelTemplate> out;
  for (LabelTemplate& t : *all) {
    if (folded(t.name() + " " + t.description).find(wanted) != std::string::npos) {
      out.push_back(std::move(t));
    }
  }
  return out;
}

}  // namespace plova::rt
