// Printouts as PDF on a real terminal: with dosdevices/lpt1 linked to a directory, each report
// printed from the main menu leaves a PDF of its own there, named after the report; a printout
// captured in LPT1.PRN becomes a PDF through plova-print, which gives a message and status 1 for
// an input that is not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "e2e/address_entries.h"
#include "e2e/tmux_session.h"
#include "support/pdf_pages.h"

namespace plova::e2e {
namespace {

namespace fs = std::filesystem;

class PdfPrintouts : public ::testing::Test {
 protected:
  void SetUp() override {
    map_drive_c(tmux);
    fs::create_directory(tmux.dir() / "printouts");
    print_to(tmux.dir() / "printouts");
  }

  // A file for printer bytes is made first: lpt1 linked to a file that is not there is no printer.
  void print_to(const fs::path& target) {
    std::error_code ignored;
    if (!fs::exists(target)) testing::write_file(target, "");
    fs::remove(tmux.dir() / "dosdevices" / "lpt1", ignored);
    fs::create_symlink(target, tmux.dir() / "dosdevices" / "lpt1");
  }

  // List Records from the main menu: all records, with notes, no screen list, printed.
  void print_listing() {
    play(tmux,
         {
             {shows_main_menu, "the main menu", "", "L"},
             {shows(3, 23, U" TYPE  Y  TO CONTINUE  N  TO EXIT "), "the continue question", "",
              "Enter"},
             {shows(24, 46, U" QUIT PROGRAM "), "the record choice", "", "A"},
             {shows(24, 1, U" SHOW NOTES ON OUTPUT "), "the notes question", "", "Y"},
             {shows(24, 1, U" SHOW SELECTIONS ON SCREEN "), "the screen list question", "", "N"},
             {shows(24, 1, U" PROCEED "), "the continuous-form notice", "", "P"},
         });
    expect_main_menu(tmux, "the main menu after the listing");
  }

  // The complete address book from the main menu, regular print, with notes.
  void print_address_book() {
    play(tmux,
         {{shows_main_menu, "the main menu", "", "P"},
          {shows(3, 23, U" TYPE  Y  TO CONTINUE  N  TO EXIT "), "the continue question", "",
           "Enter"},
          {shows(6, 16, U" TO PRINT THE ADDRESS BOOK YOUR PRINTER MUST BE "), "the explanation", "",
           "R"},
          {shows(24, 1, U" SHOW NOTES ON OUTPUT "), "the notes question", "", "Y"},
          {shows(7, 22, U"       SELECT DESIRED BOOK        "), "the book menu", "", "7"},
          {shows(24, 1, U" SHOW SELECTIONS ON SCREEN "), "the screen list question", "", "N"}});
    expect_main_menu(tmux, "the main menu after the address book");
  }

  // The PDFs in the printouts directory, by name.
  std::vector<std::string> printouts() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tmux.dir() / "printouts")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs a command in the window until it ends; returns its exit status as text.
  std::string run_in_window(const std::string& command) {
    std::error_code ignored;
    fs::remove(tmux.dir() / "status", ignored);
    tmux.start_recorded(80, 25, command);
    const std::string status = tmux.wait_for_file("status").value_or("none");
    return status;
  }

  TmuxSession tmux;
};

TEST_F(PdfPrintouts, EachReportLeavesAPdfAndPlovaPrintConvertsACapturedPrintout) {
  start_plova(tmux);
  pass_title_screen(tmux);
  first_setup_owner_only(tmux);
  quit_from_main_menu(tmux);
  add_entries(tmux.dir(), {"Young", "Adams", "Miller"});

  start_plova(tmux);
  pass_title_screen(tmux);
  print_listing();
  print_address_book();
  const std::vector<std::string> pdfs = printouts();
  ASSERT_EQ(pdfs.size(), 2u);
  EXPECT_TRUE(std::regex_match(pdfs[0], std::regex(R"(address-book-\d{4}-\d\d-\d\d-\d{4}\.pdf)")))
      << pdfs[0];
  EXPECT_TRUE(std::regex_match(pdfs[1], std::regex(R"(list-\d{4}-\d\d-\d\d-\d{4}\.pdf)")))
      << pdfs[1];
  for (const std::string& name : pdfs) {
    const std::string pdf = (tmux.dir() / "printouts" / name).string();
    EXPECT_EQ(testing::run_command("pdfinfo " + shell_quote(pdf) + " >/dev/null").exit_code, 0)
        << name;
  }
  const testing::PdfPages book((tmux.dir() / "printouts" / pdfs[0]).string());
  ASSERT_EQ(book.count(), 1u) << "one spread and the cover on one sheet";
  EXPECT_EQ(book.row(0, 4, 8).substr(0, 13), ". Adams Pat  ");
  EXPECT_EQ(book.row(0, 57, 8).substr(54, 12), "ADDRESS BOOK") << "the cover's lower half";
  const testing::PdfPages listing((tmux.dir() / "printouts" / pdfs[1]).string());
  ASSERT_EQ(listing.count(), 1u) << "one form; the empty sheet after it is left out";
  EXPECT_EQ(listing.row(0, 8, 6).substr(0, 5), "Adams");
  EXPECT_EQ(listing.row(0, 13, 6).substr(0, 6), "Miller");
  EXPECT_EQ(listing.row(0, 18, 6).substr(0, 5), "Young");

  // The same listing captured in a file, as LPT1.PRN collects printouts.
  print_to(tmux.dir() / "LPT1.PRN");
  print_listing();
  quit_from_main_menu(tmux);
  EXPECT_EQ(printouts().size(), 2u);

  EXPECT_EQ(run_in_window(shell_quote(PLOVA_PRINT_BINARY) + " LPT1.PRN out.pdf"), "0\n")
      << dump_screen(tmux.capture());
  const std::string info = run_command("pdfinfo " + shell_quote((tmux.dir() / "out.pdf").string()));
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
  EXPECT_EQ(testing::PdfPages((tmux.dir() / "out.pdf").string()).row(0, 8, 6),
            listing.row(0, 8, 6));
  tmux.stop();

  EXPECT_EQ(run_in_window(shell_quote(PLOVA_PRINT_BINARY) + " missing.prn none.pdf 2>said"), "1\n");
  EXPECT_EQ(read_file(tmux.dir() / "said"),
            "plova-print: cannot read missing.prn: No such file or directory\n");
  EXPECT_FALSE(fs::exists(tmux.dir() / "none.pdf"));
}

}  // namespace
}  // namespace plova::e2e
