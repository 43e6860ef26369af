// Times plova-sync against vdirsyncer on the same cards and the same local Radicale, in one run:
// the first sync of an address file of N entries into an empty address book against vdirsyncer
// uploading the same cards (plova-vcard export --split, one file a card) into another empty
// address book of the same server; then a sync after one change among the N entries, its time
// and the number of requests the server's log counts for it.
//
//   sync_compare [--dir DIRECTORY] [--first-only | --change-only] [N]
//                (default: a temporary directory, both parts, 10000 entries)
//
// Radicale checks every new card's UID against every card of the collection, so a client that
// uploads N cards one by one costs the server time growing with N squared (at 10000 cards, 45
// minutes). plova-sync uploads them into the empty address book as one collection; vdirsyncer
// sends one PUT a card. --change-only leaves vdirsyncer's upload out.
//
// Needs Debian's radicale and vdirsyncer. Every figure is a whole process, start to exit.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/address_file.h"
#include "app/app.h"
#include "mix.h"
#include "network/carddav_client.h"
#include "settings/settings_file.h"
#include "storage/table.h"
#include "tools/quiet_app.h"

#ifndef PLOVA_SYNC_BINARY
#error "PLOVA_SYNC_BINARY names the program timed"
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command; its seconds, or a negative number when it failed.
double timed(const std::string& command) {
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (status != 0) {
    std::fprintf(stderr, "failed (%d): %s\n", status, command.c_str());
    return -1;
  }
  return seconds;
}

int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

std::size_t requests_in(const fs::path& log) {
  std::ifstream in(log);
  std::size_t count = 0;
  for (std::string line; std::getline(in, line);) {
    count += line.find(" request for '") != std::string::npos;
  }
  return count;
}

// The address file of n entries, in the directory as plova leaves it.
bool make_address_file(const fs::path& dir, std::size_t n) {
  plova::tools::QuietApp quiet(dir.string());
  plova::App& app = quiet.app();
  app.vars.PER_BOOK1 = "Friends";
  app.vars.PER_BOOK2 = "Work";
  if (!plova::save_settings(app).empty() || !plova::create_address_file(app).empty()) return false;
  auto table = plova::rt::Table::open((dir / "PLOVAFIL.DBF").string());
  if (!table) return false;
  std::size_t i = 0;
  auto appended = table->append_records([&](std::string& record) {
    if (i == n) return false;
    const uint64_t r = plova::bench::mix(i);
    const std::vector<std::string> fields = {"Family" + std::to_string(r % 100000),
                                             "Given" + std::to_string(i),
                                             std::string(1, static_cast<char>('A' + r % 26)),
                                             "",
                                             std::to_string(r % 9999) + " Main Street",
                                             "",
                                             "Salem",
                                             "OR",
                                             "97301",
                                             "",
                                             "503",
                                             std::to_string(5550000 + r % 10000),
                                             "",
                                             "",
                                             "note " + std::to_string(i),
                                             i % 3 == 0   ? "F"
                                             : i % 3 == 1 ? "W"
                                                          : ""};
    for (std::size_t f = 0; f < fields.size(); ++f) table->put_field(record, f, fields[f]);
    ++i;
    return true;
  });
  if (!appended || !table->close()) return false;
  auto reopened = plova::rt::Table::open((dir / "PLOVAFIL.DBF").string());
  if (!reopened) return false;
  return reopened->index_on(plova::kAddressKey, (dir / "PLOVAFIL.NTX").string()).is_ok() &&
         reopened->close().is_ok();
}

