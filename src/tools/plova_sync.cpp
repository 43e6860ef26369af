// plova-sync: keeps the address file and a CardDAV address book the same, both ways, run in the
// directory where plova keeps its settings file.
//
//   plova-sync --url URL [--user NAME] [--password-command COMMAND] [--ca-file FILE]
//              [--collection NAME]
//   plova-sync [--dry-run] [--force] [--prefer server|file]

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/address_file.h"
#include "app/app.h"
#include "base/file_ops.h"
#include "network/carddav_client.h"
#include "network/http_client.h"
#include "network/password_command.h"
#include "settings/settings_file.h"
#include "storage/companion_settings.h"
#include "sync/address_sync.h"
#include "sync/sync_state.h"
#include "tools/companion.h"
#include "tools/quiet_app.h"

namespace {

constexpr const char* kUsage =
    "usage: plova-sync --url URL [--user NAME] [--password-command COMMAND] [--ca-file FILE]\n"
    "                  [--collection NAME]\n"
    "       plova-sync [--dry-run] [--force] [--prefer server|file]\n";
constexpr const char* kHelp =
    "Run it in the directory where plova keeps its settings file PLOVAFIL.MEM.\n"
    "With --url it finds the address book (from the server's address, the principal's or the\n"
    "collection's own) and keeps it in the [sync] section of PLOVAFIL.INI, with the user name,\n"
    "the password-command and the CA file; give --collection to choose among several books.\n"
    "The password comes from ~/.netrc (machine HOST login NAME password SECRET) or from the\n"
    "password-command's first line of output (such as \"pass show carddav\"), never from the\n"
    "command line or a settings file.\n"
    "Without --url it syncs: what changed on the server since the last run comes into the\n"
    "address file and what changed here goes to the server; an entry changed on both sides is\n"
    "merged, and where both changed the same thing the address file wins (--prefer server for\n"
    "the other way) and the losing version is kept in the folder conflicts/. A card deleted on\n"
    "the server marks its entry deleted (recall brings it back until the next optimize). A run\n"
    "that would delete more than half of either side, or finds the address book emptied, stops\n"
    "having changed nothing (--force to go on). --dry-run tells what a run would do.\n";

const plova::tools::Companion kCompanion{"plova-sync", kUsage, kHelp};
constexpr std::string_view kSection = "sync";

struct Command {
  bool set_up = false;
  std::string url, user, password_command, ca_file, collection;
  plova::SyncOptions options;
};

Command parse_command(const std::vector<std::string>& args) {
  Command command;
  const std::vector<std::pair<std::string_view, std::string*>> valued = {
      {"--url", &command.url},
      {"--user", &command.user},
      {"--password-command", &command.password_command},
      {"--ca-file", &command.ca_file},
      {"--collection", &command.collection}};
  std::string prefer;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    bool taken = false;
    for (const auto& [name, value] : valued) {
      if (arg == name) {
        if (i + 1 >= args.size())
          throw plova::tools::WrongArguments(std::string(name) + " needs a value");
        *value = args[++i];
        taken = true;
      } else if (arg.starts_with(std::string(name) + "=")) {
        *value = arg.substr(name.size() + 1);
        taken = true;
      }
    }
    if (taken) continue;
    if (arg == "--prefer" && i + 1 < args.size()) {
      prefer = args[++i];
    } else if (arg.starts_with("--prefer=")) {
      prefer = arg.substr(9);
    } else if (arg == "--dry-run") {
      command.options.dry_run = true;
    } else if (arg == "--force") {
      command.options.force = true;
    } else if (arg == "--password" || arg.starts_with("--password=")) {
      throw plova::tools::WrongArguments(
          "a password is never given on the command line: put it in ~/.netrc or give a "
          "--password-command");
    } else {
      throw plova::tools::WrongArguments("unknown argument " + arg);
    }
  }
  if (prefer == "server") {
    command.options.prefer = plova::Prefer::kServer;
  } else if (!prefer.empty() && prefer != "file") {
    throw plova::tools::WrongArguments("--prefer takes server or file");
  }
  command.set_up = !command.url.empty();
  if (!command.set_up && (!command.user.empty() || !command.password_command.empty() ||
                          !command.ca_file.empty() || !command.collection.empty())) {
    throw plova::tools::WrongArguments(
        "--user, --password-command, --ca-file and --collection "
        "go with --url");
  }
  if (command.set_up && (command.options.dry_run || command.options.force || !prefer.empty())) {
    throw plova::tools::WrongArguments("--url sets the address book up; sync in a second run");
  }
  return command;
}

int fail(const std::string& message) { return plova::tools::fail(kCompanion, message); }

// The HTTP settings from what the set-up keeps, the password from the command where one is set.
plova::rt::Result<plova::rt::HttpSettings> http_settings(const std::string& user,
                                                         const std::string& password_command,
                                                         const std::string& ca_file) {
  plova::rt::HttpSettings settings;
  settings.user = user;
  settings.ca_file = ca_file;
  if (!password_command.empty()) {
    plova::rt::Result<std::string> password = plova::rt::run_password_command(password_command);
    if (!password) return password.status();
    settings.password = *password;
  }
  return settings;
}

