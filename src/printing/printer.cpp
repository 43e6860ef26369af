#include "printing/printer.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "base/dos_path.h"
#include "base/file_ops.h"
#include "printing/cups_queue.h"

namespace plova::rt {
namespace {

namespace fs = std::filesystem;

// Character-device majors of printers: the parallel port (lp) and USB printers (usblp).
constexpr int kUsbMajor = 180;
constexpr int kLpMajor = 6;

// Collects printer bytes and hands them to the sink in bounded pieces, so that a move over
// many rows never builds one huge string.
class Outgoing {
 public:
  explicit Outgoing(ByteSink& sink) : sink_(sink) {}

  void add(std::string_view bytes) {
    if (!failed_.ok()) return;
    if (buffer_.size() + bytes.size() > kFlushAt) flush();
    if (bytes.size() > kFlushAt) {
      keep(sink_.write(bytes));
    } else {
      buffer_.append(bytes);
    }
  }
  void repeat(std::string_view bytes, long long times) {
    for (long long i = 0; i < times && failed_.ok(); ++i) add(bytes);
  }
  PrintResult finish() {
    flush();
    return std::move(failed_);
  }

 private:
  static constexpr std::size_t kFlushAt = 4096;

  void flush() {
    if (!buffer_.empty() && failed_.ok()) keep(sink_.write(buffer_));
    buffer_.clear();
  }
  void keep(PrintResult result) {
    if (!result.ok()) failed_ = std::move(result);
  }

