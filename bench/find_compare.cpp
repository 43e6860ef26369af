// Times plova-find, the search from the shell, against grep -c of one word over the address
// file, on the same generated address file in the same run. Each figure is a whole process,
// fork to exit, ours and grep's in turns (ours, grep's, ours, ...); the table gives the medians,
// the median of the ratios run by run and our peak resident memory.
//
//   find_compare [--runs R] [--dir DIRECTORY] [N ...]   (default: 5 runs; 1000000 entries)
//
// The generated entries are those of bulk_compare's import file, with a few of our own: ten
// entries named Quillfeather at the end of the file, and an accented name now and then. grep
// looks for Quillfeather, which it meets only near the end, so that it reads the whole file as
// plova-find does.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/address_file.h"
#include "app/app.h"
#include "mix.h"
#include "settings/settings_file.h"
#include "storage/table.h"
#include "tools/quiet_app.h"

#ifndef PLOVA_FIND_BINARY
#error "PLOVA_FIND_BINARY names the program that is timed"
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using plova::bench::mix;

// --- Data -----------------------------------------------------------------------------------

using plova::bench::kCities;
using plova::bench::kFirstNames;
using plova::bench::kStreets;
using plova::bench::kSyllables;
// Code page 437: M\x81ller is Müller, Pe\xA4a Peña.
const char* const kAccented[] = {"M\x81" "ller", "Pe\xA4" "a", "Gon\x87" "alves", "Stra\xE1" "mann"};

std::vector<std::string> entry(uint64_t i, uint64_t n) {
  const uint64_t h = mix(i);
  const uint64_t g = mix(h);
  std::string last;
  for (int s = 0; s < 2 + static_cast<int>(h % 2); ++s) last += kSyllables[(h >> (8 + 5 * s)) % 32];
  if (h % 7 == 0) last = "Mc" + last;
  if (h % 101 == 0) last = kAccented[(h >> 40) % 4];
  if (i + 10 >= n) last = "Quillfeather";
  return {last,
          kFirstNames[(h >> 24) % 20],
          std::string(1, static_cast<char>('A' + (h >> 30) % 26)),
          g % 3 == 0 ? "Dr" : "",
          std::to_string(1 + g % 9999) + " " + kStreets[(g >> 16) % 5],
          g % 5 == 0 ? "Apt. " + std::to_string(g % 99) : "",
          kCities[(g >> 20) % 5],
          "IL",
          std::to_string(60000 + g % 3000),
          g % 4 == 0 ? std::to_string(1000 + g % 9000) : "",
          "217",
          std::to_string(2000000 + g % 7999999),
          g % 2 == 0 ? "312" : "",
          g % 2 == 0 ? std::to_string(3000000 + (g >> 8) % 6999999) : "",
          g % 6 == 0 ? "Calls after 6, weekdays" : "Friend",
          h % 3 == 0 ? "F" : (h % 3 == 1 ? "W" : "")};
}

// The settings file and an address file of n entries in dir, as plova leaves them.
bool make_address_book(const std::string& dir, uint64_t n) {
  fs::create_directories(dir);
  plova::tools::QuietApp quiet(dir);
  plova::App& app = quiet.app();
  app.vars.PER_LSTNAM = "Bench";
  app.vars.PER_BOOK1 = "Friends";
  app.vars.PER_BOOK2 = "Work";
  if (!plova::save_settings(app).empty()) return false;
  const std::string path = dir + "/PLOVAFIL.DBF";
  if (!plova::rt::Table::create(path, plova::address_fields())) return false;
  auto table = plova::rt::Table::open(path);
  if (!table) return false;
  uint64_t i = 0;
  auto appended = table->append_records([&](std::string& record) {
    if (i == n) return false;
    const std::vector<std::string> fields = entry(i++, n);
    for (size_t f = 0; f < fields.size(); ++f) table->put_field(record, f, fields[f]);
    return true;
  });
  return appended && table->close();
}

// --- Processes ------------------------------------------------------------------------------

struct Run {
  bool ok = false;
  double seconds = 0;
  double peak_mb = 0;
};

// Runs argv in dir with its output thrown away; the time is the child's whole life. A run is
// good when it ends with the status it should.
Run run_process(const std::vector<std::string>& argv, const std::string& dir, int expected) {
  std::fflush(stdout);
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return {};
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid) return {};
  Run r;
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == expected;
  r.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Search {
  const char* what;
  std::vector<std::string> words;
};

const Search kSearches[] = {
    {"a rare last name (10 entries)", {"quillfeather"}},
    {"an accented name typed plain", {"muller"}},
    {"part of a number, punctuated", {"555-01"}},
    {"two words (first name, city)", {"grace", "springfield"}},
    {"a common first name (1 in 20)", {"grace"}},
};

bool time_searches(const std::string& dir, uint64_t n, int runs) {
  const std::vector<std::string> grep = {"grep", "-c", "Quillfeather", "PLOVAFIL.DBF"};
  for (const Search& search : kSearches) {
    std::vector<std::string> ours = {PLOVA_FIND_BINARY};
    ours.insert(ours.end(), search.words.begin(), search.words.end());
    std::vector<double> our_times, peer_times, ratios, peaks;
    for (int r = 0; r < runs; ++r) {
      const Run a = run_process(ours, dir, 0);
      const Run b = run_process(grep, dir, 0);
      if (!a.ok || !b.ok) {
        std::fprintf(stderr, "%s failed\n", a.ok ? "grep" : "plova-find");
        return false;
      }
      our_times.push_back(a.seconds);
      peer_times.push_back(b.seconds);
      ratios.push_back(a.seconds / b.seconds);
      peaks.push_back(a.peak_mb);
    }
    std::string words;
    for (const std::string& w : search.words) words += (words.empty() ? "" : " ") + w;
    std::printf("| %9llu | %-31s | %-20s | %7.3f | %7.3f | %5.2f | %4.1f | %7.1f |\n",
                static_cast<unsigned long long>(n), search.what, words.c_str(), median(our_times),
                median(peer_times), median(ratios), 2.0, median(peaks));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string base;
  std::vector<uint64_t> sizes;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--dir" && i + 1 < argc) {
      base = argv[++i];
    } else if (!arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos) {
      sizes.push_back(std::stoull(arg));
    } else {
      std::fprintf(stderr, "usage: find_compare [--runs R] [--dir DIRECTORY] [N ...]\n");
      return 2;
    }
  }
  if (sizes.empty()) sizes = {1000000};
  const bool scratch = base.empty();
  if (scratch) base = fs::temp_directory_path() / ("plova-find-bench-" + std::to_string(getpid()));

  std::printf("%d runs of each, medians; ratio: the median of plova-find / grep -c, run by run\n\n",
              runs);
  std::printf(
      "|   entries | search                          | words                |  find s |  grep s | "
      "ratio | goal | peak MB |\n");
  std::printf(
      "|----------:|---------------------------------|----------------------|--------:|--------:|--"
      "----:|-----:|--------:|\n");
  bool ok = true;
  for (uint64_t n : sizes) {
    const std::string dir = base + "/N" + std::to_string(n);
    if (!make_address_book(dir, n)) {
      std::fprintf(stderr, "could not make the address file in %s\n", dir.c_str());
      ok = false;
      break;
    }
    ok = time_searches(dir, n, runs) && ok;
  }
  if (scratch) fs::remove_all(base);
  return ok ? 0 : 1;
}
