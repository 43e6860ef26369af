#include "menus/monkey.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

#include "app/address_file.h"
#include "menus/main_menu.h"
#include "runtime/runtime.h"
#include "screen/keys.h"
#include "security/password_hash.h"
#include "settings/settings_file.h"
#include "storage/ntx_index.h"
#include "support/app_harness.h"
#include "support/color_settings.h"
#include "support/command.h"
#include "support/dbf_peer.h"
#include "support/files.h"
#include "support/scripted_modem.h"

namespace plova::testing {
namespace {

namespace fs = std::filesystem;
namespace key = rt::key;

constexpr const char* kPassword = "Abc123";
constexpr int kMostExitKeys = 600;                  // keys typed on the way out before giving up
constexpr long long kMostPollsUnasked = 2'000'000;  // polls without a wait for a key
constexpr double kMostSecondsUnasked = 240;         // real time without a wait for a key

double real_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A fault found while the program runs; thrown out of the program through the terminal.
struct Fault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

const char* entries_name(MonkeyWorld::Entries e) {
  switch (e) {
    case MonkeyWorld::Entries::kNothing:
      return "empty_dir";
    case MonkeyWorld::Entries::kNone:
      return "no_entries";
    case MonkeyWorld::Entries::kOne:
      return "one_entry";
    case MonkeyWorld::Entries::kTwelve:
      return "twelve";
    case MonkeyWorld::Entries::kThousands:
      return "thousands";
  }
  return "?";
}

const char* printer_name(MonkeyWorld::Printer p) {
  switch (p) {
    case MonkeyWorld::Printer::kFile:
      return "file";
    case MonkeyWorld::Printer::kPdfFile:
      return "pdf_file";
    case MonkeyWorld::Printer::kPdfDirectory:
      return "pdf_dir";
    case MonkeyWorld::Printer::kDevFull:
      return "dev_full";
    case MonkeyWorld::Printer::kFifoUnread:
      return "fifo_unread";
    case MonkeyWorld::Printer::kFifoStalled:
      return "fifo_stalled";
  }
  return "?";
}

const char* modem_name(MonkeyWorld::Modem m) {
  switch (m) {
    case MonkeyWorld::Modem::kNoPort:
      return "no_port";
    case MonkeyWorld::Modem::kAnswering:
      return "answering";
    case MonkeyWorld::Modem::kConnects:
      return "connects";
    case MonkeyWorld::Modem::kSilent:
      return "silent";
    case MonkeyWorld::Modem::kError:
      return "error";
    case MonkeyWorld::Modem::kUnplugged:
      return "unplugged";
  }
  return "?";
}

const char* index_name(MonkeyWorld::Index i) {
  switch (i) {
    case MonkeyWorld::Index::kGood:
      return "good";
    case MonkeyWorld::Index::kMissing:
      return "missing";
    case MonkeyWorld::Index::kGarbage:
      return "garbage";
    case MonkeyWorld::Index::kStale:
      return "stale";
  }
  return "?";
}

// ---- The starting directory ----

using Rng = std::mt19937;

int pick(Rng& rng, int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
bool chance(Rng& rng, double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }
template <typename T>
const T& one_of(Rng& rng, const std::vector<T>& items) {
  return items[static_cast<std::size_t>(pick(rng, static_cast<int>(items.size())))];
}

std::string digits(Rng& rng, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += static_cast<char>('0' + pick(rng, 10));
  return out;
}

// Field texts as users type them, odd ones included: code page 437 letters, quotes, commas,
// fields typed full, blank fields.
std::string some_text(Rng& rng, const std::vector<std::string>& words, int width) {
  std::string text;
  switch (pick(rng, 8)) {
    case 0:
      return "";
    case 1:
      return std::string(static_cast<std::size_t>(width), static_cast<char>('A' + pick(rng, 26)));
    case 2:
      text = "\x81\x84\x94\x9A \"quoted\", x";  // u-umlaut, a-umlaut, o-umlaut, U-umlaut
      break;
    default:
      text = one_of(rng, words);
      if (chance(rng, 0.3)) text += " " + one_of(rng, words);
  }
  if (static_cast<int>(text.size()) > width) text.resize(static_cast<std::size_t>(width));
  return text;
}

std::vector<std::pair<std::string, std::string>> some_entry(Rng& rng, bool books) {
  static const std::vector<std::string> kLast = {
      "Smith", "smithers", "SMITHSON", "Adams",  "O'Brien", "de la Cruz", "Washington-Smitherson",
      "Zz",    "Brown",    "Brown",    "Nguyen", "Ab"};
  static const std::vector<std::string> kFirst = {"John", "Ann", "Bartholomew", "Jo", "", "Q"};
  static const std::vector<std::string> kWords = {"12 Oak St",    "PO Box 9", "Suite 4",
                                                  "Salem",        "Bend",     "likes tea",
                                                  "call after 6", "Acme Co.", "x"};
  std::string book = " ";
  if (books) book = one_of(rng, std::vector<std::string>{"F", "W", "C", " ", "F", "Z"});
  auto phone = [&rng] {
    switch (pick(rng, 5)) {
      case 0:
        return std::string();
      case 1:
        return "555" + digits(rng, 4);
      case 2:
        return std::string("0000000");
      default:
        return std::to_string(2 + pick(rng, 8)) + digits(rng, 6);
    }
  };
  std::string last = chance(rng, 0.05) ? "" : one_of(rng, kLast);
  if (chance(rng, 0.3)) last += digits(rng, 2);
  return {{"LASTNAME", last.substr(0, 22)},
          {"FIRSTNAME", some_text(rng, kFirst, 14)},
          {"MIDINIT", chance(rng, 0.5) ? std::string(1, static_cast<char>('A' + pick(rng, 26)))
                                       : std::string()},
          {"TITLE", one_of(rng, std::vector<std::string>{"", "Dr.", "Mrs.", "PROF", "ABCDEF"})},
          {"ADDR1", some_text(rng, kWords, 30)},
          {"ADDR2", some_text(rng, kWords, 30)},
          {"CITY", some_text(rng, kWords, 23)},
          {"STATE", one_of(rng, std::vector<std::string>{"OR", "", "ny", "\x99\x9A"})},
          {"ZIP", chance(rng, 0.8) ? digits(rng, 5) : std::string()},
          {"ZIP2", chance(rng, 0.5) ? digits(rng, 4) : std::string()},
          {"ACDE", chance(rng, 0.7) ? std::to_string(2 + pick(rng, 8)) + digits(rng, 2)
                                    : one_of(rng, std::vector<std::string>{"", "012", "1"})},
          {"PHONE", phone()},
          {"WACDE", chance(rng, 0.5) ? std::to_string(2 + pick(rng, 8)) + digits(rng, 2) : ""},
          {"WPHONE", phone()},
          {"NOTE", some_text(rng, kWords, 30)},
          {"BOOK", book}};
}

int entry_count(MonkeyWorld::Entries e) {
  switch (e) {
    case MonkeyWorld::Entries::kOne:
      return 1;
    case MonkeyWorld::Entries::kTwelve:
      return 12;
    case MonkeyWorld::Entries::kThousands:
      return 3000;
    default:
      return 0;
  }
}

void set_up_settings(AppHarness& h, const MonkeyWorld& world) {
  SharedState& v = h.app.vars;
  v.PER_FSTNAM = "John";
  v.PER_INIT = "Q";
  v.PER_LSTNAM = "Smith";
  v.PER_ADDR1 = "1 Main St";
  v.PER_ADDR2 = world.books ? "Apt 2" : "";
  v.PER_CITY = "Salem";
  v.PER_STATE = "OR";
  v.PER_ZIP = "97301";
  v.PER_ACDE = "503";
  v.PER_PHONE = "5551234";
  v.PER_COLOR = "N";
  if (world.color) use_default_color_settings(v);
  v.PER_REG = "18/27/80";
  v.PER_CON = "27/15";
  v.PER_SIX = "27/50";
  v.PER_EIGHT = "27/48";
  v.PER_BKSP = "27/48";
  if (world.books) {
    v.PER_BOOK1 = "FAMILY";
    v.PER_BOOK2 = "WORK";
    v.PER_BOOK4 = "CLUB";
  }
  v.PER_COMPOR = world.modem == MonkeyWorld::Modem::kNoPort ? 0 : 1;
  v.PER_BAUD = 1200;
  v.PER_DIAL_T = world.books ? "T" : "P";
  v.PER_PASSWD = std::string(6, ' ');
  if (world.password) v.PER_PASSWD = rt::hash_password(kPassword).value_or(v.PER_PASSWD);
  if (std::string e = save_settings(h.app); !e.empty()) throw Fault("settings: " + e);
}

// The index as the world has it, after the program left it good.
void damage_index(const std::string& ntx, const std::string& empty_index, MonkeyWorld::Index index,
                  Rng& rng) {
  switch (index) {
    case MonkeyWorld::Index::kGood:
      return;
    case MonkeyWorld::Index::kMissing:
      fs::remove(ntx);
      return;
    case MonkeyWorld::Index::kGarbage: {
      std::string bytes(8192, '\0');
      for (char& c : bytes) c = static_cast<char>(pick(rng, 256));
      write_file(ntx, bytes);
      return;
    }
    case MonkeyWorld::Index::kStale:
      write_file(ntx, empty_index);
      return;
  }
}

// The address file with `count` entries, a few of them deleted, and its index.
void set_up_entries(AppHarness& h, const MonkeyWorld& world, Rng& rng) {
  if (std::string e = create_address_file(h.app); !e.empty()) throw Fault("address file: " + e);
  const std::string ntx = index_file_host_path(h.app);
  const std::string empty_index = read_file(ntx);
  const int count = entry_count(world.entries);
  if (count > 0) {
    if (std::string e = open_address_file(h.app, true); !e.empty()) throw Fault(e);
    for (int i = 0; i < count; ++i) {
      if (!h.rt.table->append(some_entry(rng, world.books))) throw Fault("append failed");
      if (count > 1 && chance(rng, 0.1) && !h.rt.table->mark_deleted()) throw Fault("delete");
    }
    h.rt.close_all();
  }
  damage_index(ntx, empty_index, world.index, rng);
}

// `dir` is the program's current directory.
void link_printer(const fs::path& dir, const MonkeyWorld& world, int& fifo_reader) {
  const fs::path lpt1 = dir / "dosdevices/lpt1";
  const std::string fifo = (dir / "printer.fifo").string();
  switch (world.printer) {
    case MonkeyWorld::Printer::kFile:
      std::ofstream(dir / "printer.out").flush();
      fs::create_symlink(dir / "printer.out", lpt1);
      break;
    case MonkeyWorld::Printer::kPdfFile:
      fs::create_symlink(dir / "printout.pdf", lpt1);
      break;
    case MonkeyWorld::Printer::kPdfDirectory:
      fs::create_directory(dir / "printouts");
      fs::create_directory_symlink(dir / "printouts", lpt1);
      break;
    case MonkeyWorld::Printer::kDevFull:
      fs::create_symlink("/dev/full", lpt1);
      break;
    case MonkeyWorld::Printer::kFifoUnread:
    case MonkeyWorld::Printer::kFifoStalled:
      if (mkfifo(fifo.c_str(), 0600) != 0) throw Fault("mkfifo");
      fs::create_symlink(fifo, lpt1);
      if (world.printer == MonkeyWorld::Printer::kFifoStalled) {
        fifo_reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      }
      break;
  }
}

// COM1 is the scripted modem; the other ports lead nowhere useful, in case the settings are
// changed to them.
void link_ports(const fs::path& dir, const MonkeyWorld& world, ScriptedModem& modem) {
  modem.link_as((dir / "dosdevices/com1").string());
  fs::create_symlink("/dev/null", dir / "dosdevices/com2");
  fs::create_symlink(dir / "no-such-port", dir / "dosdevices/com3");
  write_file(dir / "com4.txt", "not a port");
  fs::create_symlink(dir / "com4.txt", dir / "dosdevices/com4");
  switch (world.modem) {
    case MonkeyWorld::Modem::kConnects:
      modem.reply("ATD", {"1", 3000});
      break;
    case MonkeyWorld::Modem::kSilent:
      modem.reply("", {""});
      break;
    case MonkeyWorld::Modem::kError:
      modem.reply("", {"4", 100});
      break;
    case MonkeyWorld::Modem::kUnplugged:
      modem.unplug();
      break;
    default:
      break;
  }
}

// ---- Checks ----

std::string check_table_file(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "";
  const std::string head = read_file(path).substr(0, 32);
  if (head.size() < 32) return path + ": shorter than its header";
  auto u16 = [&](int at) {
    return static_cast<unsigned>(static_cast<unsigned char>(head[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(head[at + 1])) << 8;
  };
  std::uint32_t count = 0;
  std::memcpy(&count, head.data() + 4, 4);
  const unsigned header = u16(8), record = u16(10);
  if (head[0] != 0x03 || header != 545 || record != 190) return path + ": header damaged";
  const auto size = static_cast<unsigned long long>(st.st_size);
  const unsigned long long want = header + 1ull * count * record;
  if (size != want + 1 && size != want) {
    return path + ": " + std::to_string(size) + " bytes for " + std::to_string(count) + " records";
  }
  if (size == want + 1 && read_file(path).back() != 0x1A) return path + ": no end byte";
  return "";
}

// The entries of an index that says it is up to date with the table (the program opens such an
// index as it stands; any other it builds anew); none for any other.
std::vector<rt::IndexEntry> trusted_index_entries(const std::string& dbf, const std::string& ntx,
                                                  std::size_t& key_len) {
  std::vector<rt::IndexEntry> entries;
  auto index = rt::NtxIndex::open(ntx);
  struct stat st;
  if (!index || stat(dbf.c_str(), &st) != 0) return entries;
  std::uint32_t count = 0;
  std::memcpy(&count, read_file(dbf).substr(4, 4).data(), 4);
  const rt::IndexStamp now{
      count, static_cast<std::uint64_t>(st.st_size),
      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
  if (index->stamp() != now) return entries;
  key_len = index->key_len();
  (void)index->visit_all([&entries](std::string_view key, std::uint32_t recno) {
    entries.push_back({std::string(key), recno});
    return rt::Status::ok();
  });
  return entries;
}

// The index must list every record once, in key order, each under its record's key.
std::string check_index(AppHarness& h) {
  const std::string dbf = address_file_host_path(h.app);
  const std::string ntx = index_file_host_path(h.app);
  if (dbf.empty() || !fs::exists(dbf) || ntx.empty() || !fs::exists(ntx)) return "";
  std::size_t key_len = 0;
  const std::vector<rt::IndexEntry> stored = trusted_index_entries(dbf, ntx, key_len);
  auto opened = rt::Table::open(dbf, ntx, kAddressKey);
  if (!opened) return "index: " + opened.status().message();
  rt::Table& t = *opened;
  t.set_deleted_hidden(false);
  std::vector<bool> seen(t.reccount() + 1, false);
  std::string previous;
  std::uint32_t listed = 0;
  if (!t.go_top()) return "index: go_top failed";
  while (!t.eof()) {
    const std::string key = t.current_key();
    if (key < previous) return "index out of order at record " + std::to_string(t.recno());
    previous = key;
    if (seen[t.recno()]) return "index lists record " + std::to_string(t.recno()) + " twice";
    seen[t.recno()] = true;
    ++listed;
    if (!t.skip(1)) return "index: skip failed";
  }
  if (listed != t.reccount()) {
    return "index lists " + std::to_string(listed) + " of " + std::to_string(t.reccount()) +
           " records";
  }
  for (const rt::IndexEntry& e : stored) {
    if (!t.go_to(e.recno)) return "index names record " + std::to_string(e.recno);
    std::string key = t.current_key();
    key.resize(std::max(key.size(), key_len), ' ');
    if (key != e.key) return "index holds record " + std::to_string(e.recno) + " under a stale key";
  }
  return "";
}

// A deep check also has a PDF reader we did not write (poppler's pdfinfo) open it.
std::string check_pdf(const fs::path& path, bool deep) {
  const std::string bytes = read_file(path);
  if (bytes.rfind("%PDF-", 0) != 0) return path.string() + ": not a PDF";
  if (bytes.find("%%EOF", bytes.size() > 64 ? bytes.size() - 64 : 0) == std::string::npos) {
    return path.string() + ": PDF cut short";
  }
  if (!deep) return "";
  const CommandResult info = run_command("pdfinfo " + shell_quote(path.string()) + " 2>&1");
  if (info.exit_code != 0 || info.output.find("Pages:") == std::string::npos) {
    return path.string() + ": pdfinfo: " + info.output;
  }
  return "";
}

// Hidden temporaries of an atomic write left behind in a directory.
std::string check_no_temporaries(const fs::path& dir) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (!name.empty() && name[0] == '.') return "left behind: " + e.path().string();
  }
  return "";
}

std::uint64_t fnv(std::uint64_t h, std::uint8_t byte) { return (h ^ byte) * 0x100000001b3ull; }

// The screen's characters and colours, but for the random part of a scratch directory's name
// (an error report may name a file there), which differs from run to run.
std::uint64_t screen_hash(const rt::ScreenBuffer& screen) {
  constexpr std::string_view kScratch = "plova-test-";
  constexpr int kRandomPart = 6;
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (int row = 0; row < rt::kScreenRows; ++row) {
    const std::string text = screen.row_text(row);
    const std::size_t scratch = text.find(kScratch);
    const int skip_from = scratch == std::string::npos
                              ? rt::kScreenCols
                              : static_cast<int>(scratch + kScratch.size());
    for (int col = 0; col < rt::kScreenCols; ++col) {
      const rt::Cell& cell = screen.at(row, col);
      if (col < skip_from || col >= skip_from + kRandomPart) h = fnv(h, cell.ch);
      h = fnv(h, static_cast<std::uint8_t>(cell.attr));
    }
  }
  return h;
}

std::uint64_t bytes_hash(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (char c : bytes) h = fnv(h, static_cast<std::uint8_t>(c));
  return h;
}

// The address file's records as stored, each with its deletion mark first; none when there is
// no file.
std::vector<std::string> records_of(const std::string& path) {
  std::vector<std::string> records;
  const std::string bytes = read_file(path);
  if (bytes.size() < 32) return records;
  auto u16 = [&](int at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
  };
  std::uint32_t count = 0;
  std::memcpy(&count, bytes.data() + 4, 4);
  const std::size_t header = u16(8), length = u16(10);
  for (std::size_t i = 0; i < count && header + (i + 1) * length <= bytes.size(); ++i) {
    records.push_back(bytes.substr(header + i * length, length));
  }
  return records;
}

bool deleted(const std::string& record) { return !record.empty() && record[0] == '*'; }

// dbfread reads every record of the address file as stored, its deletion mark too.
std::string check_with_dbfread(const std::string& dbf) {
  std::string live, gone;
  for (const std::string& record : records_of(dbf)) {
    std::string hex;
    for (std::size_t i = 1; i < record.size(); ++i) {
      static constexpr char kDigits[] = "0123456789abcdef";
      const auto byte = static_cast<unsigned char>(record[i]);
      hex += kDigits[byte >> 4];
      hex += kDigits[byte & 15];
    }
    (deleted(record) ? gone : live) += (deleted(record) ? "D " : "L ") + hex + "\n";
  }
  std::string said;
  const std::string read = dbfread_raw_records(dbf, &said);
  if (read != live + gone)
    return "dbfread reads the address file otherwise: " + said.substr(0, 2000);
  return "";
}

// What the functions run between two showings of the main menu (by their titles) may have done
// to the entries: none is lost but by the user's own deletion or a backup loaded over them, and
// functions that only read leave every byte as it was.
std::string check_entries_kept(const std::vector<std::string>& before,
                               const std::vector<std::string>& after,
                               const std::set<std::string>& ran) {
  auto did = [&ran](const char* title) { return ran.count(title) != 0; };
  if (did("Load Backup N & A Database")) return "";
  const bool edits = did("Name & Address Maintenance");
  const bool imports = did("Import N & A Database From Text File");
  const bool recalls = did("Negate  Record Deletes");
  const bool packs = did("Optimize N & A  Database");
  std::string functions;
  for (const std::string& title : ran) functions += " [" + title + "]";
  auto fail = [&](const std::string& what) {
    return what + " after" + (functions.empty() ? std::string(" no function") : functions);
  };
  if (!edits && !imports && !recalls && !packs) {
    if (after != before) {
      return fail("the entries changed (" + std::to_string(before.size()) + " records, now " +
                  std::to_string(after.size()) + ")");
    }
    return "";
  }
  if (edits) {
    // Entries are changed and marked in place; only the optimizer takes records out.
    if (!packs && after.size() < before.size()) {
      return fail(std::to_string(before.size() - after.size()) + " records gone");
    }
    return "";
  }
  // Without editing, every entry not marked deleted is still there, unchanged and unmarked.
  std::multiset<std::string> kept;
  for (const std::string& r : after) {
    if (!deleted(r)) kept.insert(r);
  }
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (deleted(before[i])) continue;
    const auto found = kept.find(before[i]);
    if (found == kept.end()) return fail("entry " + std::to_string(i + 1) + " lost or changed");
    kept.erase(found);
  }
  return "";
}

int open_descriptors() {
  int n = 0;
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc/self/fd", ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    ++n;
  }
  return n;
}

// ---- The user ----

enum class Context {
  kTitle,
  kPassword,
  kFirstSetup,
  kMenu,
  kQuit,
  kHeader,
  kSelectConfirm,
  kOther
};

// Screens deep inside the new functions, counted to show how far the runs get.
struct Milestone {
  int row;
  int col;
  std::string_view text;
};
constexpr Milestone kMilestones[] = {
    {12, 31, " PRINTING RECORDS "},
    {12, 28, " PRINTING ADDRESS BOOK. "},
    {12, 32, " ROLODEX LABELS "},
    {12, 27, " PRINTING MAILING LABELS. "},
    {12, 28, " PRINTING RETURN LABELS "},
    {12, 23, " PRINTING ENVELOPES ONE AT A TIME "},
    {8, 17, " TYPE  \"G\"  TO PRINT or  \"Q\"  TO EXIT PROGRAM "},
    {5, 14, " ENTER ENVELOPE  WIDTH:"},
    {5, 17, " SINCE LABEL ALIGNMENT IS SO CRITICAL, PLEASE "},
    {3, 30, " RECORD SELECT MENU "},
    {4, 0, "- NAME, TITLE & BOOK -"},
    {19, 13, "PRINTER ERROR OR NOT ON-LINE."},
    {7, 36, "Calling:"},
    {1, 21, "PLOVA has gone to sleep"},
    {24, 7, " USE CURSOR KEYS TO POSITION"},
    {11, 26, " RESETING MODEM TO DEFAULTS "},
    {20, 32, " CALL TIMED OUT "},
    {11, 31, " ERROR IN DIALING "},
    {11, 29, " MODEM DID NOT ACCEPT "},
    {11, 24, " COULD NOT INTIALIZE YOUR MODEM "},
    {11, 5, " COULD NOT INTIALIZE THE PORT"},
    {12, 23, " NO RECORDS FOR THAT SELECTION! "},
    {24, 1, " ENTER FIND NAME(S) and/or BOOK CODE"},
    {24, 37, " EDIT "},
    {24, 1, " ARE YOU SURE YOU WANT TO "},
};

bool shows(const HeadlessTerminal& t, int row, int col, std::string_view text) {
  return t.row(row, col, static_cast<int>(text.size())) == text;
}

class User {
 public:
  // A printer that may stop taking data makes the user impatient sooner.
  User(AppHarness& h, unsigned seed, int budget, bool printer_stalls, const MonkeyOptions& options)
      : h_(h), rng_(seed), budget_(budget), options_(options) {
    ahead_chance_ = one_of(rng_, std::vector<double>{0, 0.0005, 0.003, 0.02});
    // Polls without a key before the user presses Esc: a printer that takes no data is waited
    // on for a tenth of a second at each.
    patience_ = printer_stalls ? 10 : chance(rng_, 0.2) ? 100'000 : 3'000;
    guided_ = one_of(rng_, std::vector<double>{0.3, 0.6, 0.8, 0.9});
    // Most runs keep going back to one of the functions.
    focus_ = one_of(rng_, std::vector<char>{0, 'L', 'P', 'R', 'M', 'D', 'D', 'N', 'Q', 'U'});
    h.terminal.on_wait([this](HeadlessTerminal& t) { on_wait(t); });
    h.terminal.on_poll([this](HeadlessTerminal& t) { on_poll(t); });
    h.terminal.on_take([this](const HeadlessTerminal& t, int code) { on_take(t, code); });
    last_asked_s_ = real_seconds();
  }

