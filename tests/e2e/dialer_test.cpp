// The dialer on a real terminal: the program in tmux with COM1 linked to a scripted Hayes modem
// on a pty that answers in real time. First setup chooses the port; an entry is picked from the
// list, its home number dialled as a local call and answered with the space bar; after the rest
// screen the redial is declined and the program left. The modem received exactly the commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/address_file.h"
#include "dialer/modem_commands.h"
#include "e2e/tmux_session.h"
#include "storage/table.h"
#include "support/scripted_modem.h"

namespace plova::e2e {
namespace {

namespace fs = std::filesystem;

using Screen = std::vector<std::u32string>;
using testing::kAbort;
using testing::kHangUp;
using testing::kLeaveBytes;
using testing::kStartBytes;

class Dialer : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(tmux.dir() / "dosdevices");
    fs::create_directory_symlink(tmux.dir(), tmux.dir() / "dosdevices" / "c:");
    modem.link_as((tmux.dir() / "dosdevices" / "com1").string());
    modem.run_in_real_time();
  }

  void wait_for(const std::function<bool(const Screen&)>& done, const char* what) {
    ASSERT_TRUE(tmux.wait_for_screen(done)) << what << "\n" << dump_screen(tmux.capture());
  }

  // An address file with two entries, written before the program first starts.
  void make_address_file() {
    const std::string dbf = (tmux.dir() / "PLOVAFIL.DBF").string();
    ASSERT_TRUE(rt::Table::create(dbf, address_fields()));
    auto table = rt::Table::open(dbf);
    ASSERT_TRUE(table);
    ASSERT_TRUE(table->append(
        {{"LASTNAME", "Baker"}, {"FIRSTNAME", "Ann"}, {"ACDE", "212"}, {"PHONE", "2345678"}}));
    ASSERT_TRUE(table->append({{"LASTNAME", "Adams"}, {"PHONE", "3456789"}}));
    ASSERT_TRUE(table->index_on(kAddressKey, (tmux.dir() / "PLOVAFIL.NTX").string()));
    ASSERT_TRUE(table->close());
  }

  // First setup with the owner's name and the modem on COM1.
  void first_setup_with_modem() {
    wait_for(shows(24, 0, U"Press any key to continue..."), "the title screen");
    tmux.send_keys("Space");
    wait_for(shows(5, 27, U" PERSONAL & COMPUTER DATA "), "the first setup screen");
    tmux.send_text("Tester");
    // Enter moves from field to field until the cursor stands in the port's field.
    for (int i = 0; i < 20 && tmux.pane_format("#{cursor_y} #{cursor_x}") != "17 53"; ++i) {
      const std::string before = tmux.pane_format("#{cursor_y} #{cursor_x}");
      tmux.send_keys("Enter");
      tmux.wait_until([&] { return tmux.pane_format("#{cursor_y} #{cursor_x}") != before; });
    }
    ASSERT_EQ(tmux.pane_format("#{cursor_y} #{cursor_x}"), "17 53") << dump_screen(tmux.capture());
    tmux.send_text("1");
    tmux.send_keys("NPage");
    wait_for(shows(24, 1, U" CONTINUE TO NEXT SCREEN "), "the first screen's menu");
    ASSERT_TRUE(shows(17, 53, U"1")(tmux.capture())) << dump_screen(tmux.capture());
    tmux.send_keys("C");
    wait_for(shows(5, 32, U" PRINTER  CODES "), "the printer codes screen");
    tmux.send_keys("NPage");
    wait_for(shows(23, 1, U" CONTINUE TO NEXT SCREEN "), "the second screen's menu");
    tmux.send_keys("C");
    wait_for(shows(7, 0, U"PASSWORD:"), "the password and books screen");
    tmux.send_keys("NPage");
    wait_for(shows(24, 1, U" END FUNCTION "), "the third screen's menu");
    tmux.send_keys("E");
  }

  TmuxSession tmux;
  testing::ScriptedModem modem;
};

TEST_F(Dialer, DialsAnEntryPickedFromTheListAndHandsTheCallToTheHandset) {
  make_address_file();
  tmux.start_recorded(80, 25, shell_quote(PLOVA_BINARY));
  first_setup_with_modem();
  wait_for(shows(20, 25, U" Exit System to DOS "), "the main menu");
  tmux.send_keys("D");
  wait_for(shows(3, 23, U" TYPE  Y  TO CONTINUE  N  TO EXIT "), "the continue question");
  EXPECT_TRUE(shows(1, 33, U" Auto  Dialer ")(tmux.capture())) << dump_screen(tmux.capture());
  tmux.send_keys("Enter");
  wait_for(shows(11, 27, U" SETING UP COMMUNICATIONS "), "the set-up notice");
  wait_for(shows(7, 22, U"       SELECT DESIRED BOOK        "), "the book menu");
  tmux.send_keys("7");
  wait_for(shows(24, 1, U" SHOW NOTES IN PROGRAM "), "the notes question");
  tmux.send_keys("N");
  wait_for(shows(7, 21, U"Adams "), "the list");
  EXPECT_TRUE(shows(8, 21, U"Baker ")(tmux.capture())) << dump_screen(tmux.capture());
  tmux.send_keys("Down Enter");
  wait_for(shows(24, 1, U" DIAL "), "the record and action menu");
  EXPECT_TRUE(shows(7, 11, U"Baker")(tmux.capture())) << dump_screen(tmux.capture());
  tmux.send_keys("D");
  wait_for(shows(24, 1, U" HOME # "), "the number menu");
  tmux.send_keys("H");
  wait_for(shows(23, 1, U"DIAL AS:"), "the dial-as menu");
  tmux.send_keys("L");
  wait_for(shows(16, 30, U" PICK UP THE PHONE! "), "the calling box");
  EXPECT_TRUE(shows(14, 36, U"234-5678")(tmux.capture())) << dump_screen(tmux.capture());
  tmux.send_keys("Space");
  wait_for(shows(1, 21, U"PLOVA has gone to sleep to Save Screen"), "the rest screen");
  tmux.send_keys("Space");
  wait_for(shows(24, 1, U" REDIAL NUMBER"), "the redial menu");
  tmux.send_keys("N");
  wait_for(shows(24, 1, U" SCROLL AGAIN "), "the menu after the call");
  tmux.send_keys("Q");
  wait_for(shows(11, 26, U" RESETING MODEM TO DEFAULTS "), "the modem reset");
  wait_for(shows(20, 25, U" Exit System to DOS "), "the main menu again");
  tmux.send_keys("Escape");
  wait_for(shows(12, 18, U"ARE YOU SURE THAT YOU WISH TO QUIT (Y,N) ? "), "the quit question");
  tmux.send_keys("y");
  EXPECT_EQ(tmux.wait_for_file("status"), "0\n") << dump_screen(tmux.capture());

  EXPECT_EQ(modem.received(),
            kStartBytes + testing::command_bytes("ATDT 2345678") + kAbort + kHangUp + kLeaveBytes);
  EXPECT_EQ(modem.line_speed(), 0) << "the line was dropped on the way out";
}

}  // namespace
}  // namespace plova::e2e
