// The programs as commands of the system: each answers --help and --version and refuses a wrong
// argument with its usage and status 2, each has a manual page that man shows and that names
// every option the usage names, and `cmake --install` into an empty directory gives programs
// that run from there and find their pages and documents.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "e2e/tmux_session.h"

namespace plova::e2e {
namespace {

namespace fs = std::filesystem;

struct Program {
  std::string name;
  std::string binary;
};

const std::vector<Program>& programs() {
  static const std::vector<Program> all = {{"plova", PLOVA_BINARY},
                                           {"plova-print", PLOVA_PRINT_BINARY},
                                           {"plova-vcard", PLOVA_VCARD_BINARY},
                                           {"plova-csv", PLOVA_CSV_BINARY},
                                           {"plova-sync", PLOVA_SYNC_BINARY},
                                           {"plova-find", PLOVA_FIND_BINARY}};
  return all;
}

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a command line with no terminal: standard input from /dev/null, the two outputs apart.
Ran run(const std::string& command, const fs::path& scratch) {
  const fs::path err = scratch / "stderr.txt";
  const testing::CommandResult result =
      testing::run_command(command + " </dev/null 2>" + shell_quote(err.string()));
  return {result.exit_code, result.output, read_file(err)};
}

// The options ("--book", "--vcard", ...) that a usage or a manual page names.
std::set<std::string> options_in(const std::string& text) {
  std::set<std::string> options;
  const std::regex option("--[a-z][a-z-]*");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
       it != std::sregex_iterator(); ++it) {
    options.insert(it->str());
  }
  return options;
}

// A manual page as man lays it out for a reader, 80 columns wide.
Ran man_page(const fs::path& page, const fs::path& scratch) {
  return run("MANWIDTH=80 man -l " + shell_quote(page.string()), scratch);
}

class Commands : public ::testing::Test {
 protected:
  TmuxSession tmux;  // its directory is the scratch directory
};

TEST_F(Commands, AnswerHelpAndVersionAndRefuseWrongArguments) {
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.name);
    const Ran help = run(shell_quote(p.binary) + " --help", tmux.dir());
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("usage: " + p.name)) << help.out;
    EXPECT_EQ(help.err, "");

    const Ran version = run(shell_quote(p.binary) + " --version", tmux.dir());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, p.name + " (PLOVA) " PLOVA_VERSION "\n");

    const Ran wrong = run(shell_quote(p.binary) + " --no-such-option", tmux.dir());
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_NE(wrong.err.find("usage: " + p.name), std::string::npos) << wrong.err;
  }
  // Nothing of plova's was made: the answers came before the terminal or a file was touched.
  EXPECT_FALSE(fs::exists(tmux.dir() / "PLOVAFIL.MEM"));
}

TEST_F(Commands, EachHasAManualPageNamingEveryOptionOfItsUsage) {
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.name);
    const Ran page = man_page(fs::path(PLOVA_BUILD_DIR) / "man" / (p.name + ".1"), tmux.dir());
    ASSERT_EQ(page.status, 0) << page.err;
    EXPECT_EQ(page.err, "");
    EXPECT_NE(page.out.find("NAME\n       " + p.name + " - "), std::string::npos) << page.out;
    EXPECT_NE(page.out.find("EXIT STATUS"), std::string::npos);
    const std::set<std::string> named = options_in(page.out);
    for (const std::string& option :
         options_in(run(shell_quote(p.binary) + " --help", tmux.dir()).out)) {
      EXPECT_TRUE(named.contains(option)) << option << " is not in the page";
    }
  }
}