  std::string ending() const {
    if (last_context_ == Context::kQuit && (last_key_ == 'Y' || last_key_ == 'y')) return "quit";
    if (last_context_ == Context::kPassword && (last_key_ == key::kEsc || password_entries_ >= 3)) {
      return "password";
    }
    // ABORT on the first setup's menu leaves an Esc as the last key too.
    if (last_context_ == Context::kFirstSetup && h_.rt.keyboard.last_key() == key::kEsc) {
      return "first setup";
    }
    return "";
  }
  int keys() const { return typed_; }
  const std::map<std::string, int>& functions() const { return functions_; }
  const std::map<std::string, int>& milestones() const { return milestones_; }
  const std::vector<std::uint64_t>& screens() const { return screens_; }
  const std::vector<std::string>& dumps() const { return dumps_; }

 private:
  Context context(const HeadlessTerminal& t) const {
    if (shows(t, 12, 18, "ARE YOU SURE THAT YOU WISH TO QUIT (Y,N) ? ")) return Context::kQuit;
    if (shows(t, 0, 9, " The Quillfen's Address Book System (PLOVA)  Main Select Menu ")) {
      return Context::kMenu;
    }
    if (shows(t, 11, 4, " ENTER PASSWORD  (UP TO 6 CHARACTERS)")) return Context::kPassword;
    if (h_.app.vars.WAY_ACCESS == "S") return Context::kFirstSetup;
    if (shows(t, 8, 36, " PLOVA! ")) return Context::kTitle;
    if (shows(t, 22, 10, "ARE YOU SURE  Y  OR  N?")) return Context::kSelectConfirm;
    if (shows(t, 3, 23, " TYPE  Y  TO CONTINUE  N  TO EXIT ")) return Context::kHeader;
    return Context::kOther;
  }

