// The memory-variable file (.MEM): named text, number and logical values in the dBASE III layout.
// A damaged or cut-short file is never applied half-way in silence: the variables read whole come
// back together with an error naming the file and what is wrong.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/result.h"

namespace plova::rt {

// Text (code page 437 bytes, at most 254), number, or logical.
using MemValue = std::variant<std::string, double, bool>;

struct MemVariable {
  std::string name;  // at most 10 characters; saved in upper case
  MemValue value;
  uint8_t width = 10;    // display width of a number
  uint8_t decimals = 0;  // decimals of a number
  friend bool operator==(const MemVariable&, const MemVariable&) = default;
};

// A name against a mask such as "PER_*": '*' any run of characters, '?' one, letters in any case.
bool name_matches_mask(std::string_view name, std::string_view mask);

// Writes the variables, in order, replacing the file at once; the file is readable by its owner
// only.
Status save_mem_file(const std::string& path, const std::vector<MemVariable>& variables);

struct MemRestore {
  std::vector<MemVariable> variables;  // every variable read whole, in file order
  Status status;                       // ok, or what stopped the reading
};
// Reads every variable; a missing file gives kMissing and no variables.
MemRestore restore_mem_file(const std::string& path);

}  // namespace plova::rt
