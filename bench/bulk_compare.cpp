// Times the bulk file work of the address book against the programs a user would reach for
// instead, side by side on the same generated data in the same run: the import of a
// comma-separated file against sqlite3's .import with CREATE INDEX, the text export against cp of
// a file of the same size, the start-up count against wc -l, the reindex against LC_ALL=C sort of
// the keys, backup, reload and optimize against cp of the address file, and the real program's
// start-up to its main menu. Each of our phases runs the procedure itself (the utility menu's
// procedures, or the start-up count) in a process of its own on a scripted keyboard; each figure
// is the whole process, from fork to exit, for our side and the peer alike. The runs alternate
// ours and the peer's, and the table shows medians, the median of the ratios run by run and our
// peak resident memory.
//
//   bulk_compare [--runs R] [--dir DIRECTORY] [--only WORK] [--utf8] [N ...]
//                (default: 5 runs of each; 100000 1000000 entries; every phase)
//   bulk_compare --outputs DIRECTORY N      the files the procedures write, kept for comparing
//   bulk_compare --keep --dir D ... N; bulk_compare --one D/N<N> export   one procedure, to profile
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/address_file.h"
#include "app/app.h"
#include "base/clock.h"
#include "fileutil/backup_reload.h"
#include "fileutil/export_import.h"
#include "fileutil/optimize.h"
#include "runtime/runtime.h"
#include "screen/keys.h"
#include "screen/terminal.h"
#include "settings/settings_file.h"
#include "storage/table.h"

#include "mix.h"

#ifndef PLOVA_BINARY
#error "PLOVA_BINARY names the program whose start-up is timed"
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// --- A keyboard that types a script, and a screen nobody looks at ---------------------------

class ScriptedTerminal final : public plova::rt::Terminal {
 public:
  explicit ScriptedTerminal(const std::string& keys) : keys_(keys.begin(), keys.end()) {}
  void present(const plova::rt::ScreenBuffer&) override {}
  // Keys come only to a wait, as a person types them in answer to the screen; a poll (or the
  // discarding of type-ahead) finds none.
  std::optional<int> read_key(int timeout_ms) override {
    if (timeout_ms == 0) return std::nullopt;
    if (keys_.empty()) {
      // The script is used up: the procedure asked for more than it should have.
      exhausted_ = true;
      return plova::rt::key::kEsc;
    }
    const int key = static_cast<unsigned char>(keys_.front());
    keys_.pop_front();
    return key;
  }
  void bell() override {}
  bool has_color() const override { return true; }
  bool exhausted() const { return exhausted_; }

 private:
  std::deque<char> keys_;
  bool exhausted_ = false;
};

class SilentSpeaker final : public plova::rt::Speaker {
 public:
  void tone(int, int) override {}
};

// The program's context on the address file in `dir` (the data directory is the current one),
// its keyboard typing `keys`.
struct Session {
  Session(const std::string& dir, const std::string& keys)
      : terminal(keys), runtime(terminal, clock, speaker, dir), app(runtime) {
    app.vars.PER_PATH = "";
    app.vars.BOOKER = " ";
    runtime.modes.deleted_hidden = true;
  }
  ScriptedTerminal terminal;
  plova::rt::SystemClock clock;
  SilentSpeaker speaker;
  plova::rt::Runtime runtime;
  plova::App app;
};

// Runs one procedure on the address file in `dir`, answering its questions with `keys`.
int run_procedure(const std::string& dir, void (*procedure)(plova::App&), const std::string& keys) {
  Session session(dir, keys);
  ScriptedTerminal& terminal = session.terminal;
  plova::rt::Runtime& runtime = session.runtime;
  procedure(session.app);
  runtime.close_all();
  if (terminal.exhausted()) {
    std::fprintf(stderr, "the procedure asked for more keys than its script holds; its screen:\n");
    for (int row = 0; row < 25; ++row) {
      std::string line;
      for (int col = 0; col < 80; ++col)
        line += static_cast<char>(runtime.screen.buffer().at(row, col).ch);
      std::fprintf(stderr, "%s\n", line.c_str());
    }
    return 2;
  }
  return 0;
}

