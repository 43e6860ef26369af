#include "support/cups_scheduler.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/command.h"
#include "support/files.h"

namespace plova::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCupsd = "/usr/sbin/cupsd";

// A port on 127.0.0.1 that nobody listens on now.
int free_port() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(s);
  return port;
}

std::string support_file(const std::string& name) {
  return std::string(PLOVA_SOURCE_DIR) + "/tests/support/cups/" + name;
}

}  // namespace

CupsScheduler::CupsScheduler() {
  if (::access(kCupsd, X_OK) != 0) {
    ADD_FAILURE() << kCupsd
                  << " is not there: install Debian's cups (scripts/install-deps --tests)";
    return;
  }
  const fs::path root = dir_.path();
  for (const char* sub : {"conf", "spool", "cache", "state", "tmp", "log", "bin/backend", "out"}) {
    fs::create_directories(root / sub);
  }
  // The scheduler runs its backends as another user (lp) when started by root: they must reach
  // the queues' directories.
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  server_ = "127.0.0.1:" + std::to_string(free_port());
  write_file(root / "conf/cupsd.conf",
             "Listen " + server_ +
                 "\nLogLevel warn\nBrowsing Off\nDefaultAuthType None\nWebInterface No\n"
                 "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                 "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                 "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
  const std::string r = root.string();
  write_file(root / "conf/cups-files.conf",
             "ServerRoot " + r + "/conf\nRequestRoot " + r + "/spool\nCacheDir " + r +
                 "/cache\nStateDir " + r + "/state\nTempDir " + r + "/tmp\nAccessLog " + r +
                 "/log/access_log\nErrorLog " + r + "/log/error_log\nPageLog " + r +
                 "/log/page_log\nServerBin " + r +
                 "/bin\nDataDir /usr/share/cups\n"
                 "FileDevice Yes\nSandboxing relaxed\n");
  for (const char* sub : {"filter", "daemon", "cgi-bin", "driver", "notifier", "monitor"}) {
    std::error_code ignored;
    fs::create_symlink(std::string("/usr/lib/cups/") + sub, root / "bin" / sub, ignored);
  }
  fs::copy_file(support_file("tofile"), root / "bin/backend/tofile");
  fs::permissions(root / "bin/backend/tofile", fs::perms::owner_all | fs::perms::group_read |
                                                   fs::perms::group_exec | fs::perms::others_read |
                                                   fs::perms::others_exec);
  const std::string conf = r + "/conf/cupsd.conf", files = r + "/conf/cups-files.conf";
  pid_ = ::fork();
  if (pid_ == 0) {
    const std::string log = r + "/log/stdout";
    std::freopen(log.c_str(), "w", stdout);
    std::freopen(log.c_str(), "a", stderr);
    ::execl(kCupsd, kCupsd, "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr);
    std::_Exit(127);
  }
  ::setenv("CUPS_SERVER", server_.c_str(), 1);
  cupsSetServer(server_.c_str());
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (command("lpstat -r").find("is running") == std::string::npos) {
    if (std::chrono::steady_clock::now() > give_up || ::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      ADD_FAILURE() << "cupsd did not start: " << read_file(root / "log/stdout")
                    << read_file(root / "log/error_log");
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (const char* queue : {"office", "raw"}) {
    fs::create_directories(root / "out" / queue);
    fs::permissions(root / "out" / queue, fs::perms::all | fs::perms::sticky_bit);
  }
  const std::string out = r + "/out/";
  command("lpadmin -p office -E -v " + shell_quote("tofile:" + out + "office") + " -P " +
          shell_quote(support_file("office.ppd")));
  command("lpadmin -p raw -E -v " + shell_quote("tofile:" + out + "raw") + " -m raw");
  command("lpadmin -d office");
}

CupsScheduler::~CupsScheduler() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  ::unsetenv("CUPS_SERVER");
  cupsSetServer(nullptr);
}

std::string CupsScheduler::command(const std::string& line) const {
  return run_command("CUPS_SERVER=" + shell_quote(server_) + " " + line + " 2>&1").output;
}

std::vector<CupsJob> CupsScheduler::jobs(const std::string& queue, std::size_t count,
                                         double seconds) const {
  const fs::path out = dir_.path() / "out" / queue;
  const auto give_up = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
  std::vector<CupsJob> found;
  for (;;) {
    found.clear();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(out, ec)) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with("job-") || name.ends_with(".part")) continue;
      const std::size_t dash = name.find('-', 4);
      found.push_back({std::atoi(name.substr(4, dash - 4).c_str()), name.substr(dash + 1),
                       read_file(entry.path())});
    }
    if (found.size() >= count || std::chrono::steady_clock::now() > give_up) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::sort(found.begin(), found.end(),
            [](const CupsJob& a, const CupsJob& b) { return a.number < b.number; });
  return found;
}

}  // namespace plova::testing
