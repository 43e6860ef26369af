// storage/ keeps data on disk in the published formats: dBASE III tables, their name index, the
// entry sorter and bulk writers that build and copy them, key expressions, and the dBASE memory
// file that holds the settings. It stands on base alone and never reaches a screen or printer.
//
// An index key expression over the fields of a table: terms joined by "+", each a field name or
// UPPER(field name), names in any letter case. The key is the terms' texts at full field width,
// one after another, in code page 437 whatever code page the table stores its text in (so that a
// key made from the text the table hands out is the key its index holds); UPPER changes a-z only,
// so keys compare byte by byte like the text.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/text_encoding.h"

namespace plova::rt {

// Where a field lies in a record buffer (the deletion flag is byte 0).
struct FieldSlice {
  std::string name;
  size_t offset = 0;
  size_t length = 0;
};

class KeyExpression {
 public:
  // Parses text against the table's fields; an unknown field or bad syntax is an error.
  // stored_code_page: the code page the fields' text is stored in, none for code page 437.
  static Result<KeyExpression> parse(std::string_view text, const std::vector<FieldSlice>& fields,
                                     std::shared_ptr<const CodePageMap> stored_code_page = nullptr);

  const std::string& text() const { return text_; }
  size_t key_length() const { return key_length_; }
  // True when the named field takes part in the key (names compared without letter case).
  bool uses_field(std::string_view name) const;
  // The key of a whole record buffer.
  std::string evaluate(std::string_view record) const;
  // The same key written to out (key_length() bytes) straight from a record as stored, a NUL in
  // a field read as a blank.
  void write_key(std::string_view record, char* out) const;

 private:
  struct Term {
    FieldSlice field;
    bool upper = false;
  };
  std::string text_;
  std::vector<Term> terms_;
  size_t key_length_ = 0;
  std::shared_ptr<const CodePageMap> code_page_;
};

// Upper case of a-z only; other bytes (code page 437 letters included) stay as they are.
std::string ascii_upper(std::string_view text);
// Names compared without regard to a-z / A-Z case.
bool same_name(std::string_view a, std::string_view b);

}  // namespace plova::rt
