// Entries put straight into the address file that a first setup made in an end-to-end test's
// directory, while the program is not running, for tests that need a filled address book.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/address_file.h"
#include "storage/table.h"

namespace plova::e2e {

// Adds an entry for each last name, first name Pat, to PLOVAFIL.DBF and its index in `dir`.
inline void add_entries(const std::filesystem::path& dir,
                        const std::vector<std::string>& last_names) {
  const std::string table = (dir / "PLOVAFIL.DBF").string();
  const std::string index = (dir / "PLOVAFIL.NTX").string();
  rt::Result<rt::Table> opened = rt::Table::open(table, index, kAddressKey);
  ASSERT_TRUE(opened) << opened.status().message();
  for (const std::string& last : last_names) {
    ASSERT_TRUE(opened.value().append({{"LASTNAME", last}, {"FIRSTNAME", "Pat"}}));
  }
  ASSERT_TRUE(opened.value().close());
}

}  // namespace plova::e2e
