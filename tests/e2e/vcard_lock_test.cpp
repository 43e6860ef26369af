// plova-vcard beside a running plova: while plova has the address file open (a procedure such
// as maintenance runs), an import is refused with a message and the file keeps what it had,
// and so is an export; back at plova's main menu, which holds no file, both run.
#include <gtest/gtest.h>

#include <string>

#include "e2e/tmux_session.h"
#include "support/card_ids.h"

namespace plova::e2e {
namespace {

struct VcardRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

class VcardBesidePlova : public ::testing::Test {
 protected:
  void SetUp() override { map_drive_c(tmux); }

  // plova-vcard in the session's directory, where plova keeps its settings.
  VcardRun vcard(const std::string& args) {
    const std::string err = (tmux.dir() / "vcard.err").string();
    const testing::CommandResult result =
        testing::run_command("cd " + shell_quote(tmux.dir().string()) + " && " +
                             PLOVA_VCARD_BINARY + " " + args + " 2>" + shell_quote(err));
    return {result.exit_code, result.output, read_file(err)};
  }

  TmuxSession tmux;
};

TEST_F(VcardBesidePlova, ImportAndExportWaitUntilPlovaLetsGoOfTheAddressFile) {
  write_file(tmux.dir() / "cards.vcf",
             "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Jane Doe\r\nN:Doe;Jane;;;\r\n"
             "CATEGORIES:Friends\r\nEND:VCARD\r\n");
  start_plova(tmux);
  pass_title_screen(tmux);
  first_setup_with_password(tmux, "", "Friends");
  play(tmux,
       {{shows_main_menu, "the main menu", "", "N"},
        {shows(3, 23, U" TYPE  Y  TO CONTINUE  N  TO EXIT "), "the continue question", "", "Enter"},
        {shows(24, 8, U" FIND RECORD "), "the maintenance menu"}});
  const std::string table_before = read_file(tmux.dir() / "PLOVAFIL.DBF");
  ASSERT_FALSE(table_before.empty());

  const VcardRun refused = vcard("import cards.vcf");
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err,
            "plova-vcard: the address file PLOVAFIL.DBF is in use by another program: import "
            "again once it is done (plova lets go of the file in its main menu)\n");
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(read_file(tmux.dir() / "PLOVAFIL.DBF"), table_before);
  const VcardRun not_exported = vcard("export");
  EXPECT_EQ(not_exported.exit_code, 1);
  EXPECT_EQ(not_exported.err,
            "plova-vcard: the address file PLOVAFIL.DBF is in use by another program: export "
            "again once it is done (plova lets go of the file in its main menu)\n");

  tmux.send_keys("Q");
  expect_main_menu(tmux, "the main menu after maintenance");
  const VcardRun imported = vcard("import cards.vcf");
  EXPECT_EQ(imported.exit_code, 0) << imported.err;
  EXPECT_EQ(imported.out, "1 card read: 1 added, 0 duplicates skipped.\n");
  const VcardRun exported = vcard("export");
  EXPECT_EQ(exported.exit_code, 0) << exported.err;
  EXPECT_EQ(testing::masked_ids(exported.out),
            "BEGIN:VCARD\r\nVERSION:4.0\r\nPRODID:-//PLOVA//plova-vcard//EN\r\n"
            "UID;VALUE=text:<uuid>\r\nFN:Jane Doe\r\nN:Doe;Jane;;;\r\nCATEGORIES:Friends\r\n"
            "REV:<rev>\r\nEND:VCARD\r\n");
  quit_from_main_menu(tmux);
}

}  // namespace
}  // namespace plova::e2e