// The start-up's count of active records, alone.
int run_count(const std::string& dir) {
  Session session(dir, "");
  plova::App& app = session.app;
  const std::string error = plova::count_active_records(app);
  if (!error.empty()) {
    std::fprintf(stderr, "count: %s\n", error.c_str());
    return 1;
  }
  return app.vars.NUM_RECS > 0 ? 0 : 1;
}

// --- Processes ------------------------------------------------------------------------------

struct Run {
  bool ok = false;
  double seconds = 0;
  double peak_mb = 0;
};

Run wait_for(pid_t pid, Clock::time_point start) {
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid) return {};
  Run r;
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  r.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return r;
}

// Runs `work` in a child process of its own; the time is the child's whole life.
Run run_child(const std::function<int()>& work) {
  std::fflush(stdout);
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return {};
  if (pid == 0) ::_exit(work());
  return wait_for(pid, start);
}

// Runs a peer program with its output thrown away.
Run run_peer(const std::vector<std::string>& argv, const std::string& dir) {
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
    ::setenv("LC_ALL", "C", 1);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  return wait_for(pid, start);
}

// The real program in a terminal of 80 x 25: the time from its start to the main menu, a key
// pressed as soon as the title screen asks for one.
Run run_startup(const std::string& dir) {
  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  std::fflush(stdout);
  const auto start = Clock::now();
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return {};
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    ::execl(PLOVA_BINARY, PLOVA_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string seen;
  bool pressed = false;
  bool at_menu = false;
  double seconds = 0;
  const auto give_up = start + std::chrono::seconds(20);
  while (!at_menu && Clock::now() < give_up) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<size_t>(n));
    if (!pressed && seen.find("Press any key") != std::string::npos) {
      pressed = ::write(master, " ", 1) == 1;
    }
    if (pressed && seen.find("Main Select Menu") != std::string::npos) {
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
      at_menu = true;
    }
  }
  ::kill(pid, SIGTERM);
  // Output is drained until the program has gone, so that it never blocks on a full terminal.
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) break;
    char buf[4096];
    if (::read(master, buf, sizeof buf) <= 0) break;
  }
  Run r = wait_for(pid, start);
  ::close(master);
  r.ok = at_menu;
  r.seconds = seconds;
  return r;
}

// --- Data -----------------------------------------------------------------------------------

using plova::bench::mix;

using plova::bench::kCities;
using plova::bench::kFirstNames;
using plova::bench::kStreets;
using plova::bench::kSyllables;
// With --utf8 the import file is UTF-8 with accented names and cities.
bool g_utf8 = false;
const char* const kAccentedFirstNames[] = {"Zoë",      "José",   "Jürgen", "Hélène", "Åsa",
                                           "Frédéric", "Günter", "Inès",   "Søren",  "Łukasz"};
const char* const kAccentedCities[] = {"Köln", "Zürich", "Besançon", "Málaga", "Göteborg"};

// One line of the import file: the sixteen values of an entry, the names quoted, a note with a
// comma in it on some lines, CR LF at the end.
std::string import_line(uint64_t i) {
  const uint64_t h = mix(i);
  const uint64_t g = mix(h);
  std::string last;
  for (int s = 0; s < 2 + static_cast<int>(h % 2); ++s) last += kSyllables[(h >> (8 + 5 * s)) % 32];
  last[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(last[0])));
  if (h % 7 == 0) last = "Mc" + last;
  const std::string first =
      g_utf8 && h % 2 == 0 ? kAccentedFirstNames[(h >> 24) % 10] : kFirstNames[(h >> 24) % 20];
  const char init = static_cast<char>('A' + (h >> 30) % 26);
  const std::string phone = std::to_string(2000000 + g % 7999999);
  std::string line = "\"" + last + "\",\"" + first + "\"," + std::string(1, init) + ",";
  line += (g % 3 == 0) ? "Dr," : ",";
  line += "\"" + std::to_string(1 + g % 9999) + " " + kStreets[(g >> 16) % 5] + "\",";
  line += (g % 5 == 0) ? "\"Apt. " + std::to_string(g % 99) + "\"," : ",";
  line +=
      std::string(g_utf8 && g % 2 == 0 ? kAccentedCities[(g >> 20) % 5] : kCities[(g >> 20) % 5]) +
      ",IL," + std::to_string(60000 + g % 3000) + ",";
  line += (g % 4 == 0) ? std::to_string(1000 + g % 9000) + "," : ",";
  line += "217," + phone + ",";
  line += (g % 2 == 0) ? "312," + std::to_string(3000000 + (g >> 8) % 6999999) + "," : ",,";
  line += (g % 6 == 0) ? "\"Calls after 6, weekdays\"," : "Friend,";
  line += (h % 3 == 0) ? "F" : (h % 3 == 1 ? "W" : "");
  return line + "\r\n";
}

