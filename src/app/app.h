// The context every procedure takes: the address book's shared variables and the run-time
// services (screen, keyboard, reads, menus, printer, tables) they work through.
#pragma once

#include <optional>
#include <vector>

#include "app/shared_state.h"
#include "storage/mem_file.h"
#include "storage/table.h"

namespace plova {
namespace rt {
struct Runtime;
}

struct App {
  explicit App(rt::Runtime& runtime) : rt(runtime) {}
  SharedState vars;
  rt::Runtime& rt;
  // The settings as this copy of the program last read them from the settings file or wrote them
  // there: a setting whose value is still the one here is one this copy did not change, and a
  // save keeps what another copy wrote to it meanwhile.
  std::vector<rt::MemVar> settings_as_read;
  // How the address file stood when NUM_RECS was last known to match it: when it was counted,
  // or when this copy, which keeps the count as it changes the file, last closed it. A file that
  // stands otherwise was changed by another program, and its records are counted anew.
  std::optional<rt::FileMark> counted_mark;
};

}  // namespace plova
