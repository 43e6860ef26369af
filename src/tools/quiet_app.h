// tools/ holds the companion programs that stand beside plova: each is a main() over the
// procedures and the run-time, run in the directory where plova keeps its settings file.
//
// The procedures' App for a companion that works on files only: nothing is shown, no key is
// read and no tone sounds, and the current directory is the one the companion was started in
// (where the settings file is).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/app.h"
#include "base/clock.h"
#include "runtime/runtime.h"
#include "screen/sound.h"
#include "screen/terminal.h"
#include "settings/settings_file.h"

namespace plova::tools {

class NoTerminal final : public rt::Terminal {
 public:
  void present(const rt::ScreenBuffer&) override {}
  std::optional<int> read_key(int) override { return std::nullopt; }
  void bell() override {}
  bool has_color() const override { return false; }
};

class NoSpeaker final : public rt::Speaker {
 public:
  void tone(int, int) override {}
};

// Throws std::filesystem::filesystem_error when the current directory cannot be found (the
// companion frame turns that into a message and status 1).
class QuietApp {
 public:
  explicit QuietApp(std::string current_dir = std::filesystem::current_path().string())
      : runtime_(terminal_, clock_, speaker_, std::move(current_dir)), app_(runtime_) {}
  QuietApp(const QuietApp&) = delete;
  QuietApp& operator=(const QuietApp&) = delete;

  App& app() { return app_; }

  // Restores the settings plova keeps in the current directory; an error text (naming the
  // companion) when there are none here or they cannot be read, else empty.
  std::string restore_settings(std::string_view companion_name) {
    if (!settings_file_exists(app_)) {
      return "there is no settings file " + app_.vars.ADDRBOOK + ".MEM here: run " +
             std::string(companion_name) + " in the directory where plova keeps its settings";
    }
    return plova::restore_settings(app_);
  }

 private:
  NoTerminal terminal_;
  rt::SystemClock clock_;
  NoSpeaker speaker_;
  rt::Runtime runtime_;
  App app_;
};

}  // namespace plova::tools
