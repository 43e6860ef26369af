// The path dialogue of the four path utilities as a table of cases: the prompt and where the
// typed path stands, the warnings, the help texts over rows 23 and 24, the status line, and the
// confirmation menu with its highlight on " NO ".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fileutil/backup_reload.h"
#include "fileutil/export_import.h"
#include "fileutil/file_dialogue.h"
#include "fileutil/fileutil_fixture.h"

namespace plova::testing {
namespace {

// Columns count from 0, so a text at column 1 leaves the first cell of its row uncovered.
struct Placed {
  int row;
  int col;
  std::string text;
};

// One row of the table for each utility. The field has its own column and width because these
// differ between utilities, even where the prompt is the same: backup starts it at 42, reload at
// 41.
struct DialogueCase {
  const char* name;
  void (*procedure)(App&);
  Placed prompt;
  int field_col;
  int field_width;
  std::string path;
  std::vector<Placed> warnings;
  std::vector<Placed> help;
};

const std::vector<DialogueCase>& dialogue_cases() {
  // The import prompt is listed only as far as it remains visible: 15 characters from column 12
  // reach column 26, and the field covers whatever follows from 27 on.
  static const std::vector<DialogueCase> cases = {
      {"backup",
       ADBKUP,
       {5, 9, "ENTER PATH FOR BACKUP DATABASE:"},
       42,
       30,
       "C:\\BACKUP\\",
       {},
       {{23, 1, kTargetPathHelp}, {24, 1, kEscapeHelp}}},
      {"reload",
       ADLOAD,
       {5, 9, "ENTER PATH FOR BACKUP DATABASE:"},
       41,
       30,
       "C:\\BACKUP\\",
       {{7, 14, " THIS PROGRAM WILL OVERWRITE YOUR EXISTING DATABASE "},
        {8, 16, " IF YOU HAVEN'T MADE CURRENT BACK UP OR WISH TO "},
        {9, 16, " EXIT THE PROGRAM NOW.    HIT THE  ESCape KEY!! "}},
       {{24, 1, kSourcePathHelp}}},
      {"export",
       ADEXPTXT,
       {5, 12, "ENTER PATH FOR TEXT FILE:"},
       38,
       30,
       "C:\\",
       {},
       {{23, 1, kTargetPathHelp}, {24, 1, kEscapeHelp}}},
      {"import",
       ADIMPTXT,
       {5, 12, "ENTER NAME FOR "},
       27,
       40,
       "C:\\IMPORT.TXT",
       {{7, 14, " THIS PROGRAM WILL  MODIFY  YOUR EXISTING DATABASE. "},
        {8, 15, " IF YOU HAVEN'T MADE A CURRENT BACK UP OR WISH TO "},
        {9, 18, " EXIT THE PROGRAM NOW.  HIT THE ESCape KEY! "}},
       {{24, 1,
         " ENTER THE PATH COMPLETE WITH FILE & EXT i.e. C:\\dir\\file.ext  OR  B:\\file.ext "}}},
  };
  return cases;
}

class PathDialogue : public FileUtilTest {
 protected:
  // The scheme is checked over exactly the length of the text, so the cells around it may have
  // other colours.
  void expect_placed(const Placed& p, const std::string& scheme) {
    expect_at(p.row, p.col, p.text);
    EXPECT_TRUE(in(p.row, p.col, static_cast<int>(p.text.size()), scheme))
        << "scheme at row " << p.row << ", column " << p.col;
  }
};

TEST_F(PathDialogue, TextsFieldAndConfirmationStandWhereTheyBelong) {
  make_address_file({{"Kept", "", "", ""}});
  const SharedState& v = h.app.vars;
  // All the cases share one address file. That works because each ends with Esc at the
  // confirmation, before a reload or an import has changed anything.
  for (const DialogueCase& c : dialogue_cases()) {
    SCOPED_TRACE(c.name);
    answer({[&] { type("Y"); },
            [&] {
              EXPECT_TRUE(h.rt.modes.status_line);
              EXPECT_TRUE(h.rt.modes.escape);
              expect_placed(c.prompt, v.NORMAL);
              // The empty field stands in full, over the end of the import's prompt too.
              expect_at(5, c.field_col, std::string(c.field_width, ' '));
              // Blank cells look alike as text, so the width is found from the colours. For
              // backup, 42 + 30 = 72: column 71 must still have the field's colour and column 72
              // the normal one.
              EXPECT_NE(h.attr(5, c.field_col + c.field_width - 1), h.standard(v.NORMAL))
                  << "the field is " << c.field_width << " wide";
              EXPECT_EQ(h.attr(5, c.field_col + c.field_width), h.standard(v.NORMAL))
                  << "the field is " << c.field_width << " wide";
              for (const Placed& w : c.warnings) expect_placed(w, v.BANNER);
              for (const Placed& help : c.help) expect_placed(help, v.SHOW);
              // The help texts start at column 1, so column 0 shows the menu colour of the row
              // beneath them.
              EXPECT_TRUE(in(23, 0, 1, v.BMENU));
              EXPECT_TRUE(in(24, 0, 1, v.BMENU));
              type_path(c.path);
            },
            [&] {
              // The escape mode is on only while the path is typed; the confirmation menu takes
              // Esc as a key of its own, as the end of this step shows.
              EXPECT_FALSE(h.rt.modes.escape);
              // The two blanks after the path show that nothing stale follows it in the field.
              expect_at(5, c.field_col, c.path + "  ");
              expect_at(c.prompt.row, c.prompt.col, c.prompt.text);
              expect_placed({24, 1, "SATISFIED WITH THE ENTRY?"}, v.BMENU);
              expect_at(24, 29, " YES ");
              expect_at(24, 36, " NO ");
              EXPECT_EQ(h.attr(24, 36), h.enhanced(v.BMENU)) << "highlight on NO";
              // Backup and export have help in row 23, which must not remain above the
              // confirmation.
              EXPECT_TRUE(in(23, 0, 80, v.BMENU)) << "row 23 cleared";
              type_key(rt::key::kEsc);
            }});
    c.procedure(h.app);
    EXPECT_TRUE(all_steps_taken());
    EXPECT_FALSE(h.rt.modes.status_line);
    EXPECT_FALSE(h.rt.table.has_value());
  }
}

}  // namespace
}  // namespace plova::testing
