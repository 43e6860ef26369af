#include "storage/key_expression.h"

#include <algorithm>
#include <cstring>

namespace plova::rt {

namespace {

char upper_byte(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> split_terms(std::string_view text) {
  std::vector<std::string_view> terms;
  size_t start = 0;
  for (size_t plus = text.find('+'); plus != std::string_view::npos; plus = text.find('+', start)) {
    terms.push_back(trim_blanks(text.substr(start, plus - start)));
    start = plus + 1;
  }
  terms.push_back(trim_blanks(text.substr(start)));
  return terms;
}

}  // namespace

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), upper_byte);
  return out;
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return upper_byte(x) == upper_byte(y);
         });
}

Result<KeyExpression> KeyExpression::parse(std::string_view text,
                                           const std::vector<FieldSlice>& fields,
                                           std::shared_ptr<const CodePageMap> stored_code_page) {
  KeyExpression expr;
  expr.text_ = std::string(trim_blanks(text));
  expr.code_page_ = std::move(stored_code_page);
  const auto bad = [&](const std::string& why) {
    return Result<KeyExpression>::error("key expression \"" + expr.text_ + "\": " + why,
                                        ErrorKind::kInvalid);
  };
  for (std::string_view term : split_terms(expr.text_)) {
    bool upper = false;
    std::string_view name = term;
    const auto open = term.find('(');
    if (open != std::string_view::npos) {
      if (!same_name(trim_blanks(term.substr(0, open)), "UPPER") || term.back() != ')') {
        return bad("only field names and UPPER(field) are understood");
      }
      upper = true;
      name = trim_blanks(term.substr(open + 1, term.size() - open - 2));
    }
    if (name.empty()) return bad("a term is empty");
    const auto field = std::find_if(fields.begin(), fields.end(),
                                    [&](const FieldSlice& f) { return same_name(f.name, name); });
    if (field == fields.end()) return bad("no field named " + std::string(name));
    expr.terms_.push_back(Term{*field, upper});
    expr.key_length_ += field->length;
  }
  return expr;
}

bool KeyExpression::uses_field(std::string_view name) const {
  return std::any_of(terms_.begin(), terms_.end(),
                     [&](const Term& t) { return same_name(t.field.name, name); });
}

std::string KeyExpression::evaluate(std::string_view record) const {
  std::string key;
  key.reserve(key_length_);
  for (const Term& term : terms_) {
    std::string_view text =
        record.substr(std::min(term.field.offset, record.size()), term.field.length);
    const size_t start = key.size();
    key.append(text);
    key.append(term.field.length - text.size(), ' ');
    if (code_page_) code_page_->to_cp437(key.data() + start, text.size());
    if (term.upper)
      std::transform(key.begin() + static_cast<long>(start), key.end(),
                     key.begin() + static_cast<long>(start), upper_byte);
  }
  return key;
}

void KeyExpression::write_key(std::string_view record, char* out) const {
  for (const Term& term : terms_) {
    const std::string_view text =
        record.substr(std::min(term.field.offset, record.size()), term.field.length);
    if (code_page_) {
      std::replace_copy(text.begin(), text.end(), out, '\0', ' ');
      code_page_->to_cp437(out, text.size());
      if (term.upper) std::transform(out, out + text.size(), out, upper_byte);
    } else {
      for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] == '\0' ? ' ' : text[i];
        out[i] = term.upper ? upper_byte(c) : c;
      }
    }
    std::memset(out + text.size(), ' ', term.field.length - text.size());
    out += term.field.length;
  }
}

}  // namespace plova::rt
