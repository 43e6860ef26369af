// The file an export writes when the user names one (plova-vcard, plova-csv): a pipe or device
// named is written into, anything else is replaced in one step by a new owner-only file, never
// through a link planted at the name (rt::OutputFile). The user knows only the name given, so
// every failure names it with the system's reason.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

namespace plova {

// Runs write on a stream into the file at host_path and puts the file in place when write
// returns no error. Returns write's error, or "cannot write <host_path>: <reason>", or empty.
std::string write_export_file(const std::string& host_path,
                              const std::function<std::string(std::ostream&)>& write);

}  // namespace plova
