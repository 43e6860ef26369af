// Keys as today's terminals send them, typed into the real program: Alt with a letter arrives as
// Esc and the letter at once, a function key as an escape sequence.
#include <gtest/gtest.h>

#include <string>

#include "e2e/tmux_session.h"

namespace plova::e2e {
namespace {

const auto kFirstSetup = shows(5, 27, U" PERSONAL & COMPUTER DATA ");
const auto kQuitQuestion = shows(12, 18, U"ARE YOU SURE THAT YOU WISH TO QUIT (Y,N) ? ");

TEST(Keys, F1EndsTheTitleAndAltAInTheFirstSetupNeitherAbortsNorTypes) {
  TmuxSession tmux;
  start_plova(tmux);
  expect_screen(tmux, shows_title_screen, "the title screen");
  tmux.send_keys("F1");
  expect_screen(tmux, kFirstSetup, "the first setup after F1");
  tmux.send_text("Tes");
  tmux.send_keys("M-a");
  tmux.send_text("ter");
  expect_screen(tmux, shows(7, 11, U"Tester "), "the last name typed around Alt-A");
  // A lone Esc is still Esc: it ends the first setup and with it the program.
  tmux.send_keys("Escape");
  EXPECT_EQ(tmux.wait_for_file("status"), "0\n");
}

TEST(Keys, AltXInTheMainMenuDoesNothing) {
  TmuxSession tmux;
  start_plova(tmux);
  pass_title_screen(tmux);
  first_setup_owner_only(tmux);
  expect_main_menu(tmux);
  // Alt-X opens no quit question; the "q" after it chooses the quick query at once.
  tmux.send_keys("M-x");
  tmux.send_text("q");
  expect_screen(tmux, shows(3, 23, U" TYPE  Y  TO CONTINUE  N  TO EXIT "), "the quick query");
  EXPECT_FALSE(kQuitQuestion(tmux.capture())) << dump_screen(tmux.capture());
  tmux.send_text("N");
  quit_from_main_menu(tmux);
}

}  // namespace
}  // namespace plova::e2e
