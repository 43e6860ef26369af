// Times an address table and its name index at growing sizes: creating the table, building the
// index, random soft seeks, a walk in key order, appends with the index kept current and a count.
// Each phase runs in a child process of its own, so the peak memory shown is that phase's alone.
// The seeks are also timed on the index alone, to show its share.
//
//   table_bench [directory] [N ...]     (default: a temporary directory; 10000 100000 1000000)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "storage/table.h"

#include "mix.h"

namespace {

using plova::rt::FieldSpec;
using plova::rt::Status;
using plova::rt::Table;

constexpr const char* kKeyExpression = "UPPER(LASTNAME)+UPPER(FIRSTNAME)+UPPER(MIDINIT)";
constexpr int kSeeks = 10000;
constexpr int kAppends = 10000;
constexpr int kReadOnlyRuns = 3;

const std::vector<FieldSpec> kAddressFields = {
    {"LASTNAME", 'C', 22, 0}, {"FIRSTNAME", 'C', 14, 0}, {"MIDINIT", 'C', 1, 0},
    {"TITLE", 'C', 6, 0},     {"ADDR1", 'C', 30, 0},     {"ADDR2", 'C', 30, 0},
    {"CITY", 'C', 23, 0},     {"STATE", 'C', 2, 0},      {"ZIP", 'C', 5, 0},
    {"ZIP2", 'C', 4, 0},      {"ACDE", 'C', 3, 0},       {"PHONE", 'C', 7, 0},
    {"WACDE", 'C', 3, 0},     {"WPHONE", 'C', 7, 0},     {"NOTE", 'C', 31, 0},
    {"BOOK", 'C', 1, 0},
};

using plova::bench::mix;

const char* const kSyllables[] = {"Ab",   "Bar", "Cor", "Dan", "El",  "Fen", "Gar", "Hol",
                                  "Ing",  "Jor", "Kel", "Lin", "Mor", "Nor", "Ol",  "Per",
                                  "Quin", "Ros", "Sal", "Tor", "Ul",  "Van", "Wes", "Yor"};
const char* const kFirstNames[] = {"Anna",  "Ben",  "Clara", "David", "Emma", "Frank", "Grace",
                                   "Henry", "Ida",  "Jack",  "Karen", "Leo",  "Mary",  "Nick",
                                   "Olga",  "Paul", "Rita",  "Sam",   "Tina", "Victor"};

std::string last_name(uint64_t h) {
  std::string name;
  for (int i = 0; i < 3; ++i) {
    std::string s = kSyllables[(h >> (5 * i)) % 24];
    if (i > 0) s[0] = static_cast<char>(s[0] - 'A' + 'a');
    name += s;
  }
  return name + std::to_string((h >> 20) % 100);
}

std::vector<std::pair<std::string, std::string>> address_record(uint64_t i) {
  uint64_t h = mix(i);
  return {
      {"LASTNAME", last_name(h)},
      {"FIRSTNAME", kFirstNames[(h >> 32) % 20]},
      {"MIDINIT", std::string(1, static_cast<char>('A' + (h >> 40) % 26))},
      {"ADDR1", std::to_string(h % 9999) + " Main Street"},
      {"CITY", "Springfield"},
      {"STATE", "IL"},
      {"ZIP", std::to_string(10000 + h % 89999)},
      {"ACDE", "217"},
      {"PHONE", std::to_string(5550000 + h % 9999)},
      {"BOOK", "F"},
  };
}

std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

struct Paths {
  std::string table;
  std::string index;
};

struct Measure {
  bool ok = false;
  double seconds = 0;
  long peak_kb = 0;
  std::string error;
};

// Runs work in a child process and reports its time and peak resident memory.
Measure run_in_child(const std::function<Status()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) return {false, 0, 0, "pipe failed"};
  std::fflush(stdout);
  pid_t pid = ::fork();
  if (pid < 0) return {false, 0, 0, "fork failed"};
  if (pid == 0) {
    ::close(fds[0]);
    auto start = std::chrono::steady_clock::now();
    Status s = work();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string message = s ? "ok " + std::to_string(seconds) : "error " + s.message();
    (void)!::write(fds[1], message.data(), message.size());
    ::_exit(s ? 0 : 1);
  }
  ::close(fds[1]);
  std::string message;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    message.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  Measure m;
  m.peak_kb = usage.ru_maxrss;
  if (message.rfind("ok ", 0) == 0) {
    m.ok = true;
    m.seconds = std::stod(message.substr(3));
  } else {
    m.error = message.empty() ? "child died" : message;
  }
  return m;
}

Status fill_table(const Paths& p, uint64_t n) {
  if (Status s = Table::create(p.table, kAddressFields); !s) return s;
  auto table = Table::open(p.table);
  if (!table) return table.status();
  for (uint64_t i = 0; i < n; ++i) {
    if (Status s = table->append_blank(); !s) return s;
    if (Status s = table->replace(address_record(i)); !s) return s;
  }
  return table->close();
}

Status build_index(const Paths& p) {
  auto table = Table::open(p.table);
  if (!table) return table.status();
  if (Status s = table->index_on(kKeyExpression, p.index); !s) return s;
  return table->close();
}

