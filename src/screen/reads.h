// screen/ is the text-screen toolkit: the terminal boundary and its ncurses adapter, the
// 80 x 25 screen of cells, colours, the keyboard and its key decoder, reads with pictures,
// light-bar menus, the pick list and the speaker. It stands on base alone.
//
// Form fields and the read that edits them. A procedure places fields, each bound to one of its
// variables, then reads them: the fields are edited in order, each through its picture, and a
// field's variable is written when the field is left. The read ends after the last field, on
// Page Down, or on Esc while the escape switch is on; its fields are then discarded.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "screen/colors.h"
#include "screen/keyboard.h"
#include "screen/modes.h"
#include "screen/picture.h"
#include "screen/screen.h"

namespace plova::rt {

// Runs after the field's edited value has been stored into its variable; false keeps the
// cursor in the field.
using Validation = std::function<bool()>;

// One pending field. The variable must live until the read ends or the fields are cleared.
struct Field {
  int row = 0;
  int col = 0;
  std::string* text = nullptr;  // exactly one of text and number is set
  double* number = nullptr;
  Picture picture;
  Validation valid;
  ColorScheme colors;          // the scheme current when the field was placed
  bool secret = false;         // each filled position shows as a solid block
  bool clear_on_edit = false;  // the first editing key of any kind empties the field first
};

class Reads {
 public:
  Reads(Screen& screen, Keyboard& keyboard, Modes& modes);

  // Places a field at row, col and shows it in the unselected colour. A text field is as wide
  // as its picture's template, or else as its variable; a number field as its picture shows the
  // number (10 positions without one). The returned field stays valid until the read ends;
  // flags set on it (secret, clear_on_edit) show when the read starts.
  Field& get(int row, int col, std::string& text, std::string_view picture = {},
             Validation valid = {});
  Field& get(int row, int col, double& number, std::string_view picture = {},
             Validation valid = {});
  // Places a field right after the text just written: one column after its end, as a field
  // stands after its label.
  Field& get_here(std::string& text, std::string_view picture = {}, Validation valid = {});
  Field& get_here(double& number, std::string_view picture = {}, Validation valid = {});

  // Edits the pending fields and discards them; true when any variable ends up different.
  // The cursor starts in field `first` (0 is the first placed). The key that ended the read
  // is the keyboard's last key (27 after Esc).
  bool read(std::size_t first = 0);
  // Whether the last read changed any variable.
  bool updated() const { return updated_; }
  // Discards the pending fields without reading them.
  void clear_gets() { fields_.clear(); }
  std::size_t pending() const { return fields_.size(); }

 private:
  Field& place(Field field);

  Screen& screen_;
  Keyboard& keyboard_;
  Modes& modes_;
  std::deque<Field> fields_;  // a deque keeps handed-out references valid as fields are added
  bool updated_ = false;
};

}  // namespace plova::rt
