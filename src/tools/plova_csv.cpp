// plova-csv: moves entries between the address file and spreadsheets (CSV), run in the
// directory where plova keeps its settings file (which names the data directory and the books).
//
//   plova-csv export [--book LETTER] [FILE.csv]
//   plova-csv import [--dry-run] [--map HEADING=FIELD,...] FILE

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "fileutil/csv_exchange.h"
#include "settings/settings_file.h"
#include "tools/companion.h"
#include "tools/quiet_app.h"

namespace {

constexpr const char* kUsage =
    "usage: plova-csv export [--book LETTER] [FILE.csv]\n"
    "       plova-csv import [--dry-run] [--map HEADING=FIELD,...] FILE\n";
constexpr const char* kHelp =
    "Run it in the directory where plova keeps its settings file PLOVAFIL.MEM.\n"
    "export writes every active entry (of one book with --book; --book ! for the entries in\n"
    "no book) in name order as CSV in UTF-8, a heading of the field names first, to FILE.csv\n"
    "or to standard output.\n"
    "import adds an entry for each line of FILE (comma, semicolon or tab separated; UTF-8,\n"
    "UTF-16, Windows-1252 or code page 437) whose name is not yet in its book, reading the\n"
    "columns by their heading, and tells what it added, skipped, cut and left out. --dry-run\n"
    "tells how the columns are read and shows the first entries without writing. --map sends\n"
    "a column to a field: FIELD is one of LASTNAME ... BOOK (the value as read), NAME (split),\n"
    "COMPANY, HOME, WORK, MOBILE (numbers with their area codes), BOOKNAME, or - to leave the\n"
    "column out.\n";

struct Command {
  std::string action;  // "export" or "import"
  std::string book;
  plova::CsvImportOptions import;
  std::string file;  // empty: standard output (export only)
};

void set_map(Command& command, std::string_view value) {
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    const std::string_view item = value.substr(0, comma);
    const std::size_t equals = item.rfind('=');
    plova::Column column;
    if (equals == std::string_view::npos || equals == 0 ||
        !plova::column_use_of(item.substr(equals + 1), column)) {
      throw plova::tools::WrongArguments(
          "--map takes HEADING=FIELD, FIELD a field name, NAME, COMPANY, HOME, WORK, MOBILE, "
          "BOOKNAME or -: not " +
          std::string(item));
    }
    command.import.choices.push_back(
        {std::string(item.substr(0, equals)), std::string(item.substr(equals + 1))});
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
}

// An option of the command; false when args[i] is none of its options.
bool take_option(Command& command, const std::vector<std::string>& args, std::size_t& i) {
  if (command.action == "import" && args[i] == "--dry-run") {
    command.import.dry_run = true;
  } else if (command.action == "export") {
    auto book = plova::tools::option_value(args, i, "--book");
    if (!book) return false;
    command.book = plova::tools::book_code(*book);
  } else {
    auto map = plova::tools::option_value(args, i, "--map");
    if (!map) return false;
    set_map(command, *map);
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
    if (arg.starts_with("-") && arg != "-") {
      if (!take_option(command, args, i)) throw WrongArguments("unknown option " + arg);
    } else if (!command.file.empty()) {
      throw WrongArguments("more than one file given");
    } else {
      command.file = arg;
    }
  }
  if (command.file == "-") command.file.clear();
  if (command.action == "import" && command.file.empty())
    throw WrongArguments("import needs a file");
  return command;
}

const plova::tools::Companion kCompanion{"plova-csv", kUsage, kHelp};

int fail(const std::string& message) { return plova::tools::fail(kCompanion, message); }

int run(plova::tools::QuietApp& quiet, const Command& command) {
  if (std::string error = quiet.restore_settings(kCompanion.name); !error.empty()) {
    return fail(error);
  }
  plova::App& app = quiet.app();

  if (command.action == "export") {
    const std::string error = command.file.empty()
                                  ? plova::export_csv(app, command.book, std::cout)
                                  : plova::export_csv_file(app, command.book, command.file);
    return error.empty() ? plova::tools::kDone : fail(error);
  }
  plova::CsvImportSummary summary;
  const std::string error =
      plova::import_csv(app, command.file, command.file, command.import, summary);
  if (error.empty() || summary.added > 0 || summary.entries > 0) {
    std::fputs(plova::summary_text(summary).c_str(), stdout);
    std::fflush(stdout);
  }
  return error.empty() ? plova::tools::kDone : fail(error);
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