Status soft_seeks(const Paths& p, uint64_t n) {
  auto table = Table::open(p.table, p.index);
  if (!table) return table.status();
  for (int i = 0; i < kSeeks; ++i) {
    // Names drawn from twice the range used, so about half are not there.
    auto record = address_record(mix(static_cast<uint64_t>(i) + 77) % (2 * n));
    std::string key = upper(record[0].second);
    key.resize(22, ' ');
    key += upper(record[1].second);
    auto found = table->seek(key, true);
    if (!found) return found.status();
  }
  return table->close();
}

// The same seeks on the index file alone, without reading table records.
Status index_seeks(const Paths& p, uint64_t n) {
  auto index = plova::rt::NtxIndex::open(p.index);
  if (!index) return index.status();
  uint64_t found = 0;
  for (int i = 0; i < kSeeks; ++i) {
    auto record = address_record(mix(static_cast<uint64_t>(i) + 77) % (2 * n));
    std::string key = upper(record[0].second);
    key.resize(22, ' ');
    key += upper(record[1].second);
    if (index->lower_bound(key)) ++found;
  }
  if (Status s = index->take_error(); !s) return s;
  return found > 0 ? Status::ok() : Status::error("no seek found anything");
}

Status walk_in_key_order(const Paths& p, uint64_t n) {
  auto table = Table::open(p.table, p.index);
  if (!table) return table.status();
  uint64_t visited = 0;
  for (Status s = table->go_top(); !table->eof(); s = table->skip(1)) {
    if (!s) return s;
    ++visited;
  }
  if (visited != n) return Status::error("walk visited " + std::to_string(visited) + " records");
  return table->close();
}

Status append_indexed(const Paths& p, uint64_t n) {
  auto table = Table::open(p.table, p.index);
  if (!table) return table.status();
  for (uint64_t i = 0; i < kAppends; ++i) {
    if (Status s = table->append_blank(); !s) return s;
    if (Status s = table->replace(address_record(n + i)); !s) return s;
  }
  return table->close();
}

Status count_records(const Paths& p, uint64_t expected) {
  auto table = Table::open(p.table, p.index);
  if (!table) return table.status();
  auto counted = table->count();
  if (!counted) return counted.status();
  if (*counted != expected) return Status::error("count gave " + std::to_string(*counted));
  return table->close();
}

void print_row(uint64_t n, const char* phase, const Measure& m, int operations) {
  if (!m.ok) {
    std::printf("| %9llu | %-26s | failed: %s |\n", static_cast<unsigned long long>(n), phase,
                m.error.c_str());
    return;
  }
  std::string per_op = operations > 0 ? std::to_string(m.seconds * 1e6 / operations) : "";
  if (!per_op.empty()) per_op = per_op.substr(0, per_op.find('.') + 2) + " us";
  std::printf("| %9llu | %-26s | %9.3f | %10s | %8.1f |\n", static_cast<unsigned long long>(n),
              phase, m.seconds, per_op.c_str(), static_cast<double>(m.peak_kb) / 1024.0);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::string dir;
  bool own_dir = false;
  if (argc > 1 && argv[1][0] != '\0') {
    dir = argv[1];
  } else {
    std::string templ = (fs::temp_directory_path() / "plova_bench_XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) {
      std::perror("mkdtemp");
      return 1;
    }
    dir = templ;
    own_dir = true;
  }
  std::vector<uint64_t> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {10000, 100000, 1000000};

  std::printf("| %9s | %-26s | %9s | %10s | %8s |\n", "records", "phase", "seconds", "per op",
              "peak MB");
  std::printf("|----------:|----------------------------|----------:|-----------:|---------:|\n");
  bool all_ok = true;
  for (uint64_t n : sizes) {
    Paths p{dir + "/BENCH.DBF", dir + "/BENCH.NTX"};
    std::error_code ignored;
    fs::remove(p.table, ignored);
    fs::remove(p.index, ignored);
    struct Step {
      const char* name;
      std::function<Status()> work;
      int operations;
      bool read_only;  // repeated, and the fastest run kept, to damp noise from other processes
    };
    const Step steps[] = {
        {"create table", [&] { return fill_table(p, n); }, 0, false},
        {"build index", [&] { return build_index(p); }, 0, false},
        {"10,000 soft seeks", [&] { return soft_seeks(p, n); }, kSeeks, true},
        {"  the same, index alone", [&] { return index_seeks(p, n); }, kSeeks, true},
        {"walk in key order", [&] { return walk_in_key_order(p, n); }, 0, true},
        {"append 10,000 (indexed)", [&] { return append_indexed(p, n); }, kAppends, false},
        {"count", [&] { return count_records(p, n + kAppends); }, 0, true},
    };
    for (const Step& step : steps) {
      Measure m = run_in_child(step.work);
      for (int again = 1; step.read_only && m.ok && again < kReadOnlyRuns; ++again) {
        Measure next = run_in_child(step.work);
        if (!next.ok || next.seconds < m.seconds) m = next;
      }
      all_ok = all_ok && m.ok;
      print_row(n, step.name, m, step.operations);
    }
    fs::remove(p.table, ignored);
    fs::remove(p.index, ignored);
  }
  if (own_dir) fs::remove_all(dir);
  return all_ok ? 0 : 1;
}
