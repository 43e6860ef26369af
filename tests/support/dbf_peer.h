// What a DBF reader we did not write (Debian's dbfread) makes of a table file, for tests that
// prove our files read the same to other programs as to us.
#pragma once

#include <string>

#include "support/command.h"

namespace plova::testing {

// Runs dbfread in /usr/bin/python3 on the table file: `script` works on `t`, the file opened
// with the options given.
inline CommandResult run_dbfread(const std::string& path, const std::string& options,
                                 const std::string& script) {
  const std::string program =
      "import sys\nfrom dbfread import DBF\nt = DBF(sys.argv[1], " + options + ")\n" + script;
  return run_command("/usr/bin/python3 -c " + shell_quote(program) + " " + shell_quote(path) +
                     " 2>&1");
}

// The number of records dbfread finds in the table file, live and deleted together (it reads up
// to the end-of-file mark, whatever the header's count says); -1 when it cannot read the file,
// with its output in `output`.
inline long dbfread_record_count(const std::string& path, std::string* output = nullptr) {
  const CommandResult result =
      run_dbfread(path, "encoding='cp437'", "print(len(list(t)) + len(list(t.deleted)))\n");
  if (output != nullptr) *output = result.output;
  if (result.exit_code != 0) return -1;
  try {
    return std::stol(result.output);
  } catch (...) {
    return -1;
  }
}

// Each record's stored bytes as dbfread reads them (its fields' raw bytes one after another),
// the live records first in file order, then the deleted ones, each line "L " or "D " and the
// bytes in hex; empty when it cannot read the file, with its output in `output`.
inline std::string dbfread_raw_records(const std::string& path, std::string* output = nullptr) {
  const CommandResult result = run_dbfread(path, "raw=True",
                                           "for mark, records in (('L', t), ('D', t.deleted)):\n"
                                           "    for r in records:\n"
                                           "        print(mark, b''.join(r.values()).hex())\n");
  if (output != nullptr) *output = result.output;
  return result.exit_code == 0 ? result.output : std::string();
}

}  // namespace plova::testing
