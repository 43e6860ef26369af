// printing/ carries printouts to paper: the printer port, the renderer that lays printer bytes
// out as a printer would, the PDF document and printout (cairo), and paper sizes (libpaper).
// It stands on base alone.
//
// The system's printers, through CUPS (libcups): what a queue is (its name, whether it takes
// printer bytes unchanged, a raw queue, or documents it converts for its printer, whether it
// accepts jobs and whether it is stopped, with CUPS's reason), and one printout sent to it as
// one job. A printout is spooled to an unnamed temporary file while it runs, so that it goes to
// the queue whole, and its memory does not grow with it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace plova::rt {

struct CupsQueue {
  std::string name;  // the default destination's own name for "cups:"
  bool raw = false;  // the printer bytes reach the printer unchanged
  bool accepting = false;
  bool stopped = false;
  std::string reason;  // CUPS's message on the queue's state, or its state reasons
};

// Asks the scheduler (the one libcups is configured for) about the queue; an empty name is the
// default destination. Fails with CUPS's reason when it cannot be asked or has no such queue.
Result<CupsQueue> find_cups_queue(std::string_view name);

class CupsSpool {
 public:
  static Result<CupsSpool> begin();

  CupsSpool(CupsSpool&&) noexcept = default;
  CupsSpool& operator=(CupsSpool&&) noexcept = default;

  Status append(std::string_view bytes);
  bool empty() const { return size_ == 0; }

  // Sends what was spooled to the queue as one job named `title`: as a PDF, or as printer bytes
  // for a raw queue. The job's number, or CUPS's reason for refusing it.
  Result<int> send(const CupsQueue& queue, const std::string& title);

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  explicit CupsSpool(std::FILE* file) : file_(file) {}

  std::unique_ptr<std::FILE, Closer> file_;
  long long size_ = 0;
};

}  // namespace plova::rt
