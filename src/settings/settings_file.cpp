#include "settings/settings_file.h"

#include <filesystem>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "runtime/runtime.h"
#include "storage/mem_file.h"

namespace plova {
namespace {

constexpr std::string_view kSettingsMask = "PER_*";

struct TextSetting {
  const char* name;
  std::string SharedState::*member;
};
struct NumberSetting {
  const char* name;
  double SharedState::*member;
};

// Every text setting, in the order the file holds them.
constexpr TextSetting kTextSettings[] = {
    {"PER_LSTNAM", &SharedState::PER_LSTNAM}, {"PER_FSTNAM", &SharedState::PER_FSTNAM},
    {"PER_INIT", &SharedState::PER_INIT},     {"PER_ADDR1", &SharedState::PER_ADDR1},
    {"PER_ADDR2", &SharedState::PER_ADDR2},   {"PER_CITY", &SharedState::PER_CITY},
    {"PER_STATE", &SharedState::PER_STATE},   {"PER_ZIP", &SharedState::PER_ZIP},
    {"PER_ZIP2", &SharedState::PER_ZIP2},     {"PER_ACDE", &SharedState::PER_ACDE},
    {"PER_PHONE", &SharedState::PER_PHONE},   {"PER_WACDE", &SharedState::PER_WACDE},
    {"PER_WPHONE", &SharedState::PER_WPHONE}, {"PER_PATH", &SharedState::PER_PATH},
    {"PER_COLOR", &SharedState::PER_COLOR},   {"PER_DIAL_T", &SharedState::PER_DIAL_T},
    {"PER_SIX", &SharedState::PER_SIX},       {"PER_EIGHT", &SharedState::PER_EIGHT},
    {"PER_BKSP", &SharedState::PER_BKSP},     {"PER_REG", &SharedState::PER_REG},
    {"PER_CON", &SharedState::PER_CON},       {"PER_SIXZ", &SharedState::PER_SIXZ},
    {"PER_EIGHTZ", &SharedState::PER_EIGHTZ}, {"PER_BKSPZ", &SharedState::PER_BKSPZ},
    {"PER_REGZ", &SharedState::PER_REGZ},     {"PER_CONZ", &SharedState::PER_CONZ},
    {"PER_NORMAL", &SharedState::PER_NORMAL}, {"PER_BANNER", &SharedState::PER_BANNER},
    {"PER_BLINKR", &SharedState::PER_BLINKR}, {"PER_BMENU", &SharedState::PER_BMENU},
    {"PER_SHOW", &SharedState::PER_SHOW},     {"PER_AMENU", &SharedState::PER_AMENU},
    {"PER_PASSWD", &SharedState::PER_PASSWD}, {"PER_BOOK1", &SharedState::PER_BOOK1},
    {"PER_BOOK2", &SharedState::PER_BOOK2},   {"PER_BOOK3", &SharedState::PER_BOOK3},
    {"PER_BOOK4", &SharedState::PER_BOOK4},   {"PER_BOOK5", &SharedState::PER_BOOK5},
};

constexpr NumberSetting kNumberSettings[] = {
    {"PER_COMPOR", &SharedState::PER_COMPOR},
    {"PER_BAUD", &SharedState::PER_BAUD},
};

std::string settings_file_name(const App& app) { return app.vars.ADDRBOOK + ".MEM"; }

std::vector<rt::MemVar> settings_to_save(const SharedState& vars) {
  std::vector<rt::MemVar> out;
  for (const TextSetting& s : kTextSettings) out.push_back({s.name, vars.*s.member});
  for (const NumberSetting& s : kNumberSettings) out.push_back({s.name, vars.*s.member});
  std::erase_if(out, [](const rt::MemVar& v) { return !rt::matches_mask(v.name, kSettingsMask); });
  return out;
}

// A variable of a known name and the right type replaces the setting; anything else is left.
void apply_setting(SharedState& vars, const rt::MemVar& var) {
  for (const TextSetting& s : kTextSettings) {
    if (var.name != s.name) continue;
    if (const auto* text = std::get_if<std::string>(&var.value)) vars.*s.member = *text;
    return;
  }
  for (const NumberSetting& s : kNumberSettings) {
    if (var.name != s.name) continue;
    if (const auto* number = std::get_if<double>(&var.value)) vars.*s.member = *number;
    return;
  }
}

// The variable of the setting's name and type that a restore leaves in force: the last one, as
// each replaces those before it (a file may name a setting twice).
const rt::MemVar* setting_in_force(const std::vector<rt::MemVar>& vars, const rt::MemVar& setting) {
  const rt::MemVar* found = nullptr;
  for (const rt::MemVar& var : vars) {
    if (var.name == setting.name && var.value.index() == setting.value.index()) found = &var;
  }
  return found;
}

// The settings to write: each one this copy changed since it last read or wrote the file as it
// is here, every other one as the file holds it now (another copy may have changed it since).
std::vector<rt::MemVar> merged_settings(const std::vector<rt::MemVar>& mine,
                                        const std::vector<rt::MemVar>& as_read,
                                        const std::vector<rt::MemVar>& on_disk) {
  std::vector<rt::MemVar> merged;
  for (const rt::MemVar& var : mine) {
    const rt::MemVar* read = setting_in_force(as_read, var);
    const rt::MemVar* theirs = setting_in_force(on_disk, var);
    const bool changed_here = read == nullptr || read->value != var.value;
    merged.push_back(!changed_here && theirs != nullptr ? *theirs : var);
  }
  return merged;
}

// Run-time messages name the host path; the user knows the file by its own name.
std::string with_file_name(std::string message, const std::string& host_path,
                           const std::string& file_name) {
  if (message.starts_with(host_path)) message.replace(0, host_path.size(), file_name);
  return message;
}

}  // namespace

std::string settings_file_path(App& app) {
  const std::string name = settings_file_name(app);
  rt::HostPath resolved = app.rt.paths.resolve(name);
  if (resolved.ok()) return resolved.path;
  return (std::filesystem::path(app.rt.paths.current_dir()) / name).string();
}

bool settings_file_exists(App& app) {
  std::error_code ec;
  return std::filesystem::is_regular_file(settings_file_path(app), ec);
}

std::string restore_settings(App& app) {
  const std::string path = settings_file_path(app);
  rt::MemContents contents = rt::load_mem(path);
  for (const rt::MemVar& var : contents.vars) apply_setting(app.vars, var);
  app.settings_as_read = settings_to_save(app.vars);
  if (contents.ok()) return {};
  return with_file_name(contents.error, path, settings_file_name(app));
}

std::string save_settings(App& app) {
  const std::string path = settings_file_path(app);
  const std::vector<rt::MemVar> mine = settings_to_save(app.vars);
  std::vector<rt::MemVar> saved;
  rt::MemWrite written = rt::update_mem(path, [&](const rt::MemContents& on_disk) {
    saved = merged_settings(mine, app.settings_as_read, on_disk.vars);
    return saved;
  });
  if (!written.ok()) return with_file_name(written.error, path, settings_file_name(app));
  // This copy goes on with the settings as the file now holds them.
  for (const rt::MemVar& var : saved) apply_setting(app.vars, var);
  app.settings_as_read = std::move(saved);
  return {};
}

}  // namespace plova
