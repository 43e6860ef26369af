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
};

plova::VcardVersion vcard_version(std::string_view value) {
  if (value == "4.0") return plova::VcardVersion::k40;
  if (value == "3.0") return plova::VcardVersion::k30;
  throw plova::tools::WrongArguments("--version takes 3.0 or 4.0");
}

// An option of the export and its value; false when args[i] is none of them.
bool take_export_option(Command& command, const std::vector<std::string>& args, std::size_t& i) {
  if (auto value = plova::tools::option_value(args, i, "--version")) {
    command.options.version = vcard_version(*value);
  } else if (auto book = plova::tools::option_value(args, i, "--book")) {
    command.options.book = plova::tools::book_code(*book);
  } else if (auto dir = plova::tools::option_value(args, i, "--split")) {
    if (dir->empty()) throw plova::tools::WrongArguments("--split needs a directory");
    command.split = *dir;
  } else {
    return false;
  }
  return true;
}

Command parse_command(const std::vector<std::string>& args) {
  using plova::tools::WrongArguments;
  Command command;
  if (args.empty()) throw WrongArguments("no command given");
  command.action = args[0];
  if (command.action != "export" && command.action != "import") {
    throw WrongArguments("unknown command " + command.action);
  }
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.starts_with("--") && command.action == "export" &&
        take_export_option(command, args, i)) {
      continue;
    }
    if (arg.starts_with("-") && arg != "-") throw WrongArguments("unknown option " + arg);
    if (!command.file.empty()) throw WrongArguments("more than one file given");
    command.file = arg;
  }
  if (!command.split.empty() && !command.file.empty()) {
    throw WrongArguments("export writes to FILE.vcf or, with --split, to a directory: not to both");
  }
  if (command.action == "import" && command.file.empty())
    throw WrongArguments("import needs a file");
  if (command.file == "-") command.file.clear();
  if (command.action == "import" && command.file.empty()) {
    throw WrongArguments("import reads a file, not standard input");
  }
  return command;
}

const plova::tools::Companion kCompanion{"plova-vcard", kUsage, kHelp};

int fail(const std::string& message) { return plova::tools::fail(kCompanion, message); }

int run(plova::tools::QuietApp& quiet, const Command& command) {
  if (std::string error = quiet.restore_settings(kCompanion.name); !error.empty()) {
    return fail(error);
  }
  plova::App& app = quiet.app();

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
                                       plova::tools::QuietApp quiet;
                                       return run(quiet, command);
                                     });
}
