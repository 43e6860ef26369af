// Colour selection: keep, take the defaults, or edit the six colour schemes on a sample screen.
// The editor works on nine colour pairs taken from the current schemes and builds the six colour
// settings from them only when it ends with storing; the pickers and samples work on a ColorWork.
#pragma once

#include <string>
#include <string_view>

#include "app/app.h"

namespace plova {

void ADSELCOL(App& app);

// Sets the six current schemes from the colour settings when colour is on, else monochrome.
void choose_color_schemes(App& app);

// The nine colour pairs the editor changes, each a "fg/bg" text.
struct ColorParts {
  std::string TEMP_NT;  // NORMAL standard
  std::string TEMP_NA;  // NORMAL enhanced
  std::string TEMP_NU;  // NORMAL unselected
  std::string TEMP_MT;  // BMENU standard
  std::string TEMP_MA;  // BMENU enhanced
  std::string TEMP_BT;  // BANNER standard
  std::string TEMP_BA;  // BANNER enhanced
  std::string TEMP_BU;  // BANNER unselected
  std::string TEMP_ST;  // SHOW standard
};

// The editor's working variables.
struct ColorWork {
  ColorParts parts;
  std::string TEMP_TEMP;         // the pair being edited
  std::string SAYER;             // its name in the satisfied question
  std::string SW_TYPE = "TEXT";  // "TEXT" or "BACKGROUND"
  std::string TELLER = " CHOOSE COLOR FOR ";
  int LOW_LIMIT = 24;  // pointer columns of the first and last swatch offered
  int UP_LIMIT = 54;
  int KEYER = 0;       // 13 when a colour was chosen, 27 when kept
  std::string HOLDER;  // the chosen colour code
};

// The nine parts as they stand in the current schemes.
ColorParts parts_from_schemes(const SharedState& vars);
// Builds the six colour settings from the nine parts.
void store_parts_as_settings(SharedState& vars, const ColorParts& parts);

// The swatch picker: sets KEYER and, on Enter, HOLDER.
void PICK_COLOR(App& app, ColorWork& work);
// Stores TEMP_TEMP back into part `part` (0 to 8, in editor order), redraws the samples of its
// scheme and asks whether the user is satisfied; the answer is left in ANS.
void STOW_COLOR(App& app, ColorWork& work, int part);

// The samples of the NORMAL, BANNER, BMENU and SHOW parts.
void NORM_SHOW(App& app, const ColorParts& parts);
void BANN_SHOW(App& app, const ColorParts& parts);
void BMNU_SHOW(App& app, const ColorParts& parts);
void SHOW_SHOW(App& app, const ColorParts& parts);

// The 1-based position of the n-th occurrence of `ch` in `text`, or its length plus 1 when it
// occurs fewer than n times.
int ATNEXT(char ch, std::string_view text, int n);

}  // namespace plova
