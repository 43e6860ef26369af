// The colour settings of a user who has turned colour on and kept the system's own schemes, for
// tests that start the program in colour.
#pragma once

#include "app/shared_state.h"

namespace plova::testing {

inline void use_default_color_settings(SharedState& v) {
  v.PER_COLOR = "Y";
  v.PER_NORMAL = v.DEF_NORMAL;
  v.PER_BANNER = v.DEF_BANNER;
  v.PER_BLINKR = v.DEF_BLINKR;
  v.PER_BMENU = v.DEF_BMENU;
  v.PER_SHOW = v.DEF_SHOW;
  v.PER_AMENU = v.DEF_AMENU;
}

}  // namespace plova::testing
