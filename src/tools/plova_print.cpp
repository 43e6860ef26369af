// plova-print: lays out a captured printout (the bytes a printer would have received, such as
// the file LPT1.PRN) and writes it as a PDF, one page per form, on the system's paper; or, with
// --labels, a captured label or card run on a sheet of labels from gLabels' templates (or on
// continuous label stock, broken into pages only between labels). The input is read as a
// stream and the PDF made as it comes, so that neither is held whole.
//
//   plova-print [--labels PRODUCT [--pitch INCHES]] INPUT OUTPUT.pdf
//   plova-print --list-labels [WORD]

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/file_ops.h"
#include "printing/label_templates.h"
#include "printing/paper_size.h"
#include "printing/pdf_printout.h"
#include "printing/print_stock.h"
#include "tools/companion.h"

namespace {

namespace rt = plova::rt;
namespace tools = plova::tools;

const tools::Companion kCompanion{
    "plova-print",
    "usage: plova-print [--labels PRODUCT [--pitch INCHES]] INPUT OUTPUT.pdf\n"
    "       plova-print --list-labels [WORD]\n",
    "Lays out INPUT, the bytes a printer would have received (such as the file LPT1.PRN that\n"
    "plova writes when no printer is there), as a printer would, and writes it to OUTPUT.pdf\n"
    "as a PDF on the system's paper, one page per form. INPUT may be a pipe, or - for\n"
    "standard input.\n"
    "\n"
    "  --labels PRODUCT  INPUT is a label or Rolodex card run: each label goes whole into the\n"
    "                    next label of PRODUCT's sheets, a product of gLabels' templates\n"
    "                    (\"Avery 5160\", \"Avery L7160\"), trial labels left out; the product\n"
    "                    \"continuous\" keeps continuous label stock, its pages broken only\n"
    "                    between labels\n"
    "  --pitch INCHES    how far apart the labels of INPUT start: 1 (standard labels and\n"
    "                    cards, the default) or 1.5 (enlarged ones)\n"
    "  --list-labels     lists the products of gLabels' templates whose name or description\n"
    "                    holds WORD (all of them without it)\n"};

// A printer stream larger than this is refused: no printout of the address book comes near it.
constexpr long long kLargestInput = 256LL << 20;
constexpr const char* kLargestInputText = "256 MB";
constexpr std::size_t kReadPiece = 64 * 1024;
// The first line of a trial label, which lines continuous stock up.
const std::u32string kTrialLine = U"111-----------------------------111";

struct Options {
  std::string labels;  // the product, when given
  double pitch = 1;    // inches
  std::string input, output;
};

Options parse_options(const std::vector<std::string>& args) {
  Options options;
  std::vector<std::string> files;
  bool pitch_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--labels" || arg == "--pitch") {
      if (i + 1 == args.size()) throw tools::WrongArguments(arg + " needs a value");
      const std::string& value = args[++i];
      if (arg == "--labels") {
        options.labels = value;
      } else {
        char* end = nullptr;
        options.pitch = std::strtod(value.c_str(), &end);
        if (end == value.c_str() || *end != '\0' || !(options.pitch > 0.1 && options.pitch <= 20)) {
          throw tools::WrongArguments("--pitch takes inches between 0.1 and 20, not " + value);
        }
        pitch_given = true;
      }
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
      throw tools::WrongArguments("unknown option " + arg);
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2) throw tools::WrongArguments("");
  if (pitch_given && options.labels.empty())
    throw tools::WrongArguments("--pitch goes with --labels");
  options.input = files[0];
  options.output = files[1];
  return options;
}

std::string inches(double points) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", points / 72);
  return text;
}

