#include "support/pdf_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <regex>

#include "base/cp437.h"
#include "printing/paper_size.h"
#include "printing/pdf_printout.h"
#include "support/command.h"
#include "support/printed_sheets.h"
#include "support/scratch_dir.h"
#include "support/utf8.h"

namespace plova::testing {
namespace {

constexpr double kMargin = 18;
constexpr double kFormLength = 756;

std::string unescape(const std::string& text) {
  static const std::pair<const char*, const char*> kEntities[] = {{"&lt;", "<"},    {"&gt;", ">"},
                                                                  {"&quot;", "\""}, {"&apos;", "'"},
                                                                  {"&#39;", "'"},   {"&amp;", "&"}};
  std::string out = text;
  for (const auto& [entity, ch] : kEntities) {
    for (std::size_t at = out.find(entity); at != std::string::npos;
         at = out.find(entity, at + 1)) {
      out.replace(at, std::string(entity).size(), ch);
    }
  }
  return out;
}

// UTF-8 to code page 437; characters it lacks become "?".
std::string to_cp437(const std::string& utf8) {
  std::string out;
  for (char32_t ch : decode_utf8(utf8)) {
    const std::optional<std::uint8_t> byte = rt::unicode_to_cp437(ch);
    out += byte ? static_cast<char>(*byte) : '?';
  }
  return out;
}

}  // namespace

PdfPages::PdfPages(const std::string& path) {
  const CommandResult result =
      run_command("pdftotext -bbox " + shell_quote(path) + " - 2>/dev/null");
  if (result.exit_code != 0) return;
  static const std::regex page(R"re(<page width="([0-9.]+)" height="([0-9.]+)">)re");
  static const std::regex word(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">(.*)</word>)re");
  std::size_t start = 0;
  while (start < result.output.size()) {
    std::size_t end = result.output.find('\n', start);
    if (end == std::string::npos) end = result.output.size();
    const std::string line = result.output.substr(start, end - start);
    start = end + 1;
    std::smatch m;
    if (std::regex_search(line, m, page)) {
      pages_.push_back({std::stod(m[1]), std::stod(m[2]), {}});
    } else if (std::regex_search(line, m, word) && !pages_.empty()) {
      pages_.back().words.push_back(
          {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), unescape(m[5])});
    }
  }
}

double PdfPages::scale(std::size_t index, double form_inches) const {
  const PdfPage& p = page(index);
  return std::min(
      {1.0, (p.width - 2 * kMargin) / (72 * form_inches), (p.height - 2 * kMargin) / kFormLength});
}

double PdfPages::left(std::size_t index, double form_inches) const {
  return (page(index).width - 72 * form_inches * scale(index, form_inches)) / 2;
}

std::string PdfPages::row(std::size_t index, int row, double lines_per_inch, double chars_per_inch,
                          double form_inches) const {
  if (index >= pages_.size()) return {};
  const double s = scale(index, form_inches);
  const double form_left = left(index, form_inches);
  const double pitch = 72 / lines_per_inch * s;
  const double cell = 72 / chars_per_inch * s;
  std::string out;
  for (const PdfWord& w : pages_[index].words) {
    const double middle = (w.y_min + w.y_max) / 2 - kMargin;
    if (static_cast<int>(std::floor(middle / pitch)) != row) continue;
    const long col = std::lround((w.x_min - form_left) / cell);
    if (col < 0) continue;
    const std::string text = to_cp437(w.text);
    const auto at = static_cast<std::size_t>(col);
    if (out.size() < at + text.size()) out.resize(at + text.size(), ' ');
    out.replace(at, text.size(), text);
  }
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

std::size_t expect_pdf_shows_sheets(const std::string& printer_bytes, double lines_per_inch,
                                    double chars_per_inch) {
  const ScratchDir dir;
  const std::string path = dir.file("printout.pdf");
  const rt::PrintResult written =
      rt::write_pdf_file(printer_bytes, rt::letter_paper(), "printout", path);
  EXPECT_TRUE(written.ok()) << written.error;
  const PdfPages pdf(path);
  const PrintedSheets sheets(printer_bytes);
  std::size_t page = 0;
  for (std::size_t sheet = 0; sheet < sheets.count(); ++sheet) {
    bool shows = false;
    for (int row = 0; row < sheets.rows(sheet) && !shows; ++row) {
      shows = !sheets.row(sheet, row).empty();
    }
    if (!shows) continue;
    EXPECT_LT(page, pdf.count()) << "no page for sheet " << sheet;
    std::size_t columns = 0;
    for (int row = 0; row < sheets.rows(sheet); ++row) {
      columns = std::max(columns, sheets.row(sheet, row).size());
    }
    const double form_inches = std::max(8.0, static_cast<double>(columns) / chars_per_inch);
    for (int row = 0; row < sheets.rows(sheet); ++row) {
      EXPECT_EQ(pdf.row(page, row, lines_per_inch, chars_per_inch, form_inches),
                sheets.row(sheet, row))
          << "sheet " << sheet << ", row " << row;
    }
    ++page;
  }
  EXPECT_EQ(pdf.count(), page) << "one page for each sheet that shows anything";
  return pdf.count();
}

}  // namespace plova::testing
