#include "printing/paper_size.h"

#include <paper.h>

#include <cstdlib>
#include <memory>

namespace plova::rt {
namespace {

constexpr double kLetterWidth = 612;
constexpr double kLetterHeight = 792;

// libpaper's tables live between paperinit() and paperdone().
class PaperLibrary {
 public:
  PaperLibrary() { paperinit(); }
  ~PaperLibrary() { paperdone(); }
  PaperLibrary(const PaperLibrary&) = delete;
  PaperLibrary& operator=(const PaperLibrary&) = delete;
};

PaperSize lookup(const std::string& name) {
  const struct paper* info = paperinfo(name.c_str());
  if (info == nullptr) return letter_paper();
  return {papername(info), paperpswidth(info), paperpsheight(info)};
}

}  // namespace

PaperSize letter_paper() { return {"letter", kLetterWidth, kLetterHeight}; }

PaperSize paper_named(std::string_view name) {
  PaperLibrary library;
  return lookup(std::string(name));
}

PaperSize system_paper() {
  PaperLibrary library;
  std::unique_ptr<char, decltype(&std::free)> name(systempapername(), &std::free);
  if (name == nullptr) return letter_paper();
  return lookup(name.get());
}

}  // namespace plova::rt
