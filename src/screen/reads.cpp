#include "screen/reads.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "screen/keys.h"

namespace plova::rt {
namespace {

constexpr int kNumberWidthWithoutPicture = 10;
constexpr char kSolidBlock = static_cast<char>(219);

bool is_typed_char(int code) { return code >= 32 && code <= 255; }

// Numbers are typed as text; blanks and thousands commas carry no value.
double parse_number(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c != ' ' && c != ',') digits += c;
  if (!digits.empty() && digits.front() == '+') digits.erase(0, 1);
  double value = 0;
  if (digits.empty()) return 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

enum class Leave { kNext, kPrevious, kWrite, kEscape };

// The edit buffer of one field while the cursor is in it (and the display of a field at rest).
class FieldEditor {
 public:
  explicit FieldEditor(const Field& field) : field_(field) {
    layout();
    load();
    reset();
  }

  bool editable() const { return !positions_.empty(); }
  bool typed_out() const { return typed_out_; }

  // Reads the variable into the buffer.
  void load() {
    buffer_.assign(static_cast<std::size_t>(width_), ' ');
    if (field_.text) {
      buffer_ = field_.text->substr(0, std::min(field_.text->size(), buffer_.size()));
      buffer_.resize(static_cast<std::size_t>(width_), ' ');
    } else {
      std::string shown = format_number(*field_.number, field_.picture);
      if (shown.size() > buffer_.size()) shown.assign(buffer_.size(), '*');
      buffer_.replace(buffer_.size() - shown.size(), shown.size(), shown);
    }
    for (int i = 0; i < width_; ++i)
      if (!is_editable(i)) buffer_[static_cast<std::size_t>(i)] = mask_char(i);
    loaded_ = buffer_;
  }

  // Writes the buffer into the variable. A text variable longer than the field keeps its tail.
  // A number left as it was shown keeps its own value: the picture may show it rounded, or as
  // stars when it does not fit, and reading that back would change a value nobody touched.
  void store() const {
    if (field_.text) {
      std::string value = buffer_;
      if (field_.text->size() > value.size()) value += field_.text->substr(value.size());
      *field_.text = value;
    } else if (buffer_ != loaded_) {
      *field_.number = parse_number(buffer_);
    }
  }

  // Back to the field's start, as on entering it.
  void reset() {
    pos_ = positions_.empty() ? 0 : positions_.front();
    typed_out_ = false;
    clear_armed_ = field_.picture.clear_on_type || field_.number != nullptr || field_.clear_on_edit;
  }

  void draw(Screen& screen, Attr attr) const {
    screen.say_attr(field_.row, field_.col, shown(), attr);
  }
  void place_cursor(Screen& screen) const { screen.move_cursor(field_.row, field_.col + pos_); }

  // A typed character at the cursor. Returns false when the picture refuses it.
  bool type(char typed, bool insert) {
    if (typed_out_) return false;
    if (typed == '.' && to_decimals()) return true;
    bool clearing = clear_armed_;
    int at = clearing ? positions_.front() : pos_;
    std::optional<char> accepted = accept(at, typed);
    if (!accepted) return false;
    if (clearing) blank_all();
    clear_armed_ = false;
    pos_ = at;
    if (insert) shift_right_from(pos_);
    buffer_[static_cast<std::size_t>(pos_)] = *accepted;
    if (pos_ == positions_.back())
      typed_out_ = true;
    else
      pos_ = next_position(pos_);
    return true;
  }

