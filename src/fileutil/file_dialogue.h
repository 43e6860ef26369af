// The screens the file utilities share: the path entry with its "SATISFIED WITH THE ENTRY?"
// confirmation, the error screen for a path that cannot be used, the progress notices, the
// closing key wait, and the header counts written again after the address file changed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/screen_header.h"

namespace plova {

struct PlacedText {
  int row;
  int col;
  std::string text;
};

// The entry screen of one utility: a prompt and the path field on the prompt's row, warnings in
// BANNER, help texts in SHOW on rows 23 and 24 (cleared in BMENU first).
struct PathEntry {
  PlacedText prompt;
  int field_col;
  int chkpath_mode;
  std::vector<PlacedText> warnings;
  std::vector<PlacedText> help;
};

// Reads `path` (blank-padded to the field's width) through the entry screen and the confirmation
// menu until " YES " (true; the path then in capitals without trailing blanks) or Esc (false).
// " NO " shows the entry screen again with the typed path in the field.
bool ask_for_path(App& app, const PathEntry& entry, std::string& path);

// The column from which a text of `length` stands centred on column 40, a half raised.
int centred_on_40(std::size_t length);

// The notice shown while a file is copied: `heading` at row 11, `heading_col` and the file name
// centred on row 12 in BANNER, " PLEASE WAIT! " at row 14 in BLINKR; NORMAL afterwards.
void show_copy_notice(App& app, std::string_view heading, int heading_col,
                      std::string_view file_name);

// " Press ANY KEY to Continue. " at `row`, column 26 in BANNER, then NORMAL, the notice signal
// and a wait for any key.
void wait_after_completion(App& app, int row);

// The error report for a failed step: the operation, the file as the user knows it, and the
// system's reason from the end of a run-time message (whose paths are host or temporary names).
void report_failure(App& app, std::string_view operation, std::string_view file,
                    std::string_view message);

// The error screen for a path that cannot be used; waits for a key.
void show_error_screen(App& app);

// Whether the screen header stopped the caller: the answer "N" or Esc as the last key.
bool header_stopped(App& app);

// Rows 4 to 22 cleared in NORMAL, rows 23 and 24 in BMENU; NORMAL afterwards.
void clear_work_area(App& app);

// The host file a typed DOS name stands for, or empty when its drive is not ready.
std::string host_path_of(App& app, const std::string& typed);

// The common end of the path utilities: the error screen when ERR is "E", the status line off,
// NORMAL, all tables closed.
void end_file_utility(App& app, const std::string& ERR);

// The end of a utility that filled the address file: rows 4 to 13 cleared, the header counts
// (active NUM_RECS, `total`) and `done` at row 11, `done_col`, then " INDEXING  DATABASE " while
// `build_index` runs (its error text is reported), " INDEXING  COMPLETE ", `told` (when there
// is one) centred on row 15 in BANNER, and the key wait.
void index_after_filling(App& app, std::string_view done, int done_col, double total,
                         const std::function<std::string(App&)>& build_index,
                         std::string_view told = {});

// One path utility from start to end: the screen header with `title` (stopped by "N" or Esc,
// closing all tables), the status line on and rows 4 to 24 cleared, the path read through
// `entry` in a field of `width` blanks, then `work` on the confirmed path followed by
// `file_name` (false puts up the error screen), and the common end.
void run_path_utility(App& app, std::string_view title, bool test_files, const PathEntry& entry,
                      std::size_t width, std::string_view file_name,
                      const std::function<bool(App&, const std::string&)>& work);

// Capitals (a-z only) without trailing blanks.
std::string upper_trimmed(std::string_view text);

inline constexpr const char* kPressAnyKey = " Press ANY KEY to Continue. ";
// Help texts of the path fields.
inline constexpr const char* kTargetPathHelp =
    " ENTER THE TARGET PATH COMPLETE WITH CLOSING \"\\\"  i.e. C:\\yourdir\\ OR  B:\\ ";
inline constexpr const char* kSourcePathHelp =
    " ENTER THE SOURCE PATH COMPLETE WITH CLOSING \"\\\"  i.e. C:\\yourdir\\ OR  B:\\ ";

inline constexpr const char* kEscapeHelp = " OR ENTER  ESC  TO EXIT PROGRAM ";

}  // namespace plova
