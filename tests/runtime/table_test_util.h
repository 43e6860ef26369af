// Helpers for the table tests: a scratch directory that removes itself, whole-file reads and
// writes, and a byte-level file damager.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/table.h"

namespace plova::rt::testing {

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "plova-table-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Overwrites bytes of a file in place, as a fault on disk or another program would.
inline void corrupt(const std::string& path, size_t offset, const std::string& bytes) {
  std::string all = read_bytes(path);
  if (all.size() < offset + bytes.size()) all.resize(offset + bytes.size(), '\0');
  all.replace(offset, bytes.size(), bytes);
  write_bytes(path, all);
}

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