  // The point typed into a number whose picture has one: the whole part typed so far stands
  // right-aligned before the point and the cursor goes to the first decimal.
  bool to_decimals() {
    std::size_t point = field_.number ? field_.picture.mask.find('.') : std::string::npos;
    if (point == std::string::npos) return false;
    const int point_at = static_cast<int>(point);
    if (clear_armed_) blank_all();
    clear_armed_ = false;
    std::string whole;
    for (int p : positions_)
      if (p < point_at && char_at(p) != ' ') whole += char_at(p);
    for (auto it = positions_.rbegin(); it != positions_.rend(); ++it) {
      if (*it > point_at) continue;
      buffer_[static_cast<std::size_t>(*it)] = whole.empty() ? ' ' : whole.back();
      if (!whole.empty()) whole.pop_back();
    }
    auto first_decimal = std::upper_bound(positions_.begin(), positions_.end(), point_at);
    if (first_decimal != positions_.end()) pos_ = *first_decimal;
    return true;
  }

  void left() { move_to(previous_position(pos_)); }
  void right() { move_to(next_position(pos_)); }
  void home() { move_to(positions_.front()); }
  void end() {
    int target = positions_.front();
    for (int p : positions_)
      if (buffer_[static_cast<std::size_t>(p)] != ' ') target = next_position(p);
    move_to(target);
  }
  void word_left() {
    int p = previous_position(pos_);
    while (p != positions_.front() && char_at(p) == ' ') p = previous_position(p);
    while (p != positions_.front() && char_at(previous_position(p)) != ' ')
      p = previous_position(p);
    move_to(p);
  }
  void word_right() {
    int p = pos_;
    while (p != positions_.back() && char_at(p) != ' ') p = next_position(p);
    while (p != positions_.back() && char_at(p) == ' ') p = next_position(p);
    move_to(p);
  }

  void backspace() {
    bool after_last = typed_out_;
    if (edit_clears()) return;
    // Typed to the end, the cursor stands for the place after the last character.
    if (after_last) return delete_at(pos_);
    if (pos_ == positions_.front()) return;
    pos_ = previous_position(pos_);
    delete_at(pos_);
  }
  void del() {
    if (edit_clears()) return;
    delete_at(pos_);
  }
  void clear() {
    edit_clears();
    blank_all();
    move_to(positions_.front());
  }

 private:
  void layout() {
    const std::string& mask = field_.picture.mask;
    if (field_.text)
      width_ = static_cast<int>(mask.empty() ? field_.text->size() : mask.size());
    else
      width_ = mask.empty() ? kNumberWidthWithoutPicture : static_cast<int>(mask.size());
    for (int i = 0; i < width_; ++i)
      if (is_editable(i)) positions_.push_back(i);
  }

  char mask_char(int i) const {
    const std::string& mask = field_.picture.mask;
    return static_cast<std::size_t>(i) < mask.size() ? mask[static_cast<std::size_t>(i)] : 'X';
  }
  bool is_editable(int i) const {
    return is_edit_position(field_.picture, static_cast<std::size_t>(i));
  }

  std::optional<char> accept(int at, char typed) const {
    if (field_.number && field_.picture.mask.empty()) {
      bool numeric = (typed >= '0' && typed <= '9') || typed == '-' || typed == '.' || typed == ' ';
      return numeric ? std::optional<char>(typed) : std::nullopt;
    }
    return accept_char(field_.picture, static_cast<std::size_t>(at), typed);
  }

  std::string shown() const {
    if (!field_.secret) return buffer_;
    std::string out = buffer_;
    for (int p : positions_)
      if (out[static_cast<std::size_t>(p)] != ' ') out[static_cast<std::size_t>(p)] = kSolidBlock;
    return out;
  }

  char char_at(int p) const { return buffer_[static_cast<std::size_t>(p)]; }

  int next_position(int p) const {
    auto it = std::upper_bound(positions_.begin(), positions_.end(), p);
    return it == positions_.end() ? positions_.back() : *it;
  }
  int previous_position(int p) const {
    auto it = std::lower_bound(positions_.begin(), positions_.end(), p);
    return it == positions_.begin() ? positions_.front() : *std::prev(it);
  }

  void move_to(int p) {
    pos_ = p;
    typed_out_ = false;
    // Moving first means the user means to edit what is there, not to replace it.
    if (!field_.clear_on_edit) clear_armed_ = false;
  }