int set_up(const std::string& settings_path, const Command& command) {
  if (const std::string problem = plova::rt::url_problem(command.url); !problem.empty()) {
    return fail(problem);
  }
  if (!command.ca_file.empty() && !std::filesystem::is_regular_file(command.ca_file)) {
    return fail("there is no CA file " + command.ca_file);
  }
  const std::string ca_file =
      command.ca_file.empty() ? std::string() : std::filesystem::absolute(command.ca_file).string();
  auto settings = http_settings(command.user, command.password_command, ca_file);
  if (!settings) return fail(settings.message());
  plova::rt::HttpClient http(std::move(*settings));
  plova::rt::CardDavClient dav(http);
  auto books = dav.discover(command.url);
  if (!books) return fail(books.message());
  std::vector<plova::rt::AddressBookCollection> chosen;
  for (const auto& book : *books) {
    if (command.collection.empty() || book.name == command.collection ||
        book.url.ends_with("/" + command.collection + "/")) {
      chosen.push_back(book);
    }
  }
  if (chosen.size() != 1) {
    std::string list;
    for (const auto& book : *books) list += "\n  " + book.name + "  " + book.url;
    if (books->empty()) return fail("no address book found at " + command.url);
    return fail(
        std::string(chosen.empty() ? "no address book of that name" : "several address books") +
        " at " + command.url + "; choose one with --collection NAME:" + list);
  }
  const plova::rt::AddressBookCollection& book = chosen.front();
  plova::rt::Status saved =
      plova::rt::update_companion_settings(settings_path, [&](plova::rt::CompanionSettings& s) {
        s.set(kSection, "url", book.url);
        s.set(kSection, "user", command.user);
        s.set(kSection, "password-command", command.password_command);
        s.set(kSection, "ca-file", ca_file);
        s.set(kSection, "name", book.name);
        s.set(kSection, "sync-collection", book.sync_collection ? "yes" : "no");
        if (!s.find(kSection, "conflicts")) s.set(kSection, "conflicts", "conflicts");
      });
  if (!saved) return fail(saved.message());
  std::printf("Address book \"%s\" at %s%s\n", book.name.c_str(), book.url.c_str(),
              book.sync_collection ? ""
                                   : " (the server lists no changes by token: each run "
                                     "compares every card's ETag)");
  std::printf("Kept in %s; run plova-sync to sync.\n", settings_path.c_str());
  return plova::tools::kDone;
}

int sync(plova::App& app, const std::string& settings_path, Command command) {
  auto stored = plova::rt::CompanionSettings::load(settings_path);
  if (!stored) return fail(stored.message());
  const std::string url = stored->get(kSection, "url");
  if (url.empty()) {
    return fail("no address book is set up here yet: run plova-sync --url URL [--user NAME] once");
  }
  auto settings =
      http_settings(stored->get(kSection, "user"), stored->get(kSection, "password-command"),
                    stored->get(kSection, "ca-file"));
  if (!settings) return fail(settings.message());
  plova::rt::HttpClient http(std::move(*settings));
  plova::rt::CardDavClient dav(http);
  // What the set-up found of the collection is taken as it stands: asking again would cost a
  // request that some servers answer only after a pass over every card.
  plova::rt::Result<plova::rt::AddressBookCollection> book = plova::rt::AddressBookCollection{
      url, stored->get(kSection, "name"), stored->get(kSection, "sync-collection") == "yes", ""};
  if (!stored->find(kSection, "sync-collection")) book = dav.describe(url);
  if (!book) return fail(book.message());

  const std::string address_file = plova::address_file_host_path(app);
  if (address_file.empty())
    return fail("the drive of " + plova::address_file_name(app) + " is not ready");
  command.options.state_path =
      plova::rt::directory_of(address_file) + "/" + std::string(plova::kSyncStateName);
  command.options.conflicts_dir = stored->get(kSection, "conflicts", "conflicts");
  plova::SyncSummary summary;
  const std::string error = plova::sync_address_book(app, dav, *book, command.options, summary);
  std::fputs(plova::sync_summary_text(summary).c_str(), stdout);
  if (!error.empty()) return fail(error + " (the next run goes on from what was done)");
  return summary.stopped.empty() ? plova::tools::kDone : plova::tools::kFailed;
}

int run(plova::tools::QuietApp& quiet, const Command& command) {
  if (std::string error = quiet.restore_settings(kCompanion.name); !error.empty()) {
    return fail(error);
  }
  plova::App& app = quiet.app();
  const std::string settings_path =
      (std::filesystem::current_path() / std::string(plova::rt::kCompanionSettingsName)).string();
  return command.set_up ? set_up(settings_path, command) : sync(app, settings_path, command);
}

}  // namespace

int main(int argc, char** argv) {
  return plova::tools::run_companion(kCompanion, argc, argv,
                                     [](const std::vector<std::string>& args) {
                                       const Command command = parse_command(args);
                                       plova::tools::QuietApp quiet;
                                       return run(quiet, command);
                                     });
}
