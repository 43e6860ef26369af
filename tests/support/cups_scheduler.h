// A private CUPS scheduler for one test: Debian's cupsd started with a configuration of its own
// in a scratch directory, listening on a free port on 127.0.0.1 only, with two queues whose
// backend writes each job to a file: "office", an ordinary queue that takes PDF (its printer
// description passes PDF on unchanged), and "raw", a raw queue that passes printer bytes on as
// they came. libcups in this process is pointed at it for as long as it runs; it is stopped and
// its files removed at the end.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace plova::testing {

struct CupsJob {
  int number = 0;
  std::string title;
  std::string bytes;
};

class CupsScheduler {
 public:
  // Fails the test (and leaves running() false) when cupsd cannot be started.
  CupsScheduler();
  ~CupsScheduler();
  CupsScheduler(const CupsScheduler&) = delete;
  CupsScheduler& operator=(const CupsScheduler&) = delete;

  bool running() const { return pid_ > 0; }
  // "127.0.0.1:PORT"
  const std::string& server() const { return server_; }

  // Runs a CUPS command (lpadmin, cupsdisable, cupsreject, lpstat ...) against this scheduler;
  // its standard output and error.
  std::string command(const std::string& line) const;
  // The jobs the queue's backend has written, in the order of their numbers; waits up to
  // `seconds` for at least `count` of them.
  std::vector<CupsJob> jobs(const std::string& queue, std::size_t count = 1,
                            double seconds = 20) const;

 private:
  ScratchDir dir_;
  std::string server_;
  pid_t pid_ = -1;
};

}  // namespace plova::testing
