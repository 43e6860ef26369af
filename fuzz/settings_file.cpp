// The settings file. Whatever a settings file holds, restoring it, saving the settings and
// restoring that again gives the same settings, and every setting the file held with the right
// type is what the program saves (the last such value where the file names a setting twice).
// Underneath, decoding never loses what it read whole: the variables decoded encode again, and
// that encoding decodes to the same variables.
#include "settings/settings_file.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "app/app.h"
#include "base/clock.h"
#include "fuzz_support.h"
#include "runtime/runtime.h"
#include "storage/mem_file.h"
#include "tools/quiet_app.h"

namespace {

using plova::fuzz::check;
using plova::rt::MemVar;

plova::rt::Runtime& runtime() {
  static plova::tools::NoTerminal terminal;
  static plova::rt::SystemClock clock;
  static plova::tools::NoSpeaker speaker;
  static plova::rt::Runtime rt(terminal, clock, speaker, plova::fuzz::scratch_dir());
  return rt;
}

// Values compared as stored: numbers bit for bit, so that a NaN equals itself.
bool same_value(const plova::rt::MemValue& a, const plova::rt::MemValue& b) {
  if (a.index() != b.index()) return false;
  if (const auto* x = std::get_if<double>(&a)) {
    const double y = std::get<double>(b);
    return std::memcmp(x, &y, sizeof y) == 0;
  }
  return a == b;
}

bool same_vars(const std::vector<MemVar>& a, const std::vector<MemVar>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || !same_value(a[i].value, b[i].value)) return false;
  }
  return true;
}

void check_memory_round_trip(std::string_view bytes) {
  const plova::rt::MemContents read = plova::rt::decode_mem(bytes);
  const plova::rt::MemEncoding written = plova::rt::encode_mem(read.vars);
  check(written.ok(), "variables decoded cannot be encoded again");
  const plova::rt::MemContents again = plova::rt::decode_mem(written.bytes);
  check(again.ok(), "an encoding does not decode whole");
  check(same_vars(read.vars, again.vars), "variables change through an encoding");
  check(plova::rt::encode_mem(again.vars).bytes == written.bytes, "encodings differ");
}

// The last value of the setting's type the file gave its name, if any: the one a restore leaves
// in force, as each replaces those before it.
const plova::rt::MemValue* last_value(const std::vector<MemVar>& vars, const MemVar& setting) {
  const plova::rt::MemValue* found = nullptr;
  for (const MemVar& var : vars) {
    if (var.name == setting.name && var.value.index() == setting.value.index()) found = &var.value;
  }
  return found;
}

void check_settings_round_trip(std::string_view bytes) {
  plova::rt::Runtime& rt = runtime();

  plova::App restored(rt);
  plova::fuzz::write_file(plova::settings_file_path(restored), bytes);
  (void)plova::restore_settings(restored);
  check(plova::save_settings(restored).empty(), "restored settings cannot be saved");
  const std::string saved = plova::fuzz::read_file(plova::settings_file_path(restored));

  plova::App again(rt);
  check(plova::restore_settings(again).empty(), "saved settings do not restore whole");
  check(plova::save_settings(again).empty(), "settings restored twice cannot be saved");
  check(plova::fuzz::read_file(plova::settings_file_path(again)) == saved,
        "settings change when saved and restored");

  const std::vector<MemVar> in_file = plova::rt::decode_mem(bytes).vars;
  for (const MemVar& setting : plova::rt::decode_mem(saved).vars) {
    const plova::rt::MemValue* given = last_value(in_file, setting);
    if (given != nullptr) {
      check(same_value(*given, setting.value), "a setting the file held was not restored");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_memory_round_trip(bytes);
  check_settings_round_trip(bytes);
  return 0;
}
