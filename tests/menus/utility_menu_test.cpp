// The utility menu on the headless terminal: its frame, prompts and messages, the choice by
// first letter or Esc, the highlight on " Go Back to Main Menu " after every utility, and the
// colours of a change made by a utility showing at once.
#include "menus/utility_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fileutil/fileutil_fixture.h"

namespace plova::testing {
namespace {

using rt::key::kEsc;

const std::string kTitle = " The Quillfen's Address Book System (PLOVA) Utility Select Menu ";
const std::string kGoBack = " Go Back to Main Menu ";

class UtilityMenu : public FileUtilTest {
 protected:
  // The menu's prompt scheme with colour off is NORMAL.
  bool go_back_highlighted() const {
    return h.text(21, 25, static_cast<int>(kGoBack.size())) == kGoBack &&
           h.attr(21, 25) == h.enhanced(h.app.vars.NORMAL);
  }
};

TEST_F(UtilityMenu, DrawsItsFramePromptsAndHelpAndGoesBackOnEsc) {
  answer({[&] {
    expect_at(0, 8, kTitle);
    EXPECT_TRUE(in(0, 8, static_cast<int>(kTitle.size()), h.app.vars.BANNER));
    EXPECT_EQ(h.text(1, 0, 80), h.app.vars.LINE);
    EXPECT_EQ(h.text(23, 0, 80), h.app.vars.LINE);
    // The double lines run down through row 24, the message row, too.
    for (int r : {0, 2, 12, 22, 24}) {
      EXPECT_EQ(h.text(r, 0, 1), "\xBA") << "row " << r;
      EXPECT_EQ(h.text(r, 79, 1), "\xBA") << "row " << r;
    }
    EXPECT_EQ(h.text(13, 55, 1), "\xC9");
    EXPECT_EQ(h.text(22, 75, 1), "\xBC");
    expect_at(14, 57, "POSITION BAR WITH ");
    expect_at(21, 57, "DESIRED OPTION    ");
    expect_at(3, 25, " Backup N & A Database ");
    expect_at(13, 25, " Reindex N & A Database ");
    expect_at(19, 25, " Negate Record Deletes ");
    EXPECT_TRUE(go_back_highlighted());
    const std::string message = " RETURN TO THE SYSTEM'S MAIN MENU ";
    expect_at(24, 23, message);
    type_key(kEsc);
  }});
  h.rt.modes.status_line = true;
  ADUTLMNU(h.app);
  EXPECT_TRUE(all_steps_taken());
  EXPECT_FALSE(h.rt.modes.status_line);
  EXPECT_EQ(h.app.vars.MEN_ANS, 10);
}

struct LetterCase {
  const char* key;
  const char* title;  // what the chosen utility shows first, on row 1
};

TEST_F(UtilityMenu, EachFirstLetterStartsItsUtilityAndTheMenuComesBackOnGoBack) {
  const std::vector<LetterCase> cases = {
      {"b", " Back Up N & A Database "},
      {"L", " Load Backup N & A Database "},
      {"p", " Personalize  Your Address Book "},
      {"E", " Export N & A Database To Text File "},
      {"i", " Import N & A Database From Text File "},
      {"R", " Reindex N & A Database "},
      {"o", " Optimize N & A  Database "},
      {"c", " Change System's Colors "},
      {"n", " Negate  Record Deletes "},
      {"N", " Negate  Record Deletes "},
  };
  for (const LetterCase& c : cases) {
    SCOPED_TRACE(c.key);
    answer({[&] { type(c.key); },
            [&] {
              EXPECT_NE(row(1).find(c.title), std::string::npos) << row(1);
              h.rt.modes.status_line = true;
              type("N");
            },
            [&] {
              EXPECT_TRUE(go_back_highlighted());
              expect_at(0, 8, kTitle);
              EXPECT_FALSE(h.rt.modes.status_line);
              type("g");
            }});
    ADUTLMNU(h.app);
    EXPECT_TRUE(all_steps_taken());
    EXPECT_EQ(h.app.vars.WAY_ACCESS, "R");
  }
}

TEST_F(UtilityMenu, PromptsStandInBannerWithColourOn) {
  h.app.vars.PER_COLOR = "Y";
  answer({[&] {
    EXPECT_TRUE(in(3, 25, 23, h.app.vars.BANNER));
    EXPECT_EQ(h.attr(21, 25), h.enhanced(h.app.vars.BANNER));
    type_key(kEsc);
  }});
  ADUTLMNU(h.app);
  EXPECT_TRUE(all_steps_taken());
}

TEST_F(UtilityMenu, ColoursChosenInAUtilityShowAtOnce) {
  SharedState& v = h.app.vars;
  const SharedState fresh;
  v.NORMAL = fresh.NORMAL;
  v.BANNER = fresh.BANNER;
  v.PER_COLOR = "Y";
  ASSERT_NE(h.standard(v.NORMAL), h.standard(v.DEF_NORMAL));
  answer({[&] {
            EXPECT_TRUE(in(14, 57, 18, fresh.NORMAL));
            type("C");
          },
          [&] { type("Y"); },  // the header's question
          [&] { type("S"); },  // " System Default Colors "
          [&] {
            EXPECT_TRUE(in(14, 57, 18, v.DEF_NORMAL));
            EXPECT_TRUE(in(3, 25, 23, v.DEF_BANNER));
            type_key(kEsc);
          }});
  ADUTLMNU(h.app);
  EXPECT_TRUE(all_steps_taken());
}

}  // namespace
}  // namespace plova::testing
