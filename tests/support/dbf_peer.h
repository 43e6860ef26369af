// What a DBF reader we did not write (Debian's dbfread) makes of a table file, for tests that
// prove our files read the same to other programs as to us.
#pragma once

#include <string>

#include "support/command.h"

namespace plova::testing {

// The number of records dbfread finds in the table file, live and deleted together (it reads up
// to the end-of-file mark, whatever the header's count says); -1 when it cannot read the file,
// with its output in `output`.
inline long dbfread_record_count(const std::string& path, std::string* output = nullptr) {
  const std::string script =
      "import sys\n"
      "from dbfread import DBF\n"
      "t = DBF(sys.argv[1], encoding='cp437')\n"
      "print(len(list(t)) + len(list(t.deleted)))\n";
  const CommandResult result =
      run_command("/usr/bin/python3 -c " + shell_quote(script) + " " + shell_quote(path) + " 2>&1");
  if (output != nullptr) *output = result.output;
  if (result.exit_code != 0) return -1;
  try {
    return std::stol(result.output);
  } catch (...) {
    return -1;
  }
}

}  // namespace plova::testing