// One entry's note changed to `note`, as plova would change it.
bool change_one(const fs::path& dir, const std::string& note) {
  auto table = plova::rt::Table::open((dir / "PLOVAFIL.DBF").string(),
                                      (dir / "PLOVAFIL.NTX").string(), plova::kAddressKey);
  if (!table || !table->go_to(table->reccount() / 2)) return false;
  return table->replace("NOTE", note).is_ok() && table->close().is_ok();
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dir;
  std::size_t n = 10000;
  bool first_part = true;
  bool change_part = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (arg == "--first-only") {
      change_part = false;
    } else if (arg == "--change-only") {
      first_part = false;
    } else {
      n = std::stoul(arg);
    }
  }
  if (dir.empty()) {
    char pattern[] = "/tmp/plova-sync-bench-XXXXXX";
    dir = ::mkdtemp(pattern);
  }
  fs::remove_all(dir / "run");
  fs::create_directories(dir / "run/vdir");
  fs::create_directories(dir / "server");
  const fs::path run = dir / "run";
  if (!make_address_file(run, n)) {
    std::fprintf(stderr, "cannot make the address file\n");
    return 1;
  }

  const int port = free_port();
  {
    std::ofstream(dir / "server/users") << "alice:wonderland\n";
    std::ofstream(dir / "server/radicale.conf")
        << "[server]\nhosts = 127.0.0.1:" << port
        << "\n[auth]\ntype = htpasswd\nhtpasswd_filename = " << (dir / "server/users").string()
        << "\nhtpasswd_encryption = plain\n[storage]\nfilesystem_folder = "
        << (dir / "server/collections").string() << "\n[logging]\nlevel = info\n";
    std::ofstream(run / ".netrc") << "machine 127.0.0.1 login alice password wonderland\n";
    fs::permissions(run / ".netrc", fs::perms::owner_read | fs::perms::owner_write);
  }
  const pid_t server = ::fork();
  if (server == 0) {
    const std::string log = (dir / "server/server.log").string();
    std::freopen(log.c_str(), "w", stderr);
    std::freopen(log.c_str(), "a", stdout);
    ::execl("/usr/bin/radicale", "radicale", "--config", (dir / "server/radicale.conf").c_str(),
            nullptr);
    ::_exit(127);
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const std::string root = "http://127.0.0.1:" + std::to_string(port) + "/";
  {
    plova::rt::HttpSettings login;
    login.user = "alice";
    login.password = "wonderland";
    plova::rt::HttpClient http(login);
    plova::rt::CardDavClient dav(http);
    if (!dav.make_address_book(root + "alice/plova/", "plova") ||
        (first_part && !dav.make_address_book(root + "alice/peer/", "peer"))) {
      std::fprintf(stderr, "cannot make the address books\n");
      ::kill(server, SIGTERM);
      return 1;
    }
  }
  const std::string in_run =
      "cd " + quoted(run.string()) + " && HOME=" + quoted(run.string()) + " ";
  const std::string sync = in_run + PLOVA_SYNC_BINARY + " >/dev/null";
  const std::string vdirsyncer =
      "/usr/bin/vdirsyncer -c " + quoted((run / "vdirsyncer.conf").string());
  std::ofstream(run / "vdirsyncer.conf")
      << "[general]\nstatus_path = \"" << (run / "status").string()
      << "/\"\n[pair peer]\na = \"peer_local\"\nb = \"peer_remote\"\ncollections = null\n"
         "[storage peer_local]\ntype = \"filesystem\"\npath = \""
      << (run / "vdir").string()
      << "/\"\nfileext = \".vcf\"\n[storage peer_remote]\ntype = \"carddav\"\nurl = \"" << root
      << "alice/peer/\"\nusername = \"alice\"\npassword = \"wonderland\"\n";

  bool ok = timed(in_run + PLOVA_SYNC_BINARY + " --url " + quoted(root + "alice/plova/") +
                  " --user alice >/dev/null") >= 0;
  const std::size_t before_first = requests_in(dir / "server/server.log");
  const double ours = ok ? timed(sync) : -1;
  const std::size_t first_requests = requests_in(dir / "server/server.log") - before_first;
  ok = ok && ours >= 0;
  // One change among the N entries, and then nothing: their times, and the requests of the first.
  struct ChangeTimes {
    double one_change = 0, nothing = 0;
    std::size_t requests = 0;
  };
  auto time_a_change = [&](ChangeTimes& times, const std::string& note) {
    if (!change_one(run, note)) return false;
    const std::size_t before = requests_in(dir / "server/server.log");
    times.one_change = timed(sync);
    times.requests = requests_in(dir / "server/server.log") - before;
    times.nothing = timed(sync);
    return times.one_change >= 0 && times.nothing >= 0;
  };
  ChangeTimes warm, after_peer;
  if (ok && change_part) ok = time_a_change(warm, "changed once");
  double theirs = 0;
  if (ok && first_part) {
    ok = timed(in_run + PLOVA_VCARD_BINARY + " export --split vdir >/dev/null") >= 0;
    ok = ok && timed("yes | " + vdirsyncer + " discover >/dev/null 2>&1") >= 0;
    theirs = ok ? timed(vdirsyncer + " sync >/dev/null 2>&1") : -1;
    ok = ok && theirs >= 0;
    // The same again once the server has spent the peer's upload on another address book.
    if (ok && change_part) ok = time_a_change(after_peer, "changed again");
  }
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  if (!ok) return 1;

  std::printf("%zu entries, one local Radicale (%s)\n", n, dir.c_str());
  std::printf("  first sync: plova-sync %.2f s (%zu requests in the server's log)", ours,
              first_requests);
  if (first_part) {
    std::printf(", vdirsyncer sync (upload) %.2f s, ratio %.3f (goal <= 0.5)", theirs,
                ours / theirs);
  }
  std::printf("\n");
  if (change_part) {
    std::printf("  after one change: %.3f s (goal <= 1 s), %zu requests in the server's log\n",
                warm.one_change, warm.requests);
    std::printf("  with nothing changed: %.3f s\n", warm.nothing);
  }
  if (change_part && first_part) {
    std::printf("  after vdirsyncer's upload: one change %.3f s (%zu requests), nothing %.3f s\n",
                after_peer.one_change, after_peer.requests, after_peer.nothing);
  }
  return 0;
}
