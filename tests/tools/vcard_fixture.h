// A directory as plova leaves it (the settings file with five book names, the data directory
// C:\DATA\ with the address file and its index) in which plova-vcard runs as a user runs it,
// with readers of what it leaves: the records as dbfread reads them, byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/address_file.h"
#include "base/text_encoding.h"
#include "settings/settings_file.h"
#include "storage/table.h"
#include "support/app_harness.h"
#include "support/command.h"
#include "support/files.h"

namespace plova::testing {

// An entry as a user typed it, in UTF-8.
struct Person {
  std::string last{}, first{}, init{}, title{}, addr1{}, addr2{}, city{}, state{}, zip{}, zip2{},
      acde{}, phone{}, wacde{}, wphone{}, note{}, book{};

  std::vector<std::string> fields() const {
    return {last, first, init, title, addr1, addr2,  city, state,
            zip,  zip2,  acde, phone, wacde, wphone, note, book};
  }
};

// An entry with every field filled, in the book Friends.
inline const Person kEveryField = {.last = "Smith",
                                   .first = "John",
                                   .init = "Q",
                                   .title = "Dr.",
                                   .addr1 = "12 Main Street",
                                   .addr2 = "Apt 4",
                                   .city = "Springfield",
                                   .state = "IL",
                                   .zip = "62704",
                                   .zip2 = "1234",
                                   .acde = "217",
                                   .phone = "5550101",
                                   .wacde = "312",
                                   .wphone = "5550202",
                                   .note = "Met at the fair",
                                   .book = "F"};

struct VcardRun {
  int exit_code = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// A file's cards by their FN, each whole; and the UID of each.
struct Cards {
  std::map<std::string, std::string> text;
  std::map<std::string, std::string> uid;
  std::map<std::string, std::string> rev;
};

inline Cards cards_of(std::string file) {
  file = std::regex_replace(file, std::regex("\r\n "), "");  // unfolded
  Cards cards;
  static const std::regex card("BEGIN:VCARD\r\n[\\s\\S]*?END:VCARD\r\n");
  static const std::regex fn("\r\nFN:([^\r]*)\r\n");
  static const std::regex uid("\r\nUID(;VALUE=text)?:([^\r]*)\r\n");
  static const std::regex rev("\r\nREV:([^\r]*)\r\n");
  for (auto it = std::sregex_iterator(file.begin(), file.end(), card); it != std::sregex_iterator();
       ++it) {
    const std::string text = it->str();
    std::smatch m;
    if (!std::regex_search(text, m, fn)) continue;
    const std::string name = m[1];
    cards.text[name] = text;
    if (std::regex_search(text, m, uid)) cards.uid[name] = m[2];
    if (std::regex_search(text, m, rev)) cards.rev[name] = m[1];
  }
  return cards;
}

class VcardCompanionTest : public ::testing::Test {
 protected:
  VcardCompanionTest() {
    SharedState& v = h.app.vars;
    v.PER_PATH = "C:\\DATA\\";
    v.PER_BOOK1 = "Friends";
    v.PER_BOOK2 = "Work";
    v.PER_BOOK3 = "Hobbies";
    v.PER_BOOK4 = "Clients";
    v.PER_BOOK5 = "Neighbours";
    std::filesystem::create_directory(h.path("DATA"));
    EXPECT_EQ(save_settings(h.app), "");
    EXPECT_EQ(create_address_file(h.app), "");
  }

  std::string dbf() const { return h.path("DATA/PLOVAFIL.DBF"); }
  std::string ntx() const { return h.path("DATA/PLOVAFIL.NTX"); }

  // Appends the entries to the address file, each field in code page 437.
  void add(const std::vector<Person>& people) {
    auto to_cp437 = rt::Cp437Converter::open(rt::TextEncoding::kUtf8);
    ASSERT_TRUE(to_cp437);
    auto table = rt::Table::open(dbf(), ntx(), kAddressKey);
    ASSERT_TRUE(table) << table.message();
    for (const Person& p : people) {
      std::vector<std::pair<std::string, std::string>> values;
      const std::vector<std::string> fields = p.fields();
      for (std::size_t i = 0; i < fields.size(); ++i) {
        values.emplace_back(address_fields()[i].name, to_cp437->convert(fields[i]));
      }
      ASSERT_TRUE(table->append(values));
    }
    ASSERT_TRUE(table->close());
  }

  // Empties the address file, as a freshly created one.
  void start_afresh() {
    std::filesystem::remove(dbf());
    std::filesystem::remove(ntx());
    ASSERT_EQ(create_address_file(h.app), "");
  }

  // Runs plova-vcard in the directory with these arguments (each quoted for the shell).
  VcardRun vcard(const std::vector<std::string>& args) const {
    std::string command = "cd " + shell_quote(h.dir.str()) + " && " + PLOVA_VCARD_BINARY;
    for (const std::string& arg : args) command += " " + shell_quote(arg);
    command += " 2>" + shell_quote(h.path("stderr.txt"));
    const CommandResult result = run_command(command);
    return {result.exit_code, result.output, read_file(h.path("stderr.txt"))};
  }

  // The records of a table file as dbfread reads them raw (every byte of every field, deleted
  // records marked), one line per record.
  static std::string dbfread_raw(const std::string& path) {
    const std::string script =
        "import sys\n"
        "from dbfread import DBF\n"
        "t = DBF(sys.argv[1], raw=True)\n"
        "for r in t: print('L', list(r.items()))\n"
        "for r in t.deleted: print('D', list(r.items()))\n";
    const CommandResult result = run_command("/usr/bin/python3 -c " + shell_quote(script) + " " +
                                             shell_quote(path) + " 2>&1");
    return result.exit_code == 0 ? result.output : "dbfread failed: " + result.output;
  }

  // The records of the address file as dbfread reads them in code page 437, trailing blanks
  // stripped, one line per record with its fields between "|", sorted.
  std::vector<std::string> records() const {
    const std::string script =
        "import sys\n"
        "from dbfread import DBF\n"
        "for r in DBF(sys.argv[1], encoding='cp437'): print('|'.join(r.values()))\n";
    const CommandResult result = run_command("/usr/bin/python3 -c " + shell_quote(script) + " " +
                                             shell_quote(dbf()) + " 2>&1");
    std::vector<std::string> lines;
    std::istringstream in(result.output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  AppHarness h;
};

}  // namespace plova::testing