  // The password kind of field: its first edit of any kind empties it.
  bool edit_clears() {
    bool clears = clear_armed_ && field_.clear_on_edit;
    clear_armed_ = false;
    typed_out_ = false;
    if (clears) {
      blank_all();
      pos_ = positions_.front();
    }
    return clears;
  }

  void blank_all() {
    for (int p : positions_) buffer_[static_cast<std::size_t>(p)] = ' ';
  }
  void shift_right_from(int from) {
    for (std::size_t i = positions_.size() - 1; i > 0 && positions_[i] > from; --i)
      buffer_[static_cast<std::size_t>(positions_[i])] =
          buffer_[static_cast<std::size_t>(positions_[i - 1])];
  }
  void delete_at(int at) {
    auto it = std::find(positions_.begin(), positions_.end(), at);
    for (; it != positions_.end() && std::next(it) != positions_.end(); ++it)
      buffer_[static_cast<std::size_t>(*it)] = buffer_[static_cast<std::size_t>(*std::next(it))];
    buffer_[static_cast<std::size_t>(positions_.back())] = ' ';
  }

  const Field& field_;
  int width_ = 0;
  std::vector<int> positions_;  // the editable columns of the field, ascending
  std::string buffer_;
  std::string loaded_;  // the buffer as the variable filled it
  int pos_ = 0;
  bool typed_out_ = false;
  bool clear_armed_ = false;
};

// A variable's value, to tell afterwards whether the read changed it.
struct Snapshot {
  std::string text;
  double number = 0;
  explicit Snapshot(const Field& f) {
    if (f.text)
      text = *f.text;
    else
      number = *f.number;
  }
  bool same_as(const Field& f) const { return f.text ? text == *f.text : number == *f.number; }
};

// Keeps the cursor shown while a read runs and puts it back however the read ends.
class CursorShown {
 public:
  explicit CursorShown(Screen& screen) : screen_(screen), was_(screen.buffer().cursor_visible) {
    screen_.set_cursor_visible(true);
  }
  ~CursorShown() { screen_.set_cursor_visible(was_); }
  CursorShown(const CursorShown&) = delete;
  CursorShown& operator=(const CursorShown&) = delete;

 private:
  Screen& screen_;
  bool was_;
};

class ReadSession {
 public:
  ReadSession(Screen& screen, Keyboard& keyboard, Modes& modes)
      : screen_(screen), keyboard_(keyboard), modes_(modes) {}

  Leave edit(const Field& field) {
    FieldEditor editor(field);
    if (!editor.editable()) return Leave::kNext;
    // Shown on entering each field, so that a read run by a validation cannot leave it wrong.
    screen_.show_insert_indicator(modes_.insert);
    const Snapshot original(field);
    for (;;) {
      editor.draw(screen_, field.colors.enhanced);
      editor.place_cursor(screen_);
      int key = keyboard_.next_key();
      switch (key) {
        case key::kEsc:
          if (!modes_.escape) break;
          restore(field, original);
          editor.load();
          editor.draw(screen_, field.colors.unselected);
          return Leave::kEscape;
        case key::kEnter:
        case key::kDown:
        case key::kTab:
          if (leave(field, editor)) return Leave::kNext;
          break;
        case key::kUp:
          if (leave(field, editor)) return Leave::kPrevious;
          break;
        case key::kPgDn:
          if (leave(field, editor)) return Leave::kWrite;
          break;
        case key::kIns:
          modes_.insert = !modes_.insert;
          if (modes_.status_line) screen_.show_insert_indicator(modes_.insert);
          break;
        case key::kLeft:
          editor.left();
          break;
        case key::kRight:
          editor.right();
          break;
        case key::kHome:
          editor.home();
          break;
        case key::kEnd:
          editor.end();
          break;
        case key::kCtrlLeft:
          editor.word_left();
          break;
        case key::kCtrlRight:
          editor.word_right();
          break;
        case key::kBackspace:
          editor.backspace();
          break;
        case key::kDel:
          editor.del();
          break;
        case key::kCtrlY:
          editor.clear();
          break;
        default:
          if (is_typed_char(key) && type(editor, static_cast<char>(key)) && leave(field, editor))
            return Leave::kNext;
          break;
      }
    }
  }

