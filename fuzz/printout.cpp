// The printout renderer, which lays printer bytes out on forms for a PDF. Whatever bytes a
// printout holds, rendering ends; every run of characters lies on the form, inside the line and
// above the form's bottom, with cells of some width; no form is empty; and printable characters
// sent without control bytes all come out, in order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "printing/printout_renderer.h"

namespace {

using plova::fuzz::check;
namespace rt = plova::rt;

bool plain_characters(std::string_view bytes) {
  for (char c : bytes) {
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<rt::PrintedPage> pages = rt::render_printout(bytes);
  std::u32string printed;
  for (const rt::PrintedPage& page : pages) {
    check(!page.runs.empty(), "a form without print");
    for (const rt::PrintedRun& run : page.runs) {
      check(run.cell > 0, "a run of cells without width");
      check(run.x >= 0 && run.x + run.cell * static_cast<long>(run.text.size()) <= rt::kLineWidth,
            "a run past the ends of the line");
      check(run.y >= 0 && run.y + rt::kLineHeight <= rt::kPageLength, "a run off the form");
      printed += run.text;
    }
  }
  if (plain_characters(bytes)) {
    check(printed == std::u32string(bytes.begin(), bytes.end()), "plain characters lost");
  }
  return 0;
}
