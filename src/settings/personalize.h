// Personal settings: the three personalize screens, their validators, the save step and the
// address-file step that creates a missing address file.
#pragma once

#include <string>

#include "app/app.h"

namespace plova {

// The form's working copies, each blank-padded to its field's width so that a field can be
// typed to its end; they are written back to the settings only by the save step.
struct PersonalizeCopies {
  std::string M_LASTNAME = std::string(22, ' ');
  std::string M_FIRSTNAM = std::string(14, ' ');
  std::string M_INIT = std::string(1, ' ');
  std::string M_ADDR1 = std::string(30, ' ');
  std::string M_ADDR2 = std::string(30, ' ');
  std::string M_CITY = std::string(23, ' ');
  std::string M_STATE = std::string(2, ' ');
  std::string M_ZIP = std::string(5, ' ');
  std::string M_ZIP2 = std::string(4, ' ');
  std::string M_ACDE = std::string(3, ' ');
  std::string M_PHONE_1 = std::string(3, ' ');
  std::string M_PHONE_2 = std::string(4, ' ');
  std::string M_WACDE = std::string(3, ' ');
  std::string M_WPHONE_1 = std::string(3, ' ');
  std::string M_WPHONE_2 = std::string(4, ' ');
  std::string M_PATH = std::string(30, ' ');
  std::string M_REG = std::string(60, ' ');
  std::string M_SIX = std::string(60, ' ');
  std::string M_EIGHT = std::string(60, ' ');
  std::string M_CON = std::string(60, ' ');
  std::string M_BKSP = std::string(60, ' ');
  std::string M_COLOR = std::string(1, ' ');
  double M_COMPORT = 0;
  double M_BAUD = 0;
  std::string M_DIAL_TYP = std::string(1, ' ');
  // Never the password itself: kKeptPassword while the current password is left alone, else
  // what the user typed (blanks remove the password).
  std::string M_PWORD = std::string(6, ' ');
  std::string M_BOOK1 = std::string(30, ' ');
  std::string M_BOOK2 = std::string(30, ' ');
  std::string M_BOOK3 = std::string(30, ' ');
  std::string M_BOOK4 = std::string(30, ' ');
  std::string M_BOOK5 = std::string(30, ' ');

  // "N" nothing changed, "A" owner data or books changed, "B" printer codes changed.
  std::string CHANGED = "N";
};

// Stands in the password field while a password is set and untouched: six solid blocks on the
// screen, and no text the field's picture would let anyone type.
inline const std::string kKeptPassword(6, '\xDB');

// Runs in the mode vars.WAY_ACCESS names ("R" regular, "S" first setup, "D" address file only).
// An abort leaves Esc (27) as the last key.
void ADPERS(App& app);

bool CHKCOM(App& app, double port);
bool CHKDIAL(App& app, const std::string& dial_type);
bool CHKBAUD(App& app, double baud);
// Checks book name `book` (1 to 5) of the form against the other four as they stand.
bool CHKBOOK(App& app, const PersonalizeCopies& copies, int book);

}  // namespace plova