bool write_import_file(const std::string& path, uint64_t n) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::string chunk;
  for (uint64_t i = 0; i < n; ++i) {
    chunk += import_line(i);
    if (chunk.size() > (1u << 20) || i + 1 == n) {
      if (std::fwrite(chunk.data(), 1, chunk.size(), f) != chunk.size()) break;
      chunk.clear();
    }
  }
  return std::fclose(f) == 0 && chunk.empty();
}

// The keys of every record, one a line: what the reindex sorts, for sort to sort.
bool write_keys_file(const std::string& table_path, const std::string& path) {
  auto table = plova::rt::Table::open(table_path);
  if (!table) return false;
  table->set_deleted_hidden(false);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  for (auto s = table->go_top(); s && !table->eof(); s = table->skip(1)) {
    std::string key = plova::rt::ascii_upper(table->field("LASTNAME") + table->field("FIRSTNAME") +
                                             table->field("MIDINIT"));
    key += '\n';
    std::fwrite(key.data(), 1, key.size(), f);
  }
  return std::fclose(f) == 0;
}

// Marks every hundredth record deleted, as a file in use has some.
bool delete_some(const std::string& dir) {
  auto table =
      plova::rt::Table::open(dir + "/PLOVAFIL.DBF", dir + "/PLOVAFIL.NTX", plova::kAddressKey);
  if (!table) return false;
  for (uint32_t recno = 100; recno <= table->reccount(); recno += 100) {
    if (!table->go_to(recno) || !table->mark_deleted()) return false;
  }
  return static_cast<bool>(table->close());
}

// A copy with the original's modification time: an index stamped against the original still
// matches its table when both are copied.
void copy_file(const std::string& from, const std::string& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0) return;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::utimensat(AT_FDCWD, to.c_str(), times, 0);
}

void put_address_file(const std::string& dir, const std::string& stem) {
  copy_file(dir + "/" + stem + ".DBF", dir + "/PLOVAFIL.DBF");
  copy_file(dir + "/" + stem + ".NTX", dir + "/PLOVAFIL.NTX");
}

void save_address_file(const std::string& dir, const std::string& stem) {
  copy_file(dir + "/PLOVAFIL.DBF", dir + "/" + stem + ".DBF");
  copy_file(dir + "/PLOVAFIL.NTX", dir + "/" + stem + ".NTX");
}

// An empty address file with its index and a settings file, as the first setup leaves them.
bool first_setup(const std::string& dir) {
  Session session(dir, "");
  plova::App& app = session.app;
  if (!plova::create_address_file(app).empty()) return false;
  return plova::save_settings(app).empty();
}

// --- The table ------------------------------------------------------------------------------

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

struct Phase {
  std::string work;
  std::string peer_name;
  double goal;  // ratio at most; 0: none
  std::function<void()> prepare;
  std::function<Run()> ours;
  std::function<Run()> peer;  // empty: no peer
  double goal_seconds = 0;    // for work without a peer
};

void print_header() {
  std::printf("| %9s | %-34s | %8s | %-30s | %8s | %6s | %6s | %7s |\n", "entries", "work",
              "PLOVA s", "peer", "peer s", "ratio", "goal", "peak MB");
  std::printf("|----------:|%s|---------:|%s|---------:|-------:|-------:|--------:|\n",
              std::string(36, '-').c_str(), std::string(32, '-').c_str());
}

// Only the phases whose name holds this text are timed (--only), for work on one of them.
std::string g_only;
// The data stays behind (--keep), for run_one.
bool g_keep = false;

