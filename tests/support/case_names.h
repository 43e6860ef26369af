// Names for the cases of parameterised tests, made from each case's label: a test's name then
// says what it checks and is the same on every build. Without them a case is named by its
// number, and the test list shows the case's raw bytes, heap addresses included.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace plova::testing {

// `label` as a test name: its letters and digits, with each run of other characters as one "_".
inline std::string test_name_of(std::string_view label) {
  std::string name;
  bool gap = false;
  for (char c : label) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      if (gap && !name.empty()) name += '_';
      name += c;
      gap = false;
    } else {
      gap = true;
    }
  }
  return name.empty() ? "_" : name;
}

// The name generator for cases that carry their label as `name`; give such a case type
//   friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
// as well, so that the test list shows the label too.
struct NameFromLabel {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return test_name_of(info.param.name);
  }
};

}  // namespace plova::testing
