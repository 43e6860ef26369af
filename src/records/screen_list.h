// The screen list: the entries of a report's selection, three to a screen, before the report
// asks whether to print. It changes neither the file nor the selection; it only moves the
// record pointer, which the calling report sets back before it prints.
#pragma once

#include "app/app.h"

namespace plova {

// The caller has the address file open with its index and its selection as the filter, the
// file on the first selected record, and PNOTES set. On return the file is wherever the list
// left it and the screen shows the list.
void ADSCRDSP(App& app);

// The three column headings of the list over the name, address and telephone columns, written
// on `row` to the screen or, while it is the device, the printer.
void say_list_headings(App& app, int row);

}  // namespace plova