int list_labels(const std::vector<std::string>& args) {
  if (args.size() > 2) throw tools::WrongArguments("");
  const std::string word = args.size() == 2 ? args[1] : "";
  const auto found = rt::list_label_templates(word);
  if (!found) return tools::fail(kCompanion, found.message());
  if (found->empty()) return tools::fail(kCompanion, "no label stock matches \"" + word + "\"");
  for (const rt::LabelTemplate& t : *found) {
    const std::string name = t.name();
    std::printf("%-24s %s, %s x %s in, %zu per sheet of %s\n", name.c_str(),
                t.description.empty() ? "labels" : t.description.c_str(), inches(t.width).c_str(),
                inches(t.height).c_str(), t.cells.size(),
                t.paper == "Other"
                    ? (inches(t.page_width) + " x " + inches(t.page_height) + " in").c_str()
                    : t.paper.c_str());
  }
  return tools::kDone;
}

bool is_trial_label(const rt::PrintedPage& label) {
  for (const rt::PrintedRun& run : label.runs) {
    if (run.text.find_first_not_of(U' ') != std::u32string::npos)
      return run.text.starts_with(kTrialLine);
  }
  return false;
}

// The stock the options ask for; the failure's message when the product is not to be had.
rt::Result<rt::PrintStock> stock_of(const Options& options) {
  if (options.labels.empty()) return rt::PrintStock::forms();
  const int pitch = static_cast<int>(std::lround(options.pitch * rt::kUnitsPerInch));
  if (options.labels == "continuous") return rt::PrintStock::continuous_labels(pitch);
  auto sheet = rt::find_label_template(options.labels);
  if (!sheet) return sheet.status();
  rt::PrintStock stock = rt::PrintStock::label_sheet(std::move(*sheet), pitch);
  stock.is_trial = is_trial_label;
  return stock;
}

std::string base_name(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

class Input {
 public:
  // "-" is standard input.
  explicit Input(const std::string& path) : path_(path), own_(path != "-") {
    fd_ = own_ ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC) : STDIN_FILENO;
    if (fd_ < 0) error_ = std::strerror(errno);
  }
  ~Input() {
    if (fd_ >= 0 && own_) ::close(fd_);
  }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Why the input cannot be read, or why it is refused; empty while all is well.
  const std::string& error() const { return error_; }

  // A regular file larger than the limit is refused before a byte is read.
  bool check_size() {
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > kLargestInput) {
      refuse();
      return false;
    }
    return true;
  }

  // The next piece: empty at the end or on failure.
  std::string_view next() {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error_ = std::strerror(errno);
        return {};
      }
      read_ += n;
      if (read_ > kLargestInput) {
        refuse();
        return {};
      }
      return {buffer_.data(), static_cast<std::size_t>(n)};
    }
  }

 private:
  void refuse() {
    error_ = std::string("larger than ") + kLargestInputText + ", more than any printout";
  }

  std::string path_;
  bool own_;
  int fd_ = -1;
  std::string error_;
  long long read_ = 0;
  std::vector<char> buffer_ = std::vector<char>(kReadPiece);
};

int print(const Options& options) {
  const auto stock = stock_of(options);
  if (!stock) return tools::fail(kCompanion, stock.message());
  Input input(options.input);
  if (!input.error().empty() || !input.check_size()) {
    return tools::fail(kCompanion, "cannot read " + options.input + ": " + input.error());
  }
  // The name given is where the PDF goes: a link planted there is replaced, not followed.
  const auto printout = rt::PdfPrintout::to_file(
      options.output, rt::Links::kReplace, base_name(options.input), *stock, rt::system_paper());
  rt::PrintResult written = printout->write("");
  for (std::string_view piece = input.next(); written.ok() && !piece.empty();
       piece = input.next()) {
    written = printout->write(piece);
  }
  if (!input.error().empty()) {
    // The temporary file goes with the printout; the output stays as it was.
    return tools::fail(kCompanion, "cannot read " + options.input + ": " + input.error());
  }
  if (written.ok()) written = printout->finish();
  if (!written.ok()) {
    return tools::fail(kCompanion, "cannot write " + options.output + ": " + written.reason);
  }
  return tools::kDone;
}

}  // namespace

int main(int argc, char** argv) {
  return tools::run_companion(kCompanion, argc, argv, [](const std::vector<std::string>& args) {
    if (!args.empty() && args[0] == "--list-labels") return list_labels(args);
    return print(parse_options(args));
  });
}
