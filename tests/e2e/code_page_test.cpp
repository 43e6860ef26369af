// An address file in Windows-1252 (made by python3-dbf) on a real terminal: the entry screen
// shows its accented names right, and a find typed with an accent finds them.
#include <gtest/gtest.h>

#include <string>

#include "e2e/tmux_session.h"

namespace plova::e2e {
namespace {

TEST(CodePage, AWindows1252AddressFileShowsItsAccentsAndIsFoundByThem) {
  TmuxSession tmux;
  map_drive_c(tmux);
  start_plova(tmux);
  pass_title_screen(tmux);
  first_setup_owner_only(tmux);
  quit_from_main_menu(tmux);

  // Another program's table takes the address file's place; the index no longer matches it and
  // is built anew when the file is opened.
  std::string layout;
  for (const char* f :
       {"LASTNAME C(22)", "FIRSTNAME C(14)", "MIDINIT C(1)", "TITLE C(6)", "ADDR1 C(30)",
        "ADDR2 C(30)", "CITY C(23)", "STATE C(2)", "ZIP C(5)", "ZIP2 C(4)", "ACDE C(3)",
        "PHONE C(7)", "WACDE C(3)", "WPHONE C(7)", "NOTE C(31)", "BOOK C(1)"}) {
    layout += (layout.empty() ? "" : "; ") + std::string(f);
  }
  const testing::CommandResult made = testing::run_command(
      "cd " + shell_quote(tmux.dir().string()) + " && /usr/bin/python3 -c " +
      shell_quote("import dbf\nt = dbf.Table('PLOVAFIL.DBF', '" + layout +
                  "', dbf_type='db3', codepage='cp1252')\nt.open(dbf.READ_WRITE)\n"
                  "t.append({'lastname': 'Lefèvre', 'firstname': 'Hélène', 'city': 'Besançon'})\n"
                  "t.append({'lastname': 'Côté', 'firstname': 'Zoë'})\nt.close()\n") +
      " 2>&1");
  ASSERT_EQ(made.exit_code, 0) << made.output;

  start_plova(tmux);
  pass_title_screen(tmux);
  play(tmux,
       {{shows_main_menu, "the main menu", "", "N"},
        {shows(3, 23, U" TYPE  Y  TO CONTINUE  N  TO EXIT "), "the continue question", "", "Enter"},
        {shows(24, 8, U" FIND RECORD "), "the maintenance menu", "", "F"},
        {shows(24, 1, U" ENTER FIND NAME(S) and/or BOOK CODE "), "the find screen", "", "Enter"}});
  tmux.send_text("lefè");
  tmux.send_keys("NPage");
  tmux.expect_screen(shows(7, 11, U"Lefèvre"), "the entry found by its accent");
  EXPECT_TRUE(shows(7, 49, U"Hélène")(tmux.capture())) << dump_screen(tmux.capture());
  EXPECT_TRUE(shows(15, 6, U"Besançon")(tmux.capture())) << dump_screen(tmux.capture());
  tmux.send_keys("F");
  tmux.expect_screen(shows(24, 1, U" ENTER FIND NAME(S) and/or BOOK CODE "), "the find screen");
  tmux.send_keys("Enter");
  tmux.send_text("côté");
  tmux.send_keys("NPage");
  tmux.expect_screen(shows(7, 11, U"Côté"), "the second entry");
  EXPECT_TRUE(shows(7, 49, U"Zoë")(tmux.capture())) << dump_screen(tmux.capture());
  tmux.send_keys("Q");
  tmux.expect_screen(shows(24, 8, U" FIND RECORD "), "the maintenance menu");
  tmux.send_keys("Q");
  quit_from_main_menu(tmux);
  EXPECT_EQ(static_cast<unsigned char>(read_file(tmux.dir() / "PLOVAFIL.DBF").at(29)), 0x03);
}

}  // namespace
}  // namespace plova::e2e
