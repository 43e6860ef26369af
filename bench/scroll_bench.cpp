// Times the dialer's scrolling list over address files of growing size: each movement key on its
// own (a line down, a page down and up, End and Home), on a 16-line window over the whole file in
// name order, with the screen kept in memory. The list reads only the records it shows and their
// neighbours, so the time of a key should not grow with the file.
//
//   scroll_bench [directory] [N ...]     (default: a temporary directory; 10 10000 1000000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/address_file.h"
#include "app/app.h"
#include "dialer/scroll_list.h"
#include "runtime/runtime.h"
#include "screen/keys.h"

namespace {

namespace fs = std::filesystem;
using namespace plova;
using namespace plova::rt::key;

constexpr int kPresses = 2000;

// Keys from a queue, the screen nowhere.
class QueueTerminal final : public rt::Terminal {
 public:
  void present(const rt::ScreenBuffer&) override {}
  std::optional<int> read_key(int) override {
    if (keys.empty()) return kEnter;
    const int key = keys.front();
    keys.pop_front();
    return key;
  }
  void bell() override {}
  bool has_color() const override { return false; }
  std::deque<int> keys;
};

class Silence final : public rt::Speaker {
 public:
  void tone(int, int) override {}
};

bool make_file(App& app, long n) {
  if (!create_address_file(app).empty()) return false;
  if (!open_address_file(app, false).empty()) return false;
  rt::Table& table = *app.rt.table;
  char name[32];
  for (long i = 0; i < n; ++i) {
    // Names in an order unlike the records', so the list follows the index.
    std::snprintf(name, sizeof name, "N%09ld", (i * 7919) % n);
    if (!table.append({{"LASTNAME", name}})) return false;
  }
  return index_address_file(app).empty();
}

struct Phase {
  const char* name;
  std::vector<int> keys;  // pressed in turn, over and over
};

}  // namespace

int main(int argc, char** argv) {
  std::string base = argc > 1 ? argv[1] : "";
  std::vector<long> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
  if (sizes.empty()) sizes = {10, 10000, 1000000};
  if (base.empty()) {
    char pattern[] = "/tmp/plova-scroll-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    base = pattern;
  }
  const std::vector<Phase> phases = {{"line down, line up", {kDown, kUp}},
                                     {"page down", {kPgDn}},
                                     {"page up", {kPgUp}},
                                     {"end, home", {kEnd, kHome}}};
  std::printf("| records | keys | us per key |\n|--:|---|--:|\n");
  for (long n : sizes) {
    const fs::path dir = fs::path(base) / ("n" + std::to_string(n));
    fs::create_directories(dir);
    QueueTerminal terminal;
    rt::SystemClock clock;
    Silence speaker;
    rt::Runtime runtime(terminal, clock, speaker, dir.string());
    App app(runtime);
    if (!make_file(app, n)) {
      std::fprintf(stderr, "cannot make the address file in %s\n", dir.c_str());
      return 1;
    }
    runtime.close_all();
    if (!open_address_file(app, true).empty()) return 1;
    const std::function<std::string()> line = [&runtime] {
      return runtime.table->field("LASTNAME");
    };
    for (const Phase& phase : phases) {
      // From the middle of the file, so that page moves have room both ways.
      const std::string middle =
          "N" + std::string(9 - std::to_string(n / 2).size(), '0') + std::to_string(n / 2);
      (void)runtime.table->seek(middle, true);
      SCROLL_IT(app, 7, 17, 22, 61, line, true);
      for (int i = 0; i < kPresses; ++i)
        terminal.keys.push_back(phase.keys[static_cast<std::size_t>(i) % phase.keys.size()]);
      const auto start = std::chrono::steady_clock::now();
      SCROLL_IT(app, 7, 17, 22, 61, line, false);
      const double us =
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
              .count();
      std::printf("| %ld | %s | %.1f |\n", n, phase.name, us / kPresses);
    }
    runtime.close_all();
  }
  if (argc <= 1) fs::remove_all(base);
  return 0;
}