 private:
  // True when the character filled the field and the field should now be left.
  bool type(FieldEditor& editor, char typed) {
    if (editor.typed_out()) {
      if (modes_.bell) keyboard_.bell();
      return false;
    }
    if (!editor.type(typed, modes_.insert) || !editor.typed_out()) return false;
    if (modes_.bell) keyboard_.bell();
    return !modes_.confirm;
  }

  bool leave(const Field& field, FieldEditor& editor) {
    editor.store();
    if (field.valid && !field.valid()) {
      editor.load();
      editor.reset();
      return false;
    }
    editor.load();
    editor.draw(screen_, field.colors.unselected);
    return true;
  }

  static void restore(const Field& field, const Snapshot& original) {
    if (field.text)
      *field.text = original.text;
    else
      *field.number = original.number;
  }

  Screen& screen_;
  Keyboard& keyboard_;
  Modes& modes_;
};

}  // namespace

Reads::Reads(Screen& screen, Keyboard& keyboard, Modes& modes)
    : screen_(screen), keyboard_(keyboard), modes_(modes) {}

Field& Reads::place(Field field) {
  field.colors = screen_.scheme();
  fields_.push_back(std::move(field));
  Field& placed = fields_.back();
  FieldEditor(placed).draw(screen_, placed.colors.unselected);
  return placed;
}

Field& Reads::get(int row, int col, std::string& text, std::string_view picture, Validation valid) {
  Field f;
  f.row = row;
  f.col = col;
  f.text = &text;
  f.picture = parse_picture(picture);
  f.valid = std::move(valid);
  return place(std::move(f));
}

Field& Reads::get(int row, int col, double& number, std::string_view picture, Validation valid) {
  Field f;
  f.row = row;
  f.col = col;
  f.number = &number;
  f.picture = parse_picture(picture);
  f.valid = std::move(valid);
  return place(std::move(f));
}

Field& Reads::get_here(std::string& text, std::string_view picture, Validation valid) {
  return get(screen_.text_row(), screen_.text_col() + 1, text, picture, std::move(valid));
}

Field& Reads::get_here(double& number, std::string_view picture, Validation valid) {
  return get(screen_.text_row(), screen_.text_col() + 1, number, picture, std::move(valid));
}

bool Reads::read(std::size_t first) {
  // The read works on its own list, so a validation may place and read fields of its own.
  std::deque<Field> fields = std::move(fields_);
  fields_.clear();
  updated_ = false;
  if (fields.empty()) return false;

  std::vector<Snapshot> before;
  before.reserve(fields.size());
  for (const Field& f : fields) before.emplace_back(f);

  {
    CursorShown cursor(screen_);
    // Drawn again so that flags set on a field after placing it show from the start.
    for (const Field& f : fields) FieldEditor(f).draw(screen_, f.colors.unselected);
    ReadSession session(screen_, keyboard_, modes_);
    std::size_t i = std::min(first, fields.size() - 1);
    bool done = false;
    while (!done && i < fields.size()) {
      switch (session.edit(fields[i])) {
        case Leave::kNext:
          ++i;
          break;
        case Leave::kPrevious:
          i = i == 0 ? 0 : i - 1;
          break;
        case Leave::kWrite:
        case Leave::kEscape:
          done = true;
          break;
      }
    }
    // Insert mode means nothing outside a read, so its indicator goes with the read.
    screen_.show_insert_indicator(false);
  }

  for (std::size_t i = 0; i < fields.size(); ++i)
    if (!before[i].same_as(fields[i])) updated_ = true;
  return updated_;
}

}  // namespace plova::rt
