#include "app/leftovers.h"

#include <algorithm>
#include <cctype>

#include "app/address_file.h"
#include "base/file_lock.h"
#include "base/file_ops.h"
#include "runtime/runtime.h"

namespace plova {
namespace {

// The six characters a temporary file's name ends in (mkstemp's letters and digits).
constexpr std::size_t kUniqueLength = 6;

bool same_letters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// `prefix` (letters in either case) followed by exactly six letters and digits.
bool is_temporary_of(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kUniqueLength) return false;
  if (!same_letters(name.substr(0, prefix.size()), prefix)) return false;
  const std::string_view unique = name.substr(prefix.size());
  return std::all_of(unique.begin(), unique.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

bool is_data_directory_leftover(std::string_view name, std::string_view ADDRBOOK) {
  const std::string base(ADDRBOOK);
  // A file written apart before it replaces another: the address file (reload, a new file),
  // the optimize copy, a backup or an export made in the data directory itself.
  // The UID store and the one beside a backup are made as copies first, under a name of their
  // own, which then takes the store's name.
  for (const char* ext : {".DBF", ".TMP", ".HLD", ".TXT", ".UID", ".UID.TMP", ".HLU", ".HLU.TMP"}) {
    if (is_temporary_of(name, "." + base + ext + ".")) return true;
  }
  return is_temporary_of(name, base + ".NTX.") ||  // an index being built
         is_temporary_of(name, ".ntxsort") ||      // a sort run of the index build
         same_letters(name, base + ".TMP") ||      // the optimize copy itself
         same_letters(name, base + ".UID.TMP") ||  // a copy of the UID store
         same_letters(name, base + ".HLU.TMP");    // and of the one beside a backup
}

bool is_current_directory_leftover(std::string_view name, std::string_view ADDRBOOK) {
  const std::string base(ADDRBOOK);
  // The structure table of a first setup, and a save of the settings files (".plova-mem-" is
  // what older versions named the settings file's).
  return same_letters(name, "BUILDER.DBF") || is_temporary_of(name, ".BUILDER.DBF.") ||
         is_temporary_of(name, "." + base + ".MEM.") ||
         is_temporary_of(name, "." + base + ".INI.") || is_temporary_of(name, ".plova-mem-");
}

std::vector<std::string> remove_leftovers(App& app) {
  std::vector<std::string> removed;
  const auto remove_in = [&](const std::string& directory, const auto& is_ours) {
    for (const std::string& name : rt::remove_unused_files(directory, is_ours)) {
      removed.push_back(directory + "/" + name);
    }
  };
  const std::string ADDRBOOK = app.vars.ADDRBOOK;
  const std::string address_host = address_file_host_path(app);
  const std::string data_dir =
      address_host.empty() ? std::string() : rt::directory_of(address_host);
  const std::string current_dir = app.rt.paths.current_dir();
  if (!data_dir.empty()) {
    remove_in(data_dir, [&](std::string_view name) {
      return is_data_directory_leftover(name, ADDRBOOK) ||
             (rt::same_file(data_dir, current_dir) &&
              is_current_directory_leftover(name, ADDRBOOK));
    });
  }
  if (data_dir.empty() || !rt::same_file(data_dir, current_dir)) {
    remove_in(current_dir,
              [&](std::string_view name) { return is_current_directory_leftover(name, ADDRBOOK); });
  }
  return removed;
}

}  // namespace plova
