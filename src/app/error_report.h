// The error report: a framed box naming the operation, the file as the user typed it and the
// system's reason; it waits for a key and leaves the screen to the caller's redraw.
#pragma once

#include <string_view>

#include "app/app.h"
#include "printing/printer.h"

namespace plova {

void show_error(App& app, std::string_view operation, std::string_view file,
                std::string_view reason);

// The system's reason at the end of a run-time message ("<operation> <path>: <reason>"), whose
// paths are host or temporary names the user never typed; the whole message when it has none.
std::string_view system_reason(std::string_view message);

// At the end of a printout: when a write to the printer failed, shows the error report naming
// the printer and the system's reason and returns true; returns false when everything printed.
bool report_printing_error(App& app);

// Shows the error report for a failed printout: LPT1 with the printer or the PDF file that could
// not be written, and the system's reason.
void report_print_failure(App& app, const rt::PrintResult& failure);

}  // namespace plova
