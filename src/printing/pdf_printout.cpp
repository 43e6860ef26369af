#include "printing/pdf_printout.h"

#include <sys/stat.h>

#include <cstdio>
#include <utility>

#include "base/file_lock.h"
#include "base/file_ops.h"
#include "printing/pdf_document.h"
#include "printing/printout_renderer.h"

namespace plova::rt {
namespace {

// Numbered names tried in one minute before the directory counts as full.
constexpr int kMostPerMinute = 999;

// The system's reason at the end of a file error's message ("write /x/y: No space left on
// device" gives "No space left on device").
std::string reason_of(const std::string& message) {
  const std::size_t colon = message.rfind(": ");
  return colon == std::string::npos ? message : message.substr(colon + 2);
}

PrintResult failed(const std::string& path, const std::string& reason) {
  return {"PDF " + path + ": " + reason, reason, path};
}

// Only letters, digits, "-", "_" and "." from a printout's name reach a file name.
std::string file_safe(std::string_view name) {
  std::string out;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || (c == '.' && !out.empty());
    out += plain ? c : '-';
  }
  return out.empty() ? "printout" : out;
}

Status store(const std::string& path, std::string_view pdf, bool replace) {
  auto file = AtomicFile::begin(path);
  if (!file) return file.status();
  if (Status s = file->append(pdf); !s) return s;
  return replace ? file->commit() : file->commit_new();
}

// A device or a FIFO by the name (/dev/null) is not a file to replace: putting a PDF in its
// place would take it away from everything else that uses it.
bool is_special_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

PdfDocument document_of(std::string_view printer_bytes, const PaperSize& paper,
                        std::string_view title) {
  return make_pdf(render_printout(printer_bytes), paper, title);
}

}  // namespace

PdfPrintout::PdfPrintout(PrinterPort port, std::string name, const std::tm& started)
    : port_(std::move(port)), name_(file_safe(name)), started_(started) {}

std::string PdfPrintout::file_name(std::string_view name, const std::tm& started, int number) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "-%04d-%02d-%02d-%02d%02d", started.tm_year + 1900,
                (started.tm_mon + 1) % 100, started.tm_mday % 100, started.tm_hour % 100,
                started.tm_min % 100);
  std::string out = file_safe(name) + stamp;
  if (number > 1) out += "-" + std::to_string(number);
  return out + ".pdf";
}

PrintResult PdfPrintout::finish(const PaperSize& paper) const {
  if (bytes_.bytes().empty()) return {};
  if (port_.output() == PrinterPort::Output::kPdfFile) {
    return write_pdf_file(bytes_.bytes(), paper, name_, port_.path());
  }
  const PdfDocument pdf = document_of(bytes_.bytes(), paper, name_);
  if (!pdf.ok()) return failed(port_.path() + "/" + file_name(name_, started_, 1), pdf.error);
  return add_to_directory(pdf.bytes);
}

namespace {

// A PDF's temporary file that a printout killed while it was written left in the directory:
// "." + the PDF's name + "." and six letters or digits.
bool is_pdf_leftover(std::string_view name) {
  constexpr std::size_t kUnique = 6;
  if (name.size() <= kUnique || name.front() != '.') return false;
  const std::string_view prefix = name.substr(0, name.size() - kUnique);
  return prefix.ends_with(".pdf.") && is_temporary_of(name, prefix);
}

}  // namespace

PrintResult PdfPrintout::add_to_directory(std::string_view pdf) const {
  (void)remove_unused_files(port_.path(), is_pdf_leftover);
  for (int number = 1; number <= kMostPerMinute; ++number) {
    const std::string path = port_.path() + "/" + file_name(name_, started_, number);
    if (file_exists(path)) continue;
    const Status stored = store(path, pdf, false);
    if (stored.kind() == ErrorKind::kExists) continue;
    if (!stored) return failed(path, reason_of(stored.message()));
    return {};
  }
  return failed(port_.path() + "/" + file_name(name_, started_, kMostPerMinute), "File exists");
}

PrintResult write_pdf_file(std::string_view printer_bytes, const PaperSize& paper,
                           std::string_view title, const std::string& path) {
  if (is_special_file(path)) return failed(path, "Not a regular file");
  const PdfDocument pdf = document_of(printer_bytes, paper, title);
  if (!pdf.ok()) return failed(path, pdf.error);
  const Status stored = store(path, pdf.bytes, true);
  return stored ? PrintResult{} : failed(path, reason_of(stored.message()));
}

}  // namespace plova::rt
