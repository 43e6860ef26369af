#include "support/scripted_modem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace plova::testing {
namespace {

constexpr int kRealTimeStepMs = 2;

long long steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int bits_per_second(speed_t speed) {
  switch (speed) {
    case B0:
      return 0;
    case B300:
      return 300;
    case B1200:
      return 1200;
    case B2400:
      return 2400;
    case B9600:
      return 9600;
    default:
      return -1;
  }
}

}  // namespace

ScriptedModem::ScriptedModem() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    ADD_FAILURE() << "no pty for the scripted modem";
    return;
  }
  device_ = ptsname(master_);
  slave_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave_ < 0) {
    ADD_FAILURE() << "cannot open " << device_;
    return;
  }
  // Raw until the program sets the line up, so nothing the modem sends is echoed back to it.
  termios t{};
  tcgetattr(slave_, &t);
  cfmakeraw(&t);
  tcsetattr(slave_, TCSANOW, &t);
}

ScriptedModem::~ScriptedModem() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (followed_ != nullptr) followed_->on_advance(nullptr);
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

void ScriptedModem::link_as(const std::string& entry) const {
  std::filesystem::create_symlink(device_, entry);
}

void ScriptedModem::reply(const std::string& prefix, Reply answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  replies_[prefix] = std::move(answer);
}

void ScriptedModem::reply_to_abort(Reply answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  abort_reply_ = std::move(answer);
}

void ScriptedModem::follow(FakeClock& clock) {
  followed_ = &clock;
  clock.on_advance([this](long long now_ms) { pump(now_ms); });
}

void ScriptedModem::run_in_real_time() {
  synchronous_ = false;
  thread_ = std::thread([this] {
    while (!stopping_) {
      pump(steady_ms());
      std::this_thread::sleep_for(std::chrono::milliseconds(kRealTimeStepMs));
    }
  });
}

void ScriptedModem::pump(long long now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (master_ < 0) return;
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) take(buffer[i], now_ms);
  }
  for (;;) {
    auto due =
        std::min_element(pending_.begin(), pending_.end(),
                         [](const Pending& a, const Pending& b) { return a.due_ms < b.due_ms; });
    if (due == pending_.end() || due->due_ms > now_ms) break;
    const Pending sent = *due;
    pending_.erase(due);
    write_out(sent.bytes);
    if (sent.ends_dialling) dialling_ = false;
  }
  keep_chattering(now_ms);
}

void ScriptedModem::chatter(std::string bytes, long long for_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  chatter_ = std::move(bytes);
  chatter_for_ms_ = for_ms;
  chatter_until_ms_ = -1;
}

bool ScriptedModem::chattering() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !chatter_.empty();
}

void ScriptedModem::keep_chattering(long long now_ms) {
  if (chatter_.empty()) return;
  if (chatter_until_ms_ < 0) chatter_until_ms_ = now_ms + chatter_for_ms_;
  if (now_ms >= chatter_until_ms_) {
    chatter_.clear();
    return;
  }
  // Noise is not waited for: what finds no room on a line nobody reads is lost, as on a wire.
  (void)!::write(master_, chatter_.data(), chatter_.size());
}

void ScriptedModem::send_now(std::string_view bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (master_ < 0) return;
  write_out(std::string(bytes));
}

void ScriptedModem::unplug() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

void ScriptedModem::take(char byte, long long now_ms) {
  received_ += byte;
  if (byte == '\0') return;
  if (dialling_) {
    // Any character abandons the call; the answer the call would have had is not sent.
    dialling_ = false;
    std::erase_if(pending_, [](const Pending& p) { return p.ends_dialling; });
    schedule(abort_reply_, now_ms, false);
    return;
  }
  if (byte != '\r') {
    line_ += byte;
    return;
  }
  std::string command = line_;
  line_.clear();
  command.erase(0, command.find_first_not_of(' '));
  if (command.empty()) return;
  commands_.push_back(command);
  answer_command(command, now_ms);
}

void ScriptedModem::answer_command(const std::string& command, long long now_ms) {
  const bool dials = command.rfind("ATD", 0) == 0;
  Reply answer = dials ? Reply{} : Reply{"0", 0};
  std::size_t longest = 0;
  for (const auto& [prefix, reply] : replies_) {
    if (command.rfind(prefix, 0) == 0 && prefix.size() >= longest) {
      longest = prefix.size();
      answer = reply;
    }
  }
  dialling_ = dials;
  schedule(answer, now_ms, dials);
}

void ScriptedModem::schedule(const Reply& answer, long long now_ms, bool ends_dialling) {
  if (answer.code.empty()) return;
  pending_.push_back({now_ms + answer.delay_ms, answer.code + "\r", ends_dialling});
}

void ScriptedModem::write_out(const std::string& bytes) {
  int before = 0;
  ioctl(slave_, FIONREAD, &before);
  if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    ADD_FAILURE() << "the scripted modem could not send " << bytes.size() << " bytes";
    return;
  }
  if (!synchronous_) return;
  // The pty hands written bytes to the other side a moment later. On a fake clock the program
  // must find them as soon as the clock has passed, so wait (briefly) until they are there.
  const long long give_up = steady_ms() + 1000;
  for (int waiting = 0; ioctl(slave_, FIONREAD, &waiting) == 0 &&
                        waiting < before + static_cast<int>(bytes.size()) &&
                        steady_ms() < give_up;) {
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

std::string ScriptedModem::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

std::vector<std::string> ScriptedModem::commands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

bool ScriptedModem::line_exclusive() const {
  int exclusive = 0;
  if (ioctl(slave_, TIOCGEXCL, &exclusive) != 0) ADD_FAILURE() << "no exclusive mode to read";
  return exclusive != 0;
}

termios ScriptedModem::line_settings() const {
  termios t{};
  if (tcgetattr(slave_, &t) != 0) ADD_FAILURE() << "no line settings to read";
  return t;
}

int ScriptedModem::line_speed() const {
  termios t{};
  if (tcgetattr(slave_, &t) != 0) return -1;
  return bits_per_second(cfgetospeed(&t));
}

}  // namespace plova::testing
