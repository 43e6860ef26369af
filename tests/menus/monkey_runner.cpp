// Long runs of the careless user, outside the test suite: seeds from..to, each in a world the seed
// picks (or the one named), with a number of keys per run. Prints each fault with its seed and
// world, then totals. A sanitizer report ends the process; the seed in progress is printed first.
//
//   monkey_runner FROM TO [KEYS [v]]     (v: one line per run, with the functions reached)
//   monkey_runner alike FROM TO [KEYS]   each seed twice, the second time with every key without
//                                         a character traded for another; the runs must match
//   monkey_runner trace SEED [KEYS]      one run, each screen and key on standard error
//   monkey_runner world DIR SEED          makes DIR the seed's world for the real program, prints
//                                         its label and serves its modem until stdin closes
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "menus/monkey.h"

// Present only in a sanitizer build.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

unsigned g_seed = 0;

void say_seed() { std::fprintf(stderr, "\nmonkey: died during seed %u\n", g_seed); }

}  // namespace

int serve_world(const std::string& dir, unsigned seed) {
  const plova::testing::MonkeyWorld world = plova::testing::MonkeyWorld::from_seed(seed);
  plova::testing::MonkeyDirectory made(world, seed, dir);
  std::printf("%s\n", world.label().c_str());
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return 0;
}

// The two runs of a seed, with the keys without a character traded, act alike; else the screens
// where they part.
std::string compare_alike(const plova::testing::MonkeyWorld& world, unsigned seed, int keys) {
  using plova::testing::run_monkey;
  const int kShift = std::getenv("MONKEY_SHIFT") ? std::atoi(std::getenv("MONKEY_SHIFT")) : 101;
  const auto plain = run_monkey(world, seed, keys);
  const auto traded = run_monkey(world, seed, keys, {.extended_shift = kShift});
  if (!plain.fault.empty()) return plain.fault;
  if (!traded.fault.empty()) return traded.fault;
  if (plain.screens == traded.screens && plain.files == traded.files) return "";
  std::size_t at = 0;
  while (at < plain.screens.size() && at < traded.screens.size() &&
         plain.screens[at] == traded.screens[at]) {
    ++at;
  }
  const auto plain_seen = run_monkey(world, seed, keys, {.keep_screens = true});
  const auto traded_seen =
      run_monkey(world, seed, keys, {.extended_shift = kShift, .keep_screens = true});
  auto screen = [at](const plova::testing::MonkeyResult& r, std::size_t i) {
    return i < r.dumps.size() ? r.dumps[i] : std::string("(none)\n");
  };
  std::string out = "keys without a character act otherwise when traded, at wait " +
                    std::to_string(at) + ":\nbefore, plain:\n" + screen(plain_seen, at - 1) +
                    "plain:\n" + screen(plain_seen, at) + "traded:\n" + screen(traded_seen, at);
  if (at >= plain.screens.size() && at >= traded.screens.size()) out += "(the files differ)\n";
  return out;
}

int run_alike(unsigned from, unsigned to, int keys) {
  int runs = 0, faults = 0;
  for (unsigned seed = from; seed <= to; ++seed) {
    g_seed = seed;
    const plova::testing::MonkeyWorld world = plova::testing::MonkeyWorld::from_seed(seed);
    const std::string fault = compare_alike(world, seed, keys);
    ++runs;
    if (!fault.empty()) {
      ++faults;
      std::printf("FAULT seed %u world %s: %s\n", seed, world.label().c_str(), fault.c_str());
      std::fflush(stdout);
    }
  }
  std::printf("alike runs %d faults %d\n", runs, faults);
  return faults == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "alike") {
    if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(say_seed);
    return run_alike(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)),
                     static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)),
                     argc > 4 ? std::atoi(argv[4]) : 800);
  }
  if (argc >= 3 && std::string(argv[1]) == "trace") {
    const unsigned seed = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    const plova::testing::MonkeyWorld world = plova::testing::MonkeyWorld::from_seed(seed);
    const auto r = plova::testing::run_monkey(world, seed, argc > 3 ? std::atoi(argv[3]) : 800,
                                              {.trace = true});
    std::printf("seed %u world %s keys %d: %s\n", seed, world.label().c_str(), r.keys,
                r.fault.empty() ? r.ending.c_str() : r.fault.c_str());
    return r.fault.empty() ? 0 : 1;
  }
  if (argc == 4 && std::string(argv[1]) == "world") {
    return serve_world(argv[2], static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FROM TO [KEYS]\n", argv[0]);
    return 2;
  }
  const unsigned from = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
  const unsigned to = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
  const int keys = argc > 3 ? std::atoi(argv[3]) : 800;
  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(say_seed);
  long long total_keys = 0;
  int runs = 0, faults = 0;
  std::map<std::string, int> endings;
  std::map<std::string, int> functions;
  std::map<std::string, int> milestones;
  for (unsigned seed = from; seed <= to; ++seed) {
    g_seed = seed;
    const plova::testing::MonkeyWorld world = plova::testing::MonkeyWorld::from_seed(seed);
    const plova::testing::MonkeyResult r =
        plova::testing::run_monkey(world, seed, keys, {.deep = true});
    ++runs;
    total_keys += r.keys;
    for (const auto& [title, n] : r.functions) functions[title] += n;
    for (const auto& [text, n] : r.milestones) milestones[text] += n;
    ++endings[r.fault.empty() ? r.ending : "FAULT"];
    if (argc > 4) {
      std::printf("seed %u %s keys %d %s:", seed, world.label().c_str(), r.keys,
                  r.fault.empty() ? r.ending.c_str() : "FAULT");
      for (const auto& [title, n] : r.functions) std::printf(" [%s %d]", title.c_str(), n);
      std::printf("\n");
    }
    if (!r.fault.empty()) {
      ++faults;
      std::printf("FAULT seed %u world %s keys %d: %s\n", seed, world.label().c_str(), r.keys,
                  r.fault.c_str());
      std::fflush(stdout);
    }
  }
  std::printf("runs %d keys %lld faults %d", runs, total_keys, faults);
  for (const auto& [ending, n] : endings) std::printf(" [%s %d]", ending.c_str(), n);
  std::printf("\nfunctions reached:");
  for (const auto& [title, n] : functions) std::printf(" [%s %d]", title.c_str(), n);
  std::printf("\nscreens reached:");
  for (const auto& [text, n] : milestones) std::printf(" [%s %d]", text.c_str(), n);
  std::printf("\n");
  return faults == 0 ? 0 : 1;
}