  ByteSink& sink_;
  std::string buffer_;
  PrintResult failed_;
};

int advance(int col, std::size_t count) {
  long long next = static_cast<long long>(col) + static_cast<long long>(count);
  return next > INT_MAX ? INT_MAX : static_cast<int>(next);
}

// Call first thing after the failing call, before anything else can change errno.
std::string errno_text() { return std::strerror(errno); }

// A printer reached through a pipe (a spooler reading a FIFO) may go away during a printout.
// The write must then fail with EPIPE for the caller to show, not raise SIGPIPE, which would end
// the program with its terminal left raw: the signal is held back while writing and a SIGPIPE
// the write raised is taken back before it is let through again.
class PipeSignalHeld {
 public:
  PipeSignalHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    already_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
  }
  ~PipeSignalHeld() {
    if (raised_ && !already_pending_) {
      const timespec no_wait{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &no_wait) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

  void note_broken_pipe() { raised_ = true; }

 private:
  sigset_t pipe_;
  sigset_t previous_;
  bool already_pending_ = false;
  bool raised_ = false;
};

class FdSink final : public ByteSink {
 public:
  FdSink(int fd, std::string path, KeepWaiting keep_waiting)
      : fd_(fd), path_(std::move(path)), keep_waiting_(std::move(keep_waiting)) {}
  ~FdSink() override { ::close(fd_); }
  FdSink(const FdSink&) = delete;
  FdSink& operator=(const FdSink&) = delete;

  PrintResult write(std::string_view bytes) override {
    PipeSignalHeld held;
    while (!bytes.empty()) {
      if (state_ == State::kAbandoned) return left_as_it_was();
      if (state_ == State::kDropping && !closing_starts(bytes)) return {};
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          if (!wait_until_writable()) give_up();
          continue;
        }
        std::string reason = errno_text();
        if (errno == EPIPE) held.note_broken_pipe();
        return {"printer " + path_ + ": " + reason, reason};
      }
      ready_at_once_ = false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }

 private:
  // Printing the report; dropping what is left of it after the user stopped a printer that took
  // no data; sending the closing bytes from the next form feed on; given up on altogether.
  enum class State { kPrinting, kDropping, kClosing, kAbandoned };

  PrintResult left_as_it_was() const {
    return {"printer " + path_ + ": " + std::string(kPrinterLeftAsItWas),
            std::string(kPrinterLeftAsItWas)};
  }

  // Drops bytes before the next form feed; true when one was found and closing begins there.
  bool closing_starts(std::string_view& bytes) {
    const std::size_t feed = bytes.find('\f');
    if (feed == std::string_view::npos) return false;
    bytes.remove_prefix(feed);
    state_ = State::kClosing;
    closing_since_ = std::chrono::steady_clock::now();
    return true;
  }

  void give_up() { state_ = state_ == State::kPrinting ? State::kDropping : State::kAbandoned; }

  // Waits a while for the device to take data again; false when the wait is to end.
  bool wait_until_writable() {
    pollfd device{fd_, POLLOUT, 0};
    const int ready = ::poll(&device, 1, keep_waiting_ ? PrinterPort::kPrinterWaitMs : -1);
    // A device without a poll of its own reports ready at once however full it is: it is then
    // given the time of a wait before the next try, rather than tried without pause.
    if (ready > 0 && ready_at_once_) {
      const timespec pause{0, PrinterPort::kPrinterWaitMs * 1'000'000L};
      ::nanosleep(&pause, nullptr);
    }
    ready_at_once_ = ready > 0;
    if (!keep_waiting_) return true;
    if (state_ == State::kClosing) {
      const auto waited = std::chrono::steady_clock::now() - closing_since_;
      if (waited > std::chrono::milliseconds(PrinterPort::kClosingWaitMs)) return false;
      return keep_waiting_(PrinterWait::kClosing);
    }
    return keep_waiting_(PrinterWait::kReport);
  }

  int fd_;
  std::string path_;
  KeepWaiting keep_waiting_;
  bool ready_at_once_ = false;
  State state_ = State::kPrinting;
  std::chrono::steady_clock::time_point closing_since_;
};

bool may_create(const std::string& path) { return follow_symlinks(path).rfind("/dev/", 0) != 0; }

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Whether anything stands at path itself, a link (even a dangling one) included.
bool stands(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Opens without blocking: a FIFO without a reader or a device that is not there fails at once.
// A file made for the printout holds entries: it is the owner's alone. The capture file the
// program chose itself (LPT1.PRN in the current directory) is never reached through a link: one
// planted at its name would lead the printout into another file.
int open_for_writing(const std::string& path, bool create, bool own_file) {
  int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (create ? O_CREAT : 0) |
              (own_file ? O_NOFOLLOW : 0);
  return ::open(path.c_str(), flags, kOwnerOnly);
}

bool is_printer_device(const struct stat& st) {
  if (!S_ISCHR(st.st_mode)) return false;
  unsigned int device_major = major(st.st_rdev);
  return device_major == kLpMajor || device_major == kUsbMajor;
}

// The kernel's view of a parallel or USB printer; nothing to say for other files.
PrinterReady device_status(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !is_printer_device(st)) return {true, ""};
  int status = 0;
  if (ioctl(fd, LPGETSTATUS, &status) != 0) return {true, ""};
  if (status & LP_POUTPA) return {false, "the printer is out of paper"};
  if (!(status & LP_PSELECD)) return {false, "the printer is off line"};
  if (!(status & LP_PERRORP)) return {false, "the printer reports an error"};
  return {true, ""};
}

bool names_pdf(const std::string& path) {
  constexpr std::string_view kSuffix = ".pdf";
  if (path.size() <= kSuffix.size()) return false;
  const std::string_view end = std::string_view(path).substr(path.size() - kSuffix.size());
  return std::equal(end.begin(), end.end(), kSuffix.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

// The queue an lpt1 link names with "cups:" or "cups:NAME"; nothing for any other entry.
std::optional<std::string> cups_link(const std::string& entry) {
  constexpr std::string_view kScheme = "cups:";
  char target[PATH_MAX];
  const ssize_t n = ::readlink(entry.c_str(), target, sizeof target - 1);
  if (n < static_cast<ssize_t>(kScheme.size())) return std::nullopt;
  const std::string_view text(target, static_cast<std::size_t>(n));
  if (!text.starts_with(kScheme)) return std::nullopt;
  return std::string(text.substr(kScheme.size()));
}

std::string parent_of(const std::string& path) {
  fs::path parent = fs::path(follow_symlinks(path)).parent_path();
  return parent.empty() ? "." : parent.string();
}

}  // namespace

PrintResult Printer::print_at(int row, int col, std::string_view bytes) {
  row = std::max(row, 0);
  col = std::max(col, 0);
  int at_row = row_, at_col = col_;
  Outgoing out(sink_);
  if (row < at_row) {
    out.add("\f\r");
    at_row = at_col = 0;
  }
  if (row > at_row) {
    out.repeat("\r\n", static_cast<long long>(row) - at_row);
    at_row = row;
    at_col = 0;
  }
  if (col < at_col) {
    out.add("\r");
    at_col = 0;
  }
  out.repeat(" ", static_cast<long long>(col) - at_col);
  out.add(bytes);
  PrintResult result = out.finish();
  if (result.ok()) set_position(row, advance(col, bytes.size()));
  return result;
}

PrintResult Printer::print(std::string_view bytes) { return print_at(row_, col_, bytes); }

PrintResult Printer::eject() {
  PrintResult result = sink_.write("\f\r");
  if (result.ok()) set_position(0, 0);
  return result;
}

void Printer::set_position(int row, int col) {
  row_ = std::max(row, 0);
  col_ = std::max(col, 0);
}

PrinterPort PrinterPort::choose(const std::string& current_dir,
                                const std::vector<std::string>& fallback_devices) {
  if (std::optional<std::string> entry = find_dosdevice(current_dir, "lpt1")) {
    if (std::optional<std::string> queue = cups_link(*entry)) {
      PrinterPort port("cups:" + *queue, Source::kDosdevices, Output::kCups);
      port.cups_queue_ = *queue;
      return port;
    }
    const std::string target = follow_symlinks(*entry);
    std::error_code ec;
    if (fs::is_directory(target, ec)) {
      return PrinterPort(target, Source::kDosdevices, Output::kPdfDirectory);
    }
    if (names_pdf(target)) return PrinterPort(target, Source::kDosdevices, Output::kPdfFile);
    PrinterPort port(*entry, Source::kDosdevices);
    if (!exists(target)) port.missing_target_ = target;
    return port;
  }
  for (const std::string& device : fallback_devices) {
    if (access(device.c_str(), W_OK) == 0) return PrinterPort(device, Source::kLocalDevice);
  }
  return PrinterPort((fs::path(current_dir) / "LPT1.PRN").string(), Source::kFile);
}

PrinterReady PrinterPort::ready() const { return open_and_check(nullptr, {}); }

PrinterReady PrinterPort::ready(std::unique_ptr<ByteSink>& kept, KeepWaiting keep_waiting) const {
  return open_and_check(&kept, std::move(keep_waiting));
}

PrinterReady PrinterPort::open_and_check(std::unique_ptr<ByteSink>* kept,
                                         KeepWaiting keep_waiting) const {
  if (output_ == Output::kCups) {
    const Result<CupsQueue> queue = find_cups_queue(cups_queue_);
    if (!queue) return {false, "CUPS: " + queue.message()};
    if (!queue->accepting) {
      return {false, "CUPS queue " + queue->name + " is not accepting jobs" +
                         (queue->reason.empty() ? "" : ": " + queue->reason)};
    }
    return {true, ""};
  }
  if (writes_pdf()) {
    const std::string dir = output_ == Output::kPdfDirectory ? path_ : parent_of(path_);
    if (access(dir.c_str(), W_OK | X_OK) == 0) return {true, ""};
    std::string reason = errno_text();
    return {false, dir + ": " + reason};
  }
  if (!missing_target_.empty()) {
    return {false, "lpt1 leads to " + missing_target_ + ", which does not exist"};
  }
  const bool own_file = source_ == Source::kFile;
  if (!(own_file ? stands(path_) : exists(path_)) && may_create(path_)) {
    // A printout file that does not exist yet is ready when it could be created; the test
    // itself leaves no file behind.
    std::string parent = parent_of(path_);
    if (access(parent.c_str(), W_OK) == 0) return {true, ""};
    std::string reason = errno_text();
    return {false, parent + ": " + reason};
  }
  int fd = open_for_writing(path_, false, own_file);
  if (fd < 0) {
    std::string reason = errno_text();
    return {false, path_ + ": " + reason};
  }
  PrinterReady status = device_status(fd);
  if (status.ready && kept != nullptr) {
    *kept = std::make_unique<FdSink>(fd, path_, std::move(keep_waiting));
  } else {
    ::close(fd);
  }
  return status;
}

PrinterOpen PrinterPort::open(KeepWaiting keep_waiting) const {
  if (writes_pdf()) return {nullptr, "printer " + path_ + ": takes printouts as PDF files"};
  if (output_ == Output::kCups) return {nullptr, "printer " + path_ + ": takes printouts as jobs"};
  if (!missing_target_.empty()) {
    std::string reason = "lpt1 leads to " + missing_target_ + ", which does not exist";
    return {nullptr, "printer " + path_ + ": " + reason, reason};
  }
  int fd = open_for_writing(path_, may_create(path_), source_ == Source::kFile);
  if (fd < 0) {
    std::string reason = errno_text();
    return {nullptr, "printer " + path_ + ": " + reason, reason};
  }
  // The handle stays non-blocking: a printer that takes no data must not hold the program.
  return {std::make_unique<FdSink>(fd, path_, std::move(keep_waiting)), ""};
}

}  // namespace plova::rt
