// The context every procedure takes: the address book's shared variables and the run-time
// services (screen, keyboard, reads, menus, printer, tables) they work through.
#pragma once

#include <vector>

#include "app/shared_state.h"
#include "storage/mem_file.h"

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
};

}  // namespace plova
