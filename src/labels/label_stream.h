// A stream of one-up labels on continuous stock. Every label, whether it prints four lines or
// eight, starts one pitch after the start of the one before, from printer row 0: LINENO, the
// printer row where the next label starts, only grows, and no page is ejected between labels.
// Before a run, pairs of trial labels let the user line the stock up. A PDF printout is told
// where each label starts, so that it can set each one on the label stock chosen for it.
#pragma once

#include <string>
#include <string_view>

#include "app/app.h"
#include "labels/label_text.h"
#include "labels/printout.h"

namespace plova {

class LabelStream {
 public:
  // pitch: printer rows from the first row of one label to the first row of the next. PRT: the
  // printer set-up string sent in front of the first line of every trial pair.
  LabelStream(App& app, int pitch, std::string PRT)
      : PRT(std::move(PRT)), app_(app), pitch_(pitch) {}

  // Prints the label from LINENO on the printer, then moves LINENO to the next label's start.
  void print(const Label& label);
  // Two trial labels, PRT in front of the first line of the first. After each label's third
  // line the keyboard is polled, and Esc ends the pair there, LINENO on the row after that line.
  void print_trial_pair();

  int LINENO = 0;
  const std::string PRT;

 private:
  // Prints the lines of `label` whose rows lie from first_row to last_row, counted from LINENO;
  // `in_front` goes in front of the first of them.
  void print_rows(const Label& label, int first_row, int last_row, std::string_view in_front);

  App& app_;
  int pitch_;
};

// The loading notice, then the alignment notice with `help_line` on row 24, and trial pairs on
// the printer with the alignment question after each: "N" prints another pair, "Y" accepts
// (true), "Q" or Esc gives up (false); other answers are refused. False also when the printer
// failed. Output is on the screen afterwards.
bool check_alignment(App& app, LabelStream& stream, Printout& printout, std::string_view help_line);

}  // namespace plova