  void on_take(const HeadlessTerminal& t, int code) {
    if (options_.trace) std::fprintf(stderr, "key %d\n", code);
    last_context_ = context(t);
    if (last_context_ == Context::kHeader) ran_.insert(title_of(t));
    last_key_ = code;
    // A key read at the menu moves its highlight; one read elsewhere means it is drawn anew.
    menu_fresh_ = last_context_ != Context::kMenu;
    // An entry of the password screen ends with Enter or by itself after seven characters.
    if (last_context_ == Context::kPassword) {
      const bool character = (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') ||
                             (code >= 'a' && code <= 'z');
      if (code == key::kEnter || (character && ++password_characters_ == 7)) {
        ++password_entries_;
        password_characters_ = 0;
      } else if (code == key::kBackspace && password_characters_ > 0) {
        --password_characters_;
      }
    }
    polls_since_key_ = 0;
  }

  void on_wait(HeadlessTerminal& t) {
    screens_.push_back(screen_hash(t.screen()));
    if (options_.keep_screens) dumps_.push_back(t.dump());
    if (options_.trace)
      std::fprintf(stderr, "wait %d ms:\n%s", t.wait_timeout_ms(), t.dump().c_str());
    last_asked_s_ = real_seconds();
    polls_unasked_ = 0;
    polls_since_key_ = 0;
    note_milestones(t);
    const Context c = context(t);
    if (c == Context::kMenu) check_menu_state(t);
    if (c == Context::kHeader) ran_.insert(title_of(t));
    if (c == Context::kHeader && t.wait_timeout_ms() < 0) ++functions_[title_of(t)];
    if (typed_ >= budget_) return head_for_exit(t, c);
    // A timed wait (a title screen, a printer check, a pause) is sometimes left to run out; the
    // pause before a call mostly.
    const bool dialling = shows(t, 20, 29, " DIALING, PLEASE WAIT ");
    if (t.wait_timeout_ms() > 0 && chance(rng_, dialling ? 0.9 : 0.4)) return;
    switch (c) {
      case Context::kMenu: {
        // Mostly the new screens: List, Print book, Rolodex, Mailing labels, Dial.
        const std::string letters = chance(rng_, 0.8) ? "LPRMD" : "NQUEe";
        char k = letters[static_cast<std::size_t>(pick(rng_, 5))];
        if (focus_ != 0 && chance(rng_, 0.85)) k = focus_;
        return type(t, chance(rng_, 0.1) ? random_key() : k);
      }
      case Context::kQuit:
        return type(t, chance(rng_, 0.03) ? 'y' : one_of(rng_, std::vector<int>{'N', 'n', 13, 27}));
      case Context::kPassword:
        if (chance(rng_, 0.8)) return type_text(t, std::string(kPassword) + "\r");
        return type(t, chance(rng_, 0.03) ? key::kEsc : random_key());
      case Context::kFirstSetup:
        return type(t, chance(rng_, 0.01) ? key::kEsc : random_key());
      case Context::kHeader:
        if (chance(rng_, 0.85)) return type(t, chance(rng_, 0.8) ? 'Y' : key::kEnter);
        break;
      default:
        break;
    }
    if (c == Context::kOther && chance(rng_, guided_)) return type(t, guided_key(t));
    // Hurried: now and then several keys at once, typed ahead of the screen.
    if (chance(rng_, 0.1)) {
      const int burst = 2 + pick(rng_, 6);
      for (int i = 0; i < burst; ++i) t.type_ahead_key(random_key());
      typed_ += burst;
      return;
    }
    type(t, random_key());
  }

  void on_poll(HeadlessTerminal& t) {
    h_.clock.advance_ms(50);
    if (++polls_unasked_ % 64 == 1) note_milestones(t);
    if (polls_unasked_ > kMostPollsUnasked ||
        real_seconds() - last_asked_s_ > kMostSecondsUnasked) {
      throw Fault("the program runs on and never asks for a key (" +
                  std::to_string(polls_unasked_) + " polls); screen shown:\n" + t.dump());
    }
    // An impatient user presses Esc at a printout that takes too long.
    if (++polls_since_key_ >= patience_) {
      polls_since_key_ = 0;
      t.type_ahead_key(key::kEsc);
      ++typed_;
      return;
    }
    // The called party answers, or the user gives up on the call.
    if (shows(t, 16, 30, " PICK UP THE PHONE! ") && chance(rng_, 0.01)) {
      t.type_ahead_key(chance(rng_, 0.75) ? key::kSpace : random_key());
      ++typed_;
      return;
    }
    if (chance(rng_, ahead_chance_)) {
      t.type_ahead_key(chance(rng_, 0.5) ? key::kEsc : random_key());
      ++typed_;
    }
  }

  // Out of keys: leave by Esc and the quit question, as a user would.
  void head_for_exit(HeadlessTerminal& t, Context c) {
    if (++exit_keys_ > kMostExitKeys) {
      throw Fault("no way back to the main menu and out after " + std::to_string(exit_keys_) +
                  " keys; screen shown:\n" + t.dump());
    }
    switch (c) {
      case Context::kQuit:
      case Context::kSelectConfirm:
        return type(t, 'Y');
      case Context::kPassword:
      case Context::kFirstSetup:
      case Context::kMenu:
        return type(t, key::kEsc);
      default:
        // Esc leaves every screen but a few; a key of their own, now and then, leaves those (the
        // colour choice is left only by a "Y" to its question whether the user is satisfied).
        return type(t, exit_keys_ % 7 == 0 ? one_of(rng_, std::vector<int>{'Q', 'N', 'Y', 13, ' '})
                                           : key::kEsc);
    }
  }

  // The title of a function's first screen.
  static std::string title_of(const HeadlessTerminal& t) {
    std::string title = t.row(1);
    title.erase(0, title.find_first_not_of(' '));
    title.erase(title.find_last_not_of(' ') + 1);
    return title;
  }

  void note_milestones(const HeadlessTerminal& t) {
    for (std::size_t i = 0; i < std::size(kMilestones); ++i) {
      const Milestone& m = kMilestones[i];
      const bool now = shows(t, m.row, m.col, m.text);
      if (now && !showing_[i]) ++milestones_[std::string(m.text)];
      showing_[i] = now;
    }
  }

  void check_menu_state(const HeadlessTerminal& t) {
    auto fail = [&](const std::string& why) { throw Fault(why + "; screen shown:\n" + t.dump()); };
    const rt::Runtime& rt = h_.rt;
    if (rt.table.has_value()) fail("a table is open at the main menu");
    if (rt.modes.device != rt::Device::kScreen) fail("output still goes to the printer");
    if (h_.app.vars.WAY_ACCESS != "R") fail("WAY_ACCESS is " + h_.app.vars.WAY_ACCESS);
    if (rt.modes.status_line) fail("the status line is on at the main menu");
    if (rt.modes.escape) fail("the escape switch is on at the main menu");
    const std::string dbf = address_file_host_path(h_.app);
    if (!dbf.empty()) {
      if (std::string e = check_table_file(dbf); !e.empty()) fail(e);
    }
    if (fs::exists(h_.path("BUILDER.DBF"))) fail("BUILDER.DBF left behind");
    if (t.screen().cursor_visible) fail("the cursor shows at the main menu");
    // Nothing the functions opened stays open: the files open now are those open at the first
    // showing of the menu.
    const int fds = open_descriptors();
    if (menu_fds_ < 0) menu_fds_ = fds;
    if (fds != menu_fds_) {
      fail(std::to_string(fds) + " files open at the main menu, " + std::to_string(menu_fds_) +
           " at its first showing");
    }
    // Each time the menu is drawn afresh it looks as it did the first time, in the same colours
    // unless they were changed meanwhile.
    if (!menu_fresh_) return;
    menu_fresh_ = false;
    // The entries as the functions since the last showing left them.
    std::vector<std::string> entries = dbf.empty() ? std::vector<std::string>{} : records_of(dbf);
    if (entries_before_) {
      if (std::string e = check_entries_kept(*entries_before_, entries, ran_); !e.empty()) fail(e);
    }
    entries_before_ = std::move(entries);
    ran_.clear();
    const SharedState& v = h_.app.vars;
    const std::string schemes = v.NORMAL + "|" + v.BANNER + "|" + v.PER_COLOR;
    if (!first_menu_ || schemes != first_menu_schemes_) {
      first_menu_ = t.screen();
      first_menu_schemes_ = schemes;
      return;
    }
    // Where the printout went stands on the message row until the next key.
    const std::string message_row = t.row(24, 0, rt::kScreenCols);
    const bool notice = message_row.find(" PRINTED TO ") != std::string::npos ||
                        message_row.find(" SENT TO CUPS: ") != std::string::npos ||
                        message_row.find(" PRINTER NOT READY: ") != std::string::npos;
    for (int row = 0; row < (notice ? 24 : rt::kScreenRows); ++row) {
      for (int col = 0; col < rt::kScreenCols; ++col) {
        if (!(t.screen().at(row, col) == first_menu_->at(row, col))) {
          fail("the main menu differs from its first showing at row " + std::to_string(row) +
               ", column " + std::to_string(col));
        }
      }
    }
  }

  // A key that takes the screen shown a step further, as a user who reads it would.
  int guided_key(const HeadlessTerminal& t) {
    auto among = [this](std::string_view keys) {
      return static_cast<unsigned char>(
          keys[static_cast<std::size_t>(pick(rng_, int(keys.size())))]);
    };
    if (shows(t, 7, 22, "       SELECT DESIRED BOOK")) return among("12345677");
    if (shows(t, 13, 17, "  ARE YOU SATISFIED THAT THE LABELS ARE  OK?"))
      return among("YYYYYYYNNQ");
    if (shows(t, 5, 17, " DO YOU WISH TO PRINT LABELS WITH YOUR RETURN")) return among("YYYN");
    if (shows(t, 24, 1, " SELECT ENVELOPE SIZE ")) return among("BBPPXXXQ");
    if (shows(t, 5, 14, " ENTER ENVELOPE  WIDTH:")) return among("0123456789.....\r\r\r\x1b");
    if (shows(t, 8, 17, " TYPE  \"G\"  TO PRINT")) return among("GGGGGQ");
    if (shows(t, 13, 46, "         ENTER VALUE")) return among("SMITHABCF0123 \r\r\r\r");
    if (shows(t, 3, 30, " RECORD SELECT MENU ")) {
      return one_of(rng_, std::vector<int>{key::kDown, key::kDown, key::kUp, key::kPgDn,
                                           key::kEnter, key::kEnter, key::kEnter});
    }
    if (shows(t, 24, 7, " USE CURSOR KEYS TO POSITION")) {
      return one_of(rng_,
                    std::vector<int>{key::kDown, key::kUp, key::kPgDn, key::kPgUp, key::kHome,
                                     key::kEnd, key::kRight, key::kLeft, key::kEnter, key::kEnter});
    }
    if (shows(t, 19, 13, "PRINTER ERROR OR NOT ON-LINE.")) return among("\x1b\x1b\r ");
    // A menu on the bottom rows: the first letter of one of its words, seldom QUIT.
    std::string letters;
    for (int row = 23; row <= 24; ++row) {
      const std::string text = t.row(row);
      for (std::size_t i = 0; i < text.size(); ++i) {
        const bool starts = (i == 0 || text[i - 1] == ' ') && text[i] >= 'A' && text[i] <= 'Z' &&
                            i + 1 < text.size() && text[i + 1] >= 'A' && text[i + 1] <= 'Z';
        if (starts && (text[i] != 'Q' || chance(rng_, 0.1))) letters += text[i];
      }
    }
    if (!letters.empty() && chance(rng_, 0.85)) return among(letters);
    return random_key();
  }

  // Keys the screens take, weighted: the menus' first letters, answers, digits of the book
  // menus, the movement keys of lists and pick lists, Enter and Esc; now and then a key the
  // program knows nothing of.
  int random_key() {
    const int r = pick(rng_, 100);
    if (r < 18) return key::kEnter;
    if (r < 24) return key::kEsc;
    if (r < 40) {
      static const std::vector<int> kMoves = {key::kUp,    key::kDown,      key::kLeft, key::kRight,
                                              key::kPgUp,  key::kPgDn,      key::kHome, key::kEnd,
                                              key::kSpace, key::kBackspace, key::kTab,  key::kDel,
                                              key::kIns,   key::kCtrlY};
      return one_of(rng_, kMoves);
    }
    if (r < 70) {
      static const std::string kLetters = "YYYNNNQQASSMEPPCRLDHWGXTBYNGQ";
      const char c = kLetters[static_cast<std::size_t>(pick(rng_, int(kLetters.size())))];
      return chance(rng_, 0.25) ? std::tolower(c) : c;
    }
    if (r < 84) return '0' + pick(rng_, 10);
    if (r < 90) return 'a' + pick(rng_, 26);
    if (r < 94) return one_of(rng_, std::vector<int>{'.', '!', '"', ',', '\\', ':', 0x81, 0xDB});
    if (r < 97) return other_extended(key::alt(static_cast<char>('a' + pick(rng_, 26))));
    return other_extended(
        key::function_key(1 + pick(rng_, 12), static_cast<key::Modifier>(pick(rng_, 4))));
  }

  // Keys without a character of their own all act alike, so a run may trade each for another.
  int other_extended(int code) const {
    const int scan = code - key::kFirstExtended;
    return key::scan_code_key((scan + options_.extended_shift) % 256);
  }

  void type(HeadlessTerminal& t, int code) {
    t.type_key(code);
    ++typed_;
  }
  void type_text(HeadlessTerminal& t, const std::string& text) {
    t.type(text);
    typed_ += static_cast<int>(text.size());
  }

  AppHarness& h_;
  Rng rng_;
  int budget_;
  MonkeyOptions options_;
  int typed_ = 0;
  int exit_keys_ = 0;
  double ahead_chance_ = 0;
  long long patience_ = 3'000;
  double guided_ = 0;            // the share of keys that take the screen a step further
  char focus_ = 0;               // the main menu letter chosen most, or none
  long long polls_unasked_ = 0;  // since the last wait for a key
  long long polls_since_key_ = 0;
  double last_asked_s_ = 0;
  Context last_context_ = Context::kOther;
  int last_key_ = -1;
  int password_entries_ = 0;
  int password_characters_ = 0;
  std::map<std::string, int> functions_;
  std::map<std::string, int> milestones_;
  std::vector<std::uint64_t> screens_;
  std::vector<std::string> dumps_;
  bool menu_fresh_ = true;
  std::optional<std::vector<std::string>> entries_before_;
  std::set<std::string> ran_;  // titles of the functions begun since the menu's last showing
  int menu_fds_ = -1;
  std::optional<rt::ScreenBuffer> first_menu_;
  std::string first_menu_schemes_;
  bool showing_[std::size(kMilestones)] = {};
};

std::string check_after(AppHarness& h, const MonkeyWorld& world, bool deep) {
  const std::string dbf = address_file_host_path(h.app);
  if (!dbf.empty()) {
    if (std::string e = check_table_file(dbf); !e.empty()) return e;
    if (std::string e = check_index(h); !e.empty()) return e;
    if (deep && fs::exists(dbf)) {
      if (std::string e = check_with_dbfread(dbf); !e.empty()) return e;
    }
  }
  if (std::string e = check_no_temporaries(h.dir.path()); !e.empty()) return e;
  if (world.printer == MonkeyWorld::Printer::kPdfFile && fs::exists(h.path("printout.pdf"))) {
    if (std::string e = check_pdf(h.path("printout.pdf"), deep); !e.empty()) return e;
  }
  if (world.printer == MonkeyWorld::Printer::kPdfDirectory) {
    if (std::string e = check_no_temporaries(h.path("printouts")); !e.empty()) return e;
    for (const auto& f : fs::directory_iterator(h.path("printouts"))) {
      if (std::string e = check_pdf(f.path(), deep); !e.empty()) return e;
    }
  }
  return "";
}

}  // namespace

std::string MonkeyWorld::label() const {
  std::string out = entries_name(entries);
  if (entries != Entries::kNothing) {
    out += books ? "-books" : "-nobooks";
    if (password) out += "-password";
    if (color) out += "-color";
  }
  out += std::string("-") + printer_name(printer) + "-" + modem_name(modem);
  if (index != Index::kGood) out += std::string("-index_") + index_name(index);
  return out;
}

MonkeyWorld MonkeyWorld::from_seed(unsigned seed) {
  Rng rng(seed ^ 0x9e3779b9u);
  MonkeyWorld w;
  const int e = pick(rng, 20);
  w.entries = e < 1    ? Entries::kNothing
              : e < 4  ? Entries::kNone
              : e < 8  ? Entries::kOne
              : e < 17 ? Entries::kTwelve
                       : Entries::kThousands;
  w.books = chance(rng, 0.7);
  w.password = chance(rng, 0.2);
  w.color = chance(rng, 0.5);
  w.printer = static_cast<Printer>(pick(rng, 6));
  w.modem = static_cast<Modem>(pick(rng, 6));
  if (w.entries != Entries::kNothing && chance(rng, 0.15)) {
    w.index = static_cast<Index>(1 + pick(rng, 3));
  }
  return w;
}

MonkeyResult run_monkey(const MonkeyWorld& world, unsigned seed, int keys,
                        const MonkeyOptions& options) {
  MonkeyResult result;
  AppHarness h;
  ScriptedModem modem;
  int fifo_reader = -1;
  Rng rng(seed);
  try {
    link_printer(h.dir.path(), world, fifo_reader);
    link_ports(h.dir.path(), world, modem);
    modem.follow(h.clock);
    h.rt.serial.set_receive_timeout_ms(0);
    if (world.entries != MonkeyWorld::Entries::kNothing) {
      set_up_settings(h, world);
      set_up_entries(h, world, rng);
    }
  } catch (const std::exception& e) {
    if (fifo_reader >= 0) ::close(fifo_reader);
    result.fault = std::string("setting up: ") + e.what();
    return result;
  }
  h.terminal.set_idle_limit(50'000);
  User user(h, seed, keys, world.printer == MonkeyWorld::Printer::kFifoStalled, options);
  try {
    ADMASMNU(h.app);
    result.ending = user.ending();
    if (result.ending.empty()) {
      result.fault = "the program ended with no quit typed; screen shown:\n" + h.terminal.dump();
    }
  } catch (const std::exception& e) {
    result.fault = e.what();
  }
  h.rt.close_all();
  if (result.fault.empty()) result.fault = check_after(h, world, options.deep);
  result.keys = user.keys();
  result.functions = user.functions();
  result.milestones = user.milestones();
  result.screens = user.screens();
  result.dumps = user.dumps();
  // (The settings file is left out: a password set anew is hashed with a salt of its own.)
  for (const char* name : {"printer.out", "PLOVAFIL.DBF"}) {
    result.files.push_back(bytes_hash(read_file(h.path(name))));
  }
  if (fifo_reader >= 0) ::close(fifo_reader);
  return result;
}

struct MonkeyDirectory::Peers {
  ScriptedModem modem;
  int fifo_reader = -1;
  ~Peers() {
    if (fifo_reader >= 0) ::close(fifo_reader);
  }
};

MonkeyDirectory::MonkeyDirectory(const MonkeyWorld& world, unsigned seed, const std::string& dir)
    : peers_(std::make_unique<Peers>()) {
  const fs::path to(dir);
  fs::create_directories(to / "dosdevices");
  fs::create_directory_symlink(to, to / "dosdevices/c:");
  link_printer(to, world, peers_->fifo_reader);
  link_ports(to, world, peers_->modem);
  peers_->modem.run_in_real_time();
  if (world.entries == MonkeyWorld::Entries::kNothing) return;
  // The settings and the address file are made by the program's own steps in a harness, then
  // copied.
  AppHarness h;
  Rng rng(seed);
  set_up_settings(h, world);
  set_up_entries(h, world, rng);
  for (const char* name : {"PLOVAFIL.MEM", "PLOVAFIL.DBF", "PLOVAFIL.NTX"}) {
    if (fs::exists(h.dir / name)) {
      fs::copy_file(h.dir / name, to / name, fs::copy_options::overwrite_existing);
    }
  }
}

MonkeyDirectory::~MonkeyDirectory() = default;

}  // namespace plova::testing
