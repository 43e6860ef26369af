#include "printing/pdf_printout.h"

#include <sys/stat.h>

#include <cstdio>
#include <utility>

#include "base/file_lock.h"

namespace plova::rt {
namespace {

// Numbered names tried in one minute before the directory counts as full.
constexpr int kMostPerMinute = 999;
// PDFs hold entries: owner-only, as the settings file (a file replaced keeps its mode).
constexpr mode_t kPdfMode = kOwnerOnly;

// The system's reason at the end of a file error's message ("write /x/y: No space left on
// device" gives "No space left on device").
std::string reason_of(const std::string& message) {
  const std::size_t colon = message.rfind(": ");
  return colon == std::string::npos ? message : message.substr(colon + 2);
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

// A PDF's temporary file that a printout killed while it was written left in the directory:
// "." + the PDF's name + "." and six letters or digits.
bool is_pdf_leftover(std::string_view name) {
  constexpr std::size_t kUnique = 6;
  if (name.size() <= kUnique || name.front() != '.') return false;
  const std::string_view prefix = name.substr(0, name.size() - kUnique);
  return prefix.ends_with(".pdf.") && is_temporary_of(name, prefix);
}

// A device or a FIFO by the name (/dev/null) is not a file to replace: putting a PDF in its
// place would take it away from everything else that uses it.
bool is_special_file(const std::string& path, Links links) {
  struct stat st {};
  const int found =
      links == Links::kFollow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  return found == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode);
}

}  // namespace

PdfPrintout::PdfPrintout(Target target, std::string place, std::string title, PrintStock stock,
                         PaperSize paper)
    : target_(target),
      place_(std::move(place)),
      title_(std::move(title)),
      stock_(std::move(stock)),
      paper_(std::move(paper)) {}

PdfPrintout::~PdfPrintout() = default;

std::unique_ptr<PdfPrintout> PdfPrintout::to_file(std::string path, Links links, std::string title,
                                                  PrintStock stock, PaperSize paper) {
  std::unique_ptr<PdfPrintout> printout(new PdfPrintout(
      Target::kFile, std::move(path), std::move(title), std::move(stock), std::move(paper)));
  printout->links_ = links;
  return printout;
}

std::unique_ptr<PdfPrintout> PdfPrintout::to_directory(std::string directory, std::string name,
                                                       const std::tm& started, PrintStock stock,
                                                       PaperSize paper) {
  std::unique_ptr<PdfPrintout> printout(new PdfPrintout(Target::kDirectory, std::move(directory),
                                                        file_safe(name), std::move(stock),
                                                        std::move(paper)));
  printout->started_at_ = started;
  printout->links_ = Links::kReplace;
  return printout;
}

std::unique_ptr<PdfPrintout> PdfPrintout::to_output(PdfWriter::Output output, std::string title,
                                                    PrintStock stock, PaperSize paper) {
  std::unique_ptr<PdfPrintout> printout(new PdfPrintout(
      Target::kOutput, std::string(), std::move(title), std::move(stock), std::move(paper)));
  printout->output_ = std::move(output);
  return printout;
}

std::string PdfPrintout::file_name(std::string_view name, const std::tm& started, int number) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "-%04d-%02d-%02d-%02d%02d", started.tm_year + 1900,
                (started.tm_mon + 1) % 100, started.tm_mday % 100, started.tm_hour % 100,
                started.tm_min % 100);
  std::string out = file_safe(name) + stamp;
  if (number > 1) out += "-" + std::to_string(number);
  return out + ".pdf";
}

PrintResult PdfPrintout::failed(const std::string& reason) const {
  const std::string& file = file_.empty() ? place_ : file_;
  return {"PDF " + file + ": " + reason, reason, file};
}

Status PdfPrintout::to_file_output(std::string_view bytes) { return temporary_->append(bytes); }

// The file is made when the first byte is printed, so that a printout that prints nothing
// leaves nothing behind.
PrintResult PdfPrintout::start() {
  started_ = true;
  PdfWriter::Output output = output_;
  if (target_ != Target::kOutput) {
    file_ = place_;
    if (target_ == Target::kDirectory) {
      (void)remove_unused_files(place_, is_pdf_leftover);
      // The first name of the minute that is free; a name taken meanwhile is found at the end.
      for (int number = 1; number <= kMostPerMinute; ++number) {
        file_ = place_ + "/" + file_name(title_, started_at_, number);
        if (!file_exists(file_)) break;
      }
    } else if (is_special_file(file_, links_)) {
      return failure_ = failed("Not a regular file");
    }
    auto temporary = AtomicFile::begin(file_, kPdfMode, links_);
    if (!temporary) return failure_ = failed(reason_of(temporary.message()));
    temporary_ = std::make_unique<AtomicFile>(std::move(*temporary));
    output = [this](std::string_view bytes) { return to_file_output(bytes); };
  }
  writer_ = std::make_unique<PdfWriter>(std::move(output), title_);
  layout_ = make_stock_layout(stock_, paper_, *writer_);
  renderer_ = std::make_unique<Renderer>([this](PrintedPage&& page) { layout_->add(page); },
                                         paper_run_for(stock_));
  return {};
}

PrintResult PdfPrintout::write(std::string_view bytes) {
  if (!failure_.ok()) return failure_;
  if (!started_) {
    if (PrintResult begun = start(); !begun.ok()) return begun;
  }
  renderer_->feed(bytes);
  if (const Status& output = writer_->output_status(); !output) {
    return failure_ = failed(reason_of(output.message()));
  }
  return {};
}

void PdfPrintout::label_starts(int lines_down, bool trial) {
  if (!started_ && failure_.ok()) (void)start();
  if (renderer_) renderer_->cut(lines_down, trial);
}

PrintResult PdfPrintout::finish() {
  if (!started_ || !failure_.ok()) return failure_;
  renderer_->finish();
  layout_->finish();
  const Status written = writer_->finish();
  renderer_.reset();
  layout_.reset();
  writer_.reset();
  if (!written) return failure_ = failed(reason_of(written.message()));
  if (!temporary_) return {};
  Status placed = target_ == Target::kDirectory ? temporary_->commit_new() : temporary_->commit();
  temporary_.reset();
  if (!placed) return failure_ = failed(reason_of(placed.message()));
  return {};
}

PrintResult write_pdf_file(std::string_view printer_bytes, const PaperSize& paper,
                           std::string_view title, const std::string& path,
                           const PrintStock& stock) {
  const std::unique_ptr<PdfPrintout> printout =
      PdfPrintout::to_file(path, Links::kReplace, std::string(title), stock, paper);
  // Even an empty printout makes its file here: the caller asked for one.
  if (PrintResult written = printout->write(printer_bytes); !written.ok()) return written;
  return printout->finish();
}

}  // namespace plova::rt