bool measure(uint64_t n, const Phase& phase, int runs) {
  if (!g_only.empty() && phase.work.find(g_only) == std::string::npos) {
    runs = 1;  // still run once: a later phase may need what this one leaves
    if (phase.peer) {
      if (phase.prepare) phase.prepare();
      return phase.ours().ok;
    }
    return true;
  }
  std::vector<double> ours;
  std::vector<double> theirs;
  std::vector<double> ratios;
  double peak = 0;
  bool ok = true;
  for (int r = 0; r < runs && ok; ++r) {
    if (phase.prepare) phase.prepare();
    // Each run starts with nothing left to write from the one before, ours or the peer's.
    ::sync();
    const Run a = phase.ours();
    ok = a.ok;
    if (!a.ok) std::fprintf(stderr, "%s: ours failed\n", phase.work.c_str());
    ours.push_back(a.seconds);
    peak = std::max(peak, a.peak_mb);
    if (phase.peer) {
      ::sync();
      const Run b = phase.peer();
      if (!b.ok) std::fprintf(stderr, "%s: the peer failed\n", phase.work.c_str());
      ok = ok && b.ok;
      theirs.push_back(b.seconds);
      ratios.push_back(b.seconds > 0 ? a.seconds / b.seconds : 0);
    }
  }
  if (!ok) {
    std::printf("| %9llu | %-34s | failed |\n", static_cast<unsigned long long>(n),
                phase.work.c_str());
    return false;
  }
  char goal[16] = "";
  if (phase.goal > 0) std::snprintf(goal, sizeof goal, "%.1f", phase.goal);
  if (phase.goal_seconds > 0) std::snprintf(goal, sizeof goal, "%.0f ms", phase.goal_seconds * 1e3);
  if (phase.peer) {
    std::printf("| %9llu | %-34s | %8.3f | %-30s | %8.3f | %6.2f | %6s | %7.1f |\n",
                static_cast<unsigned long long>(n), phase.work.c_str(), median(ours),
                phase.peer_name.c_str(), median(theirs), median(ratios), goal, peak);
  } else {
    std::printf("| %9llu | %-34s | %8.3f | %-30s | %8s | %6s | %6s | %7.1f |\n",
                static_cast<unsigned long long>(n), phase.work.c_str(), median(ours), "", "", "",
                goal, peak);
  }
  std::fflush(stdout);
  return true;
}

std::string path_keys(const std::string& typed) { return "Y" + typed + "\rY "; }

