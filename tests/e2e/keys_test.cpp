// Keys as today's terminals send them, typed into the real program: Alt with a letter arrives as
// Esc and the letter at once, a function key as an escape sequence.
#include <gtest/gtest.h>

#include <string>

#include "e2e/tmux_session.h"

namespace plova::e2e {
namespace {

const auto kTitle = shows(24, 0, U"Press any key to continue...");
const auto kFirstSetup = shows(5, 27, U" PERSONAL & COMPUTER DATA ");
const auto kMainMenu = shows(20, 25, U" Exit System to DOS ");
const auto kQuitQuestion = shows(12, 18, U"ARE YOU SURE THAT YOU WISH TO QUIT (Y,N) ? ");

TEST(Keys, F1EndsTheTitleAndAltAInTheFirstSetupNeitherAbortsNorTypes) {
  TmuxSession tmux;
  tmux.start_recorded(80, 25, shell_quote(PLOVA_BINARY));
  expect_screen(tmux, kTitle, "the title screen");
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
  tmux.start_recorded(80, 25, shell_quote(PLOVA_BINARY));
  expect_screen(tmux, kTitle, "the title screen");
  tmux.send_keys("Space");
  first_setup_owner_only(tmux);
  expect_screen(tmux, kMainMenu, "the main menu");
  // Alt-X opens no quit question; the "q" after it chooses the quick query at once.
  tmux.send_keys("M-x");
  tmux.send_text("q");
  expect_screen(tmux, shows(3, 23, U" TYPE  Y  TO CONTINUE  N  TO EXIT "), "the quick query");
  EXPECT_FALSE(kQuitQuestion(tmux.capture())) << dump_screen(tmux.capture());
  tmux.send_text("N");
  expect_screen(tmux, kMainMenu, "the main menu again");
  tmux.send_keys("Escape");
  expect_screen(tmux, kQuitQuestion, "the quit question after Esc");
  tmux.send_text("Y");
  EXPECT_EQ(tmux.wait_for_file("status"), "0\n");
}

}  // namespace
}  // namespace plova::e2e
