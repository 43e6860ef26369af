// The context every procedure takes: the address book's shared variables and the run-time
// services (screen, keyboard, reads, menus, printer, tables) they work through.
#pragma once

#include "app/shared_state.h"

namespace plova {
namespace rt {
struct Runtime;
}

struct App {
  explicit App(rt::Runtime& runtime) : rt(runtime) {}
  SharedState vars;
  rt::Runtime& rt;
};

}  // namespace plova