bool run_size(const std::string& root, uint64_t n, int runs) {
  const std::string dir = root + "/N" + std::to_string(n);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  fs::create_directories(dir + "/BACKUP");
  fs::create_directories(dir + "/OUT");
  fs::create_directories(dir + "/dosdevices");
  // D: is the data directory itself, so the typed names stay short whatever `root` is.
  fs::create_directory_symlink(dir, dir + "/dosdevices/d:");
  if (!write_import_file(dir + "/IMPORT.TXT", n) || !first_setup(dir)) {
    std::fprintf(stderr, "cannot set up the data in %s\n", dir.c_str());
    return false;
  }
  save_address_file(dir, "EMPTY");
  const std::string sqlite_script =
      "CREATE TABLE entries(LASTNAME, FIRSTNAME, MIDINIT, TITLE, ADDR1, ADDR2, CITY, STATE, ZIP,"
      " ZIP2, ACDE, PHONE, WACDE, WPHONE, NOTE, BOOK);\n"
      ".import --csv IMPORT.TXT entries\n"
      "CREATE INDEX names ON entries(UPPER(LASTNAME), UPPER(FIRSTNAME), UPPER(MIDINIT));\n";
  {
    std::FILE* f = std::fopen((dir + "/IMPORT.SQL").c_str(), "wb");
    std::fputs(sqlite_script.c_str(), f);
    std::fclose(f);
  }
  const auto ours = [&](void (*procedure)(plova::App&), std::string keys) {
    return [=] { return run_child([=] { return run_procedure(dir, procedure, keys); }); };
  };
  const auto cp_of = [&](std::string file) {
    return [=] { return run_peer({"cp", file, "PEER.COPY"}, dir); };
  };

  std::vector<Phase> phases;
  phases.push_back({"import (comma-separated, indexed)", "sqlite3 .import + CREATE INDEX", 0.5,
                    [&] {
                      put_address_file(dir, "EMPTY");
                      fs::remove(dir + "/PEER.DB");
                    },
                    ours(plova::ADIMPTXT, path_keys("D:\\IMPORT.TXT")),
                    [&] {
                      return run_peer({"sh", "-c", "sqlite3 PEER.DB < IMPORT.SQL"}, dir);
                    }});
  bool ok = measure(n, phases.back(), runs);
  if (!ok) return false;
  // The imported file, with every hundredth entry deleted, is the address file from here on.
  if (!delete_some(dir)) return false;
  save_address_file(dir, "BASE");
  write_keys_file(dir + "/PLOVAFIL.DBF", dir + "/KEYS.TXT");

  phases.clear();
  phases.push_back({"open and count (start-up)", "wc -l of the address file", 1.0, nullptr,
                    [&] { return run_child([&] { return run_count(dir); }); },
                    [&] {
                      return run_peer({"wc", "-l", "PLOVAFIL.DBF"}, dir);
                    }});
  phases.push_back(
      {"reindex", "LC_ALL=C sort of the keys", 1.0, nullptr, ours(plova::ADREINX, "Y "), [&] {
         return run_peer({"sort", "KEYS.TXT", "-o", "PEER.COPY"}, dir);
       }});
  phases.push_back({"export, entry order", "cp of the export file", 2.0, nullptr,
                    ours(plova::ADEXPTXT, path_keys("D:\\OUT\\")), cp_of("OUT/PLOVAFIL.TXT")});
  phases.push_back({"backup, entry order", "cp of the address file", 3.0, nullptr,
                    ours(plova::ADBKUP, path_keys("D:\\BACKUP\\")), cp_of("PLOVAFIL.DBF")});
  phases.push_back({"optimize, entry order", "cp of the address file", 3.0,
                    [&] { put_address_file(dir, "BASE"); }, ours(plova::ADOPTMZ, "YP "),
                    cp_of("BASE.DBF")});
  for (const Phase& p : phases) ok = ok && measure(n, p, runs);
  if (!ok) return false;
  save_address_file(dir, "OPTIMIZED");

  phases.clear();
  phases.push_back({"export, name order (optimized)", "cp of the export file", 2.0, nullptr,
                    ours(plova::ADEXPTXT, path_keys("D:\\OUT\\")), cp_of("OUT/PLOVAFIL.TXT")});
  phases.push_back({"backup, name order (optimized)", "cp of the address file", 3.0, nullptr,
                    ours(plova::ADBKUP, path_keys("D:\\BACKUP\\")), cp_of("PLOVAFIL.DBF")});
  phases.push_back({"reload", "cp of the address file", 3.0, nullptr,
                    ours(plova::ADLOAD, path_keys("D:\\BACKUP\\")), cp_of("PLOVAFIL.DBF")});
  phases.push_back({"reindex, name order (optimized)", "LC_ALL=C sort of the keys", 1.0, nullptr,
                    ours(plova::ADREINX, "Y "), [&] {
                      return run_peer({"sort", "KEYS.TXT", "-o", "PEER.COPY"}, dir);
                    }});
  // The program starts on the imported address file, in entry order with its deleted entries.
  Phase startup{
      "start-up to the main menu, real binary", "",     0, [&] { put_address_file(dir, "BASE"); },
      [&] { return run_startup(dir); },         nullptr};
  startup.goal_seconds = 0.030;
  phases.push_back(startup);
  for (const Phase& p : phases) ok = ok && measure(n, p, runs);
  if (!g_keep) fs::remove_all(dir, ignored);
  return ok;
}

// One procedure once, in this process, on the data a run with --keep left in dir: for a profiler.
int run_one(const std::string& dir, const std::string& name) {
  if (name == "count") return run_count(dir);
  if (name == "startup") {
    const Run r = run_startup(dir);
    std::printf("start-up to the main menu: %.1f ms\n", r.seconds * 1e3);
    return r.ok ? 0 : 1;
  }
  const struct {
    const char* name;
    void (*procedure)(plova::App&);
    std::string keys;
  } procedures[] = {
      {"import", plova::ADIMPTXT, path_keys("D:\\IMPORT.TXT")},
      {"export", plova::ADEXPTXT, path_keys("D:\\OUT\\")},
      {"backup", plova::ADBKUP, path_keys("D:\\BACKUP\\")},
      {"reload", plova::ADLOAD, path_keys("D:\\BACKUP\\")},
      {"optimize", plova::ADOPTMZ, "YP "},
      {"reindex", plova::ADREINX, "Y "},
  };
  for (const auto& p : procedures) {
    if (name == p.name) return run_procedure(dir, p.procedure, p.keys);
  }
  std::fprintf(stderr, "no procedure %s\n", name.c_str());
  return 2;
}

