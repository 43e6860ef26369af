// Real CardDAV servers for the tests, started in a scratch directory on a free port of
// 127.0.0.1 and stopped when the test ends: Radicale (with a user and a plain password, and
// optionally TLS on a certificate of its own) and Xandikos (no login). A test that cannot start
// one fails: CI installs them through scripts/install-deps --tests.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/command.h"
#include "support/files.h"

extern char** environ;

namespace plova::testing {

// A port of 127.0.0.1 that nothing listens on just now.
inline int free_local_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t size = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

// True once something accepts connections on the port.
inline bool port_answers(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

struct DavServerOptions {
  std::string user = "alice";
  std::string password = "wonderland";
  bool tls = false;  // Radicale only: https on a self-signed certificate (ca_file() trusts it)
};

class DavServer {
 public:
  enum class Kind { kRadicale, kXandikos };

  DavServer(Kind kind, std::filesystem::path directory, DavServerOptions options = {})
      : kind_(kind), directory_(std::move(directory)), options_(std::move(options)) {
    std::filesystem::create_directories(directory_);
    start();
  }
  ~DavServer() { stop(); }
  DavServer(const DavServer&) = delete;
  DavServer& operator=(const DavServer&) = delete;

  bool running() const { return pid_ > 0; }
  int port() const { return port_; }
  const DavServerOptions& options() const { return options_; }
  // The server's root: "http://127.0.0.1:PORT/".
  std::string root_url() const {
    return std::string(options_.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
           "/";
  }
  // Where an address book of the user stands: made by the test (Radicale) or by the server
  // itself at its start (Xandikos).
  std::string book_url(const std::string& name = "book") const {
    if (kind_ == Kind::kXandikos) return root_url() + "user/contacts/addressbook/";
    return root_url() + options_.user + "/" + name + "/";
  }
  std::string ca_file() const { return (directory_ / "cert.pem").string(); }
  // What the server wrote to its log (Radicale logs every request).
  std::string log() const { return read_file(directory_ / "server.log"); }
  // The number of requests the log names, of any method.
  std::size_t requests_logged() const {
    const std::string text = log();
    std::size_t count = 0;
    for (std::size_t at = text.find(" request for '"); at != std::string::npos;
         at = text.find(" request for '", at + 1)) {
      ++count;
    }
    return count;
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  // Starts the server again on the same port and storage (after stop()).
  void start() {
    if (pid_ > 0) return;
    if (port_ == 0) port_ = free_local_port();
    const std::vector<std::string> args =
        kind_ == Kind::kRadicale ? radicale_args() : xandikos_args();
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const std::string log = (directory_ / "server.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 300 && pid_ > 0; ++i) {
      if (port_answers(port_)) return;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }

 private:
  std::vector<std::string> radicale_args() {
    write_file(directory_ / "users", options_.user + ":" + options_.password + "\n");
    std::string config = "[server]\nhosts = 127.0.0.1:" + std::to_string(port_) + "\n";
    if (options_.tls) {
      make_certificate();
      config += "ssl = True\ncertificate = " + ca_file() +
                "\nkey = " + (directory_ / "key.pem").string() + "\n";
    }
    config += "[auth]\ntype = htpasswd\nhtpasswd_filename = " + (directory_ / "users").string() +
              "\nhtpasswd_encryption = plain\n"
              "[storage]\nfilesystem_folder = " +
              (directory_ / "collections").string() +
              "\n[logging]\nlevel = info\nmask_passwords = True\n";
    write_file(directory_ / "radicale.conf", config);
    return {"/usr/bin/radicale", "--config", (directory_ / "radicale.conf").string()};
  }

  std::vector<std::string> xandikos_args() {
    return {"/usr/bin/xandikos", "-d", (directory_ / "data").string(), "--defaults", "-l",
            "127.0.0.1",         "-p", std::to_string(port_)};
  }

  void make_certificate() {
    if (std::filesystem::exists(ca_file())) return;
    run_command(
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
        " -addext subjectAltName=IP:127.0.0.1 -keyout " +
        shell_quote((directory_ / "key.pem").string()) + " -out " + shell_quote(ca_file()) +
        " 2>/dev/null");
  }

  Kind kind_;
  std::filesystem::path directory_;
  DavServerOptions options_;
  int port_ = 0;
  pid_t pid_ = -1;
};

inline void PrintTo(DavServer::Kind kind, std::ostream* os) {
  *os << (kind == DavServer::Kind::kRadicale ? "Radicale" : "Xandikos");
}

// tests/support/dav_fault_proxy.py in front of a server: answers spoiled as the faults file
// says, every request logged.
class FaultProxy {
 public:
  explicit FaultProxy(const DavServer& server, std::filesystem::path directory)
      : directory_(std::move(directory)), server_port_(server.port()) {
    std::filesystem::create_directories(directory_);
    set_faults("[]");
    port_ = free_local_port();
    const std::string script = std::string(PLOVA_SOURCE_DIR) + "/tests/support/dav_fault_proxy.py";
    const std::vector<std::string> args = {"/usr/bin/python3",    script,
                                           std::to_string(port_), std::to_string(server_port_),
                                           faults_file(),         log_file()};
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const std::string errors = (directory_ / "proxy.log").string();
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 300 && pid_ > 0 && !port_answers(port_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~FaultProxy() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  bool running() const { return pid_ > 0 && port_answers(port_); }
  // A URL of the server as the same URL through the proxy.
  std::string through(const std::string& url) const {
    const std::string from = ":" + std::to_string(server_port_) + "/";
    std::string out = url;
    if (const std::size_t at = out.find(from); at != std::string::npos) {
      out.replace(at, from.size(), ":" + std::to_string(port_) + "/");
    }
    return out;
  }
  // The faults, as JSON (see the script); counting starts again.
  void set_faults(const std::string& json) {
    write_file(directory_ / "faults.new", json);
    std::filesystem::rename(directory_ / "faults.new", faults_file());
  }
  std::string log() const { return read_file(log_file()); }

 private:
  std::string faults_file() const { return (directory_ / "faults.json").string(); }
  std::string log_file() const { return (directory_ / "requests.log").string(); }

  std::filesystem::path directory_;
  int server_port_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace plova::testing
