// plova beside other programs that change its files while it waits in a menu: a second copy in
// Personalize, and plova-vcard importing entries. The settings file keeps both copies' changes,
// and a function started after an import counts the entries the import added.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/tmux_session.h"
#include "storage/mem_file.h"
#include "support/command.h"

namespace plova::e2e {
namespace {

class TwoPrograms : public ::testing::Test {
 protected:
  void SetUp() override { map_drive_c(first); }

  // The text setting `name` as the settings file holds it now.
  std::string setting(const std::string& name) {
    const rt::MemContents contents = rt::load_mem((first.dir() / "PLOVAFIL.MEM").string());
    for (const rt::MemVar& var : contents.vars) {
      if (var.name == name) return std::get<std::string>(var.value);
    }
    return "(not in the file)";
  }

  // From the main menu through the utility menu into Personalize's first screen.
  static void into_personalize(TmuxSession& copy) {
    play(copy, {{shows_main_menu, "the main menu", "", "U"},
                {shows(21, 25, U" Go Back to Main Menu "), "the utility menu", "", "P"},
                {shows(3, 23, U" TYPE  Y  TO CONTINUE  N  TO EXIT "), "the continue question", "",
                 "Enter"},
                {shows(5, 27, U" PERSONAL & COMPUTER DATA "), "the first screen"}});
  }

  TmuxSession first;
  TmuxSession second;
};

// Both copies enter Personalize with the same settings; the first renames book 1 and ends, then
// the second changes the owner's last name and ends. The file holds both changes.
TEST_F(TwoPrograms, TwoCopiesInPersonalizeKeepBothChanges) {
  start_plova(first);
  pass_title_screen(first);
  first_setup_with_password(first, "", "Friends");
  expect_main_menu(first);
  second.start(80, 25,
               "sh -c " + shell_quote("cd " + shell_quote(first.dir().string()) + " && exec " +
                                      PLOVA_BINARY));
  pass_title_screen(second);
  into_personalize(first);
  into_personalize(second);

  play(first, {{shows(5, 27, U" PERSONAL & COMPUTER DATA "), "the first screen", "", "NPage"},
               {shows(24, 1, U" CONTINUE TO NEXT SCREEN "), "the first screen's menu", "", "C"},
               {shows(5, 32, U" PRINTER  CODES "), "the printer codes", "", "NPage"},
               {shows(23, 1, U" CONTINUE TO NEXT SCREEN "), "the second screen's menu", "", "C"},
               {shows(7, 0, U"PASSWORD:"), "the password and books screen", "", "Enter"},
               {shows(10, 0, U"BOOK 1 NAME:"), "the first book's name", "Family ", "NPage"},
               {shows(24, 1, U" END FUNCTION "), "the third screen's menu", "", "E"},
               {shows(21, 25, U" Go Back to Main Menu "), "the utility menu after saving"}});
  EXPECT_EQ(setting("PER_BOOK1").substr(0, 7), "Family ");
  EXPECT_EQ(setting("PER_LSTNAM"), "Tester");

  play(second, {{shows(7, 0, U"LAST NAME:"), "the last name", "Brown ", "NPage"},
                {shows(24, 48, U" END FUNCTION "), "the first screen's menu", "", "E"},
                {shows(21, 25, U" Go Back to Main Menu "), "the utility menu after saving"}});
  EXPECT_EQ(setting("PER_LSTNAM"), "Brown");
  EXPECT_EQ(setting("PER_BOOK1").substr(0, 7), "Family ") << "the first copy's change is kept";

  second.send_keys("G");
  play(second, {{shows_main_menu, "the second copy's main menu", "", "Escape"},
                {shows(12, 18, U"ARE YOU SURE THAT YOU WISH TO QUIT (Y,N) ? "), "the quit question",
                 "", "y"}});
  second.stop();
  first.send_keys("G");
  quit_from_main_menu(first);
}

// plova waits in its main menu, holding no file, while plova-vcard imports two entries; List
// Records then counts and prints them.
TEST_F(TwoPrograms, ListAfterACompanionImportPrintsTheImportedEntries) {
  testing::write_file(first.dir() / "printer.out", "");
  std::filesystem::create_symlink(first.dir() / "printer.out", first.dir() / "dosdevices" / "lpt1");
  write_file(first.dir() / "cards.vcf",
             "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Jane Doe\r\nN:Doe;Jane;;;\r\nEND:VCARD\r\n"
             "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Al Roe\r\nN:Roe;Al;;;\r\nEND:VCARD\r\n");
  start_plova(first);
  pass_title_screen(first);
  first_setup_owner_only(first);
  expect_main_menu(first);

  const testing::CommandResult imported =
      testing::run_command("cd " + shell_quote(first.dir().string()) + " && " + PLOVA_VCARD_BINARY +
                           " import cards.vcf 2>&1");
  ASSERT_EQ(imported.exit_code, 0) << imported.output;

  play(first,
       {{shows_main_menu, "the main menu", "", "L"},
        {shows(3, 23, U" TYPE  Y  TO CONTINUE  N  TO EXIT "), "the continue question", "", "Enter"},
        {both(shows(24, 7, U" ALL RECORDS "), shows(1, 58, U"     2 Active Records")),
         "the record choice with the imported entries counted", "", "A"},
        {shows(24, 1, U" SHOW NOTES ON OUTPUT "), "the notes question", "", "N"},
        {shows(24, 1, U" SHOW SELECTIONS ON SCREEN "), "the screen list question", "", "N"},
        {shows(24, 1, U" PROCEED "), "the continuous-form notice", "", "P"}});
  expect_main_menu(first, "the main menu after printing");
  const std::string printed = read_file(first.dir() / "printer.out");
  EXPECT_NE(printed.find("Doe"), std::string::npos);
  EXPECT_NE(printed.find("Roe"), std::string::npos);
  quit_from_main_menu(first);
}

}  // namespace
}  // namespace plova::e2e