// The files the procedures write on the same data, kept under names of their own in dir, for
// comparing them byte for byte with those of another build (bench/compare_outputs.sh).
bool write_outputs(const std::string& dir, uint64_t n) {
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  fs::create_directories(dir + "/BACKUP");
  fs::create_directories(dir + "/OUT");
  fs::create_directories(dir + "/dosdevices");
  fs::create_directory_symlink(dir, dir + "/dosdevices/d:");
  if (!write_import_file(dir + "/IMPORT.TXT", n) || !first_setup(dir)) return false;
  const auto step = [&](void (*procedure)(plova::App&), const std::string& keys) {
    return run_child([&] { return run_procedure(dir, procedure, keys); }).ok;
  };
  const auto keep = [&](const std::string& from, const std::string& to) {
    copy_file(dir + "/" + from, dir + "/RESULT." + to);
  };
  if (!step(plova::ADIMPTXT, path_keys("D:\\IMPORT.TXT"))) return false;
  keep("PLOVAFIL.DBF", "IMPORTED.DBF");
  if (!delete_some(dir)) return false;
  if (!step(plova::ADEXPTXT, path_keys("D:\\OUT\\"))) return false;
  keep("OUT/PLOVAFIL.TXT", "EXPORT.TXT");
  if (!step(plova::ADBKUP, path_keys("D:\\BACKUP\\"))) return false;
  keep("BACKUP/PLOVAFIL.HLD", "BACKUP.HLD");
  if (!step(plova::ADOPTMZ, "YP ")) return false;
  keep("PLOVAFIL.DBF", "OPTIMIZED.DBF");
  if (!step(plova::ADEXPTXT, path_keys("D:\\OUT\\"))) return false;
  keep("OUT/PLOVAFIL.TXT", "EXPORT-OPTIMIZED.TXT");
  // A second import on top of the optimized file: in name order, then a tail in entry order.
  if (!write_import_file(dir + "/IMPORT.TXT", n / 10 + 1)) return false;
  if (!step(plova::ADIMPTXT, path_keys("D:\\IMPORT.TXT"))) return false;
  keep("PLOVAFIL.DBF", "IMPORTED-AGAIN.DBF");
  if (!step(plova::ADEXPTXT, path_keys("D:\\OUT\\"))) return false;
  keep("OUT/PLOVAFIL.TXT", "EXPORT-MIXED.TXT");
  if (!step(plova::ADBKUP, path_keys("D:\\BACKUP\\"))) return false;
  keep("BACKUP/PLOVAFIL.HLD", "BACKUP-MIXED.HLD");
  if (!step(plova::ADLOAD, path_keys("D:\\BACKUP\\"))) return false;
  keep("PLOVAFIL.DBF", "RELOADED.DBF");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--outputs") {
    return write_outputs(fs::absolute(argv[2]).string(), std::strtoull(argv[3], nullptr, 10)) ? 0
                                                                                              : 1;
  }
  int runs = 5;
  std::string root;
  std::vector<uint64_t> sizes;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--utf8") {
      g_utf8 = true;
    } else if (arg == "--keep") {
      g_keep = true;
    } else if (arg == "--one" && i + 2 < argc) {
      return run_one(fs::absolute(argv[i + 1]).string(), argv[i + 2]);
    } else if (arg == "--only" && i + 1 < argc) {
      g_only = argv[++i];
    } else if (arg == "--dir" && i + 1 < argc) {
      root = argv[++i];
    } else {
      sizes.push_back(std::strtoull(arg.c_str(), nullptr, 10));
    }
  }
  if (sizes.empty()) sizes = {100000, 1000000};
  bool own_root = false;
  if (root.empty()) {
    std::string templ = (fs::temp_directory_path() / "plova_compare_XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) {
      std::perror("mkdtemp");
      return 1;
    }
    root = templ;
    own_root = true;
  }
  root = fs::absolute(root).string();
  std::printf("%d runs of each, medians; ratio: the median of ours / peer, run by run\n\n", runs);
  print_header();
  bool ok = true;
  for (uint64_t n : sizes) ok = run_size(root, n, runs) && ok;
  if (own_root && !g_keep) fs::remove_all(root);
  return ok ? 0 : 1;
}
