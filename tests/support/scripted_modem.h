// A Hayes modem for tests on a real pty: the program opens the pty's device as its serial port;
// the modem records every byte it receives, answers each command (the text up to a carriage
// return) with a numeric result code after a delay set by the test, and takes any character
// that arrives while it dials as an abort. It lives by a fake clock (answering as the clock
// passes) or, for a program run in a terminal, on a thread of its own in real time.
#pragma once

#include <termios.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/fake_clock.h"

namespace plova::testing {

class ScriptedModem {
 public:
  // A result code ("0" OK, "1" CONNECT, "3" NO CARRIER, "4" ERROR), sent followed by a carriage
  // return `delay_ms` after the command arrived; an empty code stays silent.
  struct Reply {
    std::string code;
    long long delay_ms = 0;
  };

  ScriptedModem();
  ~ScriptedModem();
  ScriptedModem(const ScriptedModem&) = delete;
  ScriptedModem& operator=(const ScriptedModem&) = delete;

  // The pty device the program opens, e.g. /dev/pts/3.
  const std::string& device() const { return device_; }
  // Makes `entry` (such as dosdevices/com1 of a program's directory) a link to the device.
  void link_as(const std::string& entry) const;

  // How commands beginning with `prefix` are answered; the longest matching prefix wins. Until
  // told otherwise every command is answered "0" at once, except dial commands ("ATD"), which
  // wait silently for the party, as a modem does until the call is answered or times out.
  void reply(const std::string& prefix, Reply answer);
  // The answer to a character that arrives while the modem dials ("3" at once until told).
  void reply_to_abort(Reply answer);

  // Lets the modem live by `clock`: whenever it advances, the modem takes in what arrived and
  // sends what has fallen due.
  void follow(FakeClock& clock);
  // Lets the modem live on its own thread by the real clock until it is destroyed.
  void run_in_real_time();

  // Takes in what arrived (stamped `now_ms`) and sends the answers due by then.
  void pump(long long now_ms);
  // Sends bytes at once, unasked.
  void send_now(std::string_view bytes);
  // Keeps the line from falling silent, as noise or a line at the wrong speed does: from its
  // next step on the modem sends `bytes` unasked at every step, for `for_ms` by its clock.
  void chatter(std::string bytes, long long for_ms);
  // Whether the modem was still chattering at its last step.
  bool chattering() const;
  // Pulls the modem's end of the line: the program's port then reads as hung up.
  void unplug();

  // Every byte received, in order, NULs included.
  std::string received() const;
  // The commands received so far, each without its carriage return and surrounding NULs.
  std::vector<std::string> commands() const;
  // The line's settings as the program last made them, read through the modem's own opening of
  // the device (a new opening would be refused while the program holds the line exclusively).
  termios line_settings() const;
  // The line's speed in bit/s as the program last set it; 0 once it dropped the line.
  int line_speed() const;
  // Whether the line is in exclusive mode, in which only a privileged program can open it.
  bool line_exclusive() const;

 private:
  struct Pending {
    long long due_ms;
    std::string bytes;
    bool ends_dialling;
  };

  void take(char byte, long long now_ms);
  void answer_command(const std::string& command, long long now_ms);
  void schedule(const Reply& answer, long long now_ms, bool ends_dialling);
  void write_out(const std::string& bytes);
  void keep_chattering(long long now_ms);

  int master_ = -1;
  int slave_ = -1;  // held open so that the pty lives while the program has it closed
  std::string device_;

  mutable std::mutex mutex_;
  std::string received_;
  std::string line_;
  std::vector<std::string> commands_;
  std::vector<Pending> pending_;
  std::map<std::string, Reply> replies_;
  Reply abort_reply_{"3", 0};
  bool dialling_ = false;
  bool synchronous_ = true;
  std::string chatter_;
  long long chatter_for_ms_ = 0;
  long long chatter_until_ms_ = -1;  // set at the first step of the chatter

  FakeClock* followed_ = nullptr;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace plova::testing
