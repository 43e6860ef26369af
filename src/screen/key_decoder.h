// screen/ is the text-screen toolkit: the terminal boundary and its ncurses adapter, the
// 80 x 25 screen of cells, colours, the keyboard and its key decoder, reads with pictures,
// light-bar menus, the pick list and the speaker. It stands on base alone.
//
// Turns the bytes a terminal sends into the key codes of screen/keys.h: control keys, the escape
// sequences of xterm, tmux, screen, rxvt and the Linux console (function keys included), Alt
// with a key (Esc followed at once by its character) and typed text mapped to code page 437.
// Bytes that may still be the start of a sequence (a lone Esc above all) stay pending until
// more bytes arrive or the caller says that the short escape delay has passed.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plova::rt {

class KeyDecoder {
 public:
  // `utf8`: typed text arrives as UTF-8; otherwise each byte above 127 is a Latin-1 character.
  explicit KeyDecoder(bool utf8 = true) : utf8_(utf8) {}

  // Teaches a sequence that this terminal sends for a key (from its terminfo entry); it is
  // tried before the built-in table.
  void add_sequence(std::string_view sequence, int key);

  void feed(std::string_view bytes);
  // The next complete key, oldest first.
  std::optional<int> take();
  // True while bytes are held back because they may begin a sequence.
  bool pending() const { return !input_.empty(); }
  // The escape delay has passed with no more bytes: a held-back Esc is the Esc key, a cut-off
  // sequence is dropped.
  void expire();
  // Forgets everything held back and every key not yet taken.
  void clear();

 private:
  // kOverlong: bytes dropped from a sequence longer than any key's; the rest of its run goes too.
  enum class Outcome { kKey, kSwallow, kIncomplete, kOverlong };
  struct Step {
    Outcome outcome;
    std::size_t length = 0;  // bytes consumed
    int key = 0;
  };
  struct Learned {
    std::string bytes;
    int key;
  };

  void decode(bool final);
  Step decode_one(bool final) const;
  std::optional<Step> decode_learned(bool final) const;
  Step decode_escape(bool final) const;
  Step decode_csi(bool final) const;
  Step decode_ss3(bool final) const;
  Step decode_control(std::uint8_t byte) const;
  Step decode_text(bool final) const;
  Step decode_utf8(bool final) const;

  bool utf8_;
  std::vector<Learned> learned_;
  std::deque<std::uint8_t> input_;
  std::deque<int> keys_;
  // Set while the parameter bytes of an overlong sequence are still arriving.
  bool dropping_overlong_ = false;
};

}  // namespace plova::rt
