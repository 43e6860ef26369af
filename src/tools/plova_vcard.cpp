// plova-vcard: moves entries between the address file and vCard files, run in the directory
// where plova keeps its settings file (which names the data directory and the books).
//
//   plova-vcard export [--version 3.0|4.0] [--book LETTER] [FILE.vcf | --split DIR]
//   plova-vcard import FILE.vcf

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/app.h"
#include "fileutil/vcard_exchange.h"
#include "settings/settings_file.h"
#include "tools/companion.h"
#include "tools/quiet_app.h"

namespace {

constexpr const char* kUsage =
    "usage: plova-vcard export [--version 3.0|4.0] [--book LETTER] [FILE.vcf | --split DIR]\n"
    "       plova-vcard import FILE.vcf\n";
constexpr const char* kHelp =
    "Run it in the directory where plova keeps its settings file PLOVAFIL.MEM.\n"
    "export writes every active entry (of one book with --book; --book ! for the entries in\n"
    "no book) in name order as vCard 4.0, or 3.0, to FILE.vcf or to standard output; with\n"
    "--split, each card into a file of its own in DIR, named by its UID (a vdir, as khard and\n"
    "vdirsyncer keep them), writing only the files of cards that changed. Each entry keeps its\n"
    "UID from one export to the next (PLOVAFIL.UID beside the address file holds them).\n"
    "import adds an entry for each card of FILE.vcf (vCard 2.1, 3.0 or 4.0) whose name is\n"
    "not yet in its book, and tells what it added, skipped, cut and left out.\n";

struct Command {
  std::string action;  // "export" or "import"
  plova::VcardExport options;
  std::string file;   // empty: standard output (export only)
  std::string split;  // the directory of --split, empty without it
  std::string error;  // what is wrong with the command line
};

bool set_version(Command& command, std::string_view value) {
  if (value == "4.0") {
    command.options.version = plova::VcardVersion::k40;
  } else if (value == "3.0") {
    command.options.version = plova::VcardVersion::k30;
  } else {
    command.error = "--version takes 3.0 or 4.0";
    return false;
  }
  return true;
}

bool set_book(Command& command, std::string_view value) {
  const char c = value.size() == 1 ? value[0] : '\0';
  if (c == '!' || (c >= 'A' && c <= 'Z')) {
    command.options.book = std::string(1, c);
  } else if (c >= 'a' && c <= 'z') {
    command.options.book = std::string(1, static_cast<char>(c - 'a' + 'A'));
  } else {
    command.error = "--book takes one letter, the book's code, or ! for the entries in no book";
    return false;
  }
  return true;
}

// An option of the export and its value, given as "--name value" or "--name=value".
bool take_option(Command& command, const std::vector<std::string>& args, std::size_t& i) {
  const std::string& arg = args[i];
  for (std::string_view name : {"--version", "--book", "--split"}) {
    std::string value;
    if (arg == name) {
      if (i + 1 >= args.size()) {
        command.error = std::string(name) + " needs a value";
        return false;
      }
      value = args[++i];
    } else if (arg.starts_with(std::string(name) + "=")) {
      value = arg.substr(name.size() + 1);
    } else {
      continue;
    }
    if (name == "--split") {
      if (value.empty()) {
        command.error = "--split needs a directory";
        return false;
      }
      command.split = value;
      return true;
    }
    return name == "--version" ? set_version(command, value) : set_book(command, value);
  }
  command.error = "unknown option " + arg;
  return false;
}

Command parse_command(const std::vector<std::string>& args) {
  Command command;
  if (args.empty()) {
    command.error = "no command given";
    return command;
  }
  command.action = args[0];
  if (command.action != "export" && command.action != "import") {
    command.error = "unknown command " + command.action;
    return command;
  }
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.starts_with("--") && command.action == "export") {
      if (!take_option(command, args, i)) return command;
    } else if (arg.starts_with("-") && arg != "-") {
      command.error = "unknown option " + arg;
      return command;
    } else if (!command.file.empty()) {
      command.error = "more than one file given";
      return command;
    } else {
      command.file = arg;
    }
  }
  if (!command.split.empty() && !command.file.empty()) {
    command.error = "export writes to FILE.vcf or, with --split, to a directory: not to both";
    return command;
  }
  if (command.action == "import" && command.file.empty()) command.error = "import needs a file";
  if (command.file == "-") command.file.clear();
  if (command.action == "import" && command.file.empty() && command.error.empty()) {
    command.error = "import reads a file, not standard input";
  }
  return command;
}

const plova::tools::Companion kCompanion{"plova-vcard", kUsage, kHelp};

int fail(const std::string& message) { return plova::tools::fail(kCompanion, message); }

int run(plova::App& app, const Command& command) {
  if (!plova::settings_file_exists(app)) {
    return fail("there is no settings file " + app.vars.ADDRBOOK +
                ".MEM here: run plova-vcard in the directory where plova keeps its settings");
  }
  if (std::string error = plova::restore_settings(app); !error.empty()) return fail(error);

  if (command.action == "export" && !command.split.empty()) {
    plova::VcardSplitSummary summary;
    const std::string error =
        plova::export_vcard_split(app, command.options, command.split, summary);
    if (!error.empty()) return fail(error);
    std::fputs(plova::split_summary_text(summary, command.split).c_str(), stdout);
    std::fflush(stdout);
    return 0;
  }
  if (command.action == "export") {
    const std::string error = command.file.empty()
                                  ? plova::export_vcards(app, command.options, std::cout)
                                  : plova::export_vcard_file(app, command.options, command.file);
    return error.empty() ? 0 : fail(error);
  }
  plova::VcardImportSummary summary;
  const std::string error = plova::import_vcards(app, command.file, command.file, summary);
  if (error.empty() || summary.added > 0) {
    std::fputs(plova::summary_text(summary).c_str(), stdout);
    std::fflush(stdout);
  }
  return error.empty() ? 0 : fail(error);
}

}  // namespace

int main(int argc, char** argv) {
  return plova::tools::run_companion(kCompanion, argc, argv,
                                     [](const std::vector<std::string>& args) {
                                       const Command command = parse_command(args);
                                       if (!command.error.empty())
                                         throw plova::tools::WrongArguments(command.error);
                                       plova::tools::QuietApp quiet;
                                       return run(quiet.app(), command);
                                     });
}
