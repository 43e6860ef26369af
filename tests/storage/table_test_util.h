// Helpers for the table tests: a small layout with the name key fields, tables of people made
// from it, and walks over a table in both directions.
#pragma once

#include <string>
#include <vector>

#include "storage/table.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace plova::rt::testing {

using plova::testing::corrupt;
using plova::testing::read_file;
using plova::testing::ScratchDir;
using plova::testing::write_file;

inline const char* kNameKey = "UPPER(LASTNAME)+UPPER(FIRSTNAME)+UPPER(MIDINIT)";

// A small layout with the name key fields first, like the address file's.
inline std::vector<FieldSpec> name_layout() {
  return {{"LASTNAME", 'C', 22, 0},
          {"FIRSTNAME", 'C', 14, 0},
          {"MIDINIT", 'C', 1, 0},
          {"BOOK", 'C', 1, 0}};
}

struct Person {
  std::string last, first, init, book;
  bool deleted = false;
};

// Creates a table of people in the order given (record numbers 1, 2, ...).
inline Status make_people(const std::string& path, const std::vector<Person>& people) {
  if (Status s = Table::create(path, name_layout()); !s) return s;
  auto t = Table::open(path);
  if (!t) return t.status();
  for (const Person& p : people) {
    if (Status s = t->append_blank(); !s) return s;
    if (Status s = t->replace(
            {{"LASTNAME", p.last}, {"FIRSTNAME", p.first}, {"MIDINIT", p.init}, {"BOOK", p.book}});
        !s) {
      return s;
    }
    if (p.deleted) {
      if (Status s = t->mark_deleted(); !s) return s;
    }
  }
  return t->close();
}

// Record numbers visited from the top to eof.
inline std::vector<uint32_t> walk(Table& t) {
  std::vector<uint32_t> seen;
  for (Status s = t.go_top(); s && !t.eof() && seen.size() < 1000; s = t.skip(1)) {
    seen.push_back(t.recno());
  }
  return seen;
}

inline std::vector<uint32_t> walk_back(Table& t) {
  std::vector<uint32_t> seen;
  for (Status s = t.go_bottom(); s && !t.eof() && !t.bof() && seen.size() < 1000; s = t.skip(-1)) {
    seen.push_back(t.recno());
  }
  return seen;
}

}  // namespace plova::rt::testing