TEST_F(Commands, InstalledIntoAnEmptyDirectoryTheyRunAndFindTheirFiles) {
  const fs::path prefix = tmux.dir() / "prefix";
  const Ran installed =
      run(std::string(CMAKE_COMMAND) + " --install " + shell_quote(PLOVA_BUILD_DIR) + " --prefix " +
              shell_quote(prefix.string()),
          tmux.dir());
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  const fs::path docs = prefix / "share/doc/plova";
  for (const fs::path& doc : {docs / "README.md", docs / "docs/user-guide.md",
                              docs / "docs/printing.md", docs / "docs/examples/contacts.vcf"}) {
    EXPECT_TRUE(fs::is_regular_file(doc)) << doc;
  }
  // man finds each page through the path, as it finds those of Debian's programs.
  const std::string path = "PATH=" + shell_quote((prefix / "bin").string()) + ":\"$PATH\" ";
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(run(path + p.name + " --version", tmux.dir()).out,
              p.name + " (PLOVA) " PLOVA_VERSION "\n");
    const Ran where = run("env -u MANPATH " + path + "man -w " + p.name, tmux.dir());
    EXPECT_EQ(where.out, (prefix / "share/man/man1" / (p.name + ".1")).string() + "\n")
        << where.err;
  }

  // The installed plova makes its files on a first start; the installed companions work on them.
  tmux.start_recorded(80, 25, shell_quote((prefix / "bin/plova").string()));
  pass_title_screen(tmux);
  first_setup_owner_only(tmux);
  quit_from_main_menu(tmux);
  const std::string in_dir = "cd " + shell_quote(tmux.dir().string()) + " && " + path;
  const Ran imported = run(
      in_dir + "plova-vcard import " + shell_quote((docs / "docs/examples/contacts.vcf").string()),
      tmux.dir());
  EXPECT_EQ(imported.status, 0) << imported.err;
  const Ran found = run(in_dir + "plova-find muller", tmux.dir());
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_TRUE(found.out.starts_with("Müller, Anna  Springfield  (217) 555-0101")) << found.out;
}

TEST_F(Commands, AForgottenPasswordIsLeftBehindAsTheReadmeSays) {
  const std::string in_dir = "cd " + shell_quote(tmux.dir().string()) + " && ";
  start_plova(tmux);
  pass_title_screen(tmux);
  first_setup_with_password(tmux, "Pw42x");
  quit_from_main_menu(tmux);
  const Ran imported =
      run(in_dir + shell_quote(PLOVA_VCARD_BINARY) + " import " +
              shell_quote(std::string(PLOVA_SOURCE_DIR) + "/docs/examples/contacts.vcf"),
          tmux.dir());
  ASSERT_EQ(imported.status, 0) << imported.err;

  // The settings moved aside, the next start has no password and sets up again; the same
  // (empty) PATH finds the address file with its entries.
  fs::rename(tmux.dir() / "PLOVAFIL.MEM", tmux.dir() / "PLOVAFIL.OLD");
  start_plova(tmux);
  play(tmux,
       {{shows_title_screen, "the title screen", "", "Space"},
        {shows(5, 27, U" PERSONAL & COMPUTER DATA "), "the first setup screen", "Tester", "NPage"},
        {shows(24, 1, U" CONTINUE TO NEXT SCREEN "), "the first screen's menu", "", "C"},
        {shows(5, 32, U" PRINTER  CODES "), "the printer codes", "", "NPage"},
        {shows(23, 1, U" CONTINUE TO NEXT SCREEN "), "the second screen's menu", "", "C"},
        {shows(7, 0, U"PASSWORD:"), "the password and books screen", "", "NPage"},
        {shows(24, 1, U" END FUNCTION "), "the third screen's menu", "", "E"}});
  quit_from_main_menu(tmux);
  const Ran found = run(in_dir + shell_quote(PLOVA_FIND_BINARY) + " springfield", tmux.dir());
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_TRUE(found.out.starts_with("Müller, Anna")) << found.out;

  start_plova(tmux);
  pass_title_screen(tmux);
  expect_main_menu(tmux, "the main menu without the password screen");
  quit_from_main_menu(tmux);
}

}  // namespace
}  // namespace plova::e2e
