// screen/ is the text-screen toolkit: the terminal boundary and its ncurses adapter, the
// 80 x 25 screen of cells, colours, the keyboard and its key decoder, reads with pictures,
// light-bar menus, the pick list and the speaker. It stands on base alone.
//
// Key codes seen by the procedures. Printable keys arrive as their code page 437 byte; the
// cursor and editing keys use the PC control codes below, whatever terminal they came from.
// Keys without a character of their own (Alt with a key, the function keys) arrive as extended
// codes, above every byte, which no read, menu or pick list takes for a key it knows.
#pragma once

namespace plova::rt::key {

inline constexpr int kNone = 0;
inline constexpr int kHome = 1;
inline constexpr int kCtrlRight = 2;
inline constexpr int kPgDn = 3;
inline constexpr int kRight = 4;
inline constexpr int kUp = 5;
inline constexpr int kEnd = 6;
inline constexpr int kDel = 7;
inline constexpr int kBackspace = 8;
inline constexpr int kTab = 9;
inline constexpr int kEnter = 13;
inline constexpr int kPgUp = 18;
inline constexpr int kLeft = 19;
inline constexpr int kIns = 22;
inline constexpr int kDown = 24;
inline constexpr int kCtrlY = 25;
inline constexpr int kCtrlLeft = 26;
inline constexpr int kEsc = 27;
inline constexpr int kSpace = 32;

// Extended codes. The PC keyboard service reports a key without a character as character 0 with
// the key's scan code; such a key is 256 + that scan code here. Codes 0 to 255 are the control
// keys above and the code page 437 bytes, so an extended code can never be taken for either.
inline constexpr int kFirstExtended = 256;
constexpr int scan_code_key(int scan_code) { return kFirstExtended + scan_code; }
constexpr bool is_extended(int code) { return code >= kFirstExtended; }

// The scan code that the PC keyboard service reports for Alt held with the key that types `c`
// (with or without Shift) on the US keyboard: Alt-Q is 16 ... Alt-M 50, and the digit row has
// codes of its own with Alt, 120 (Alt-1) to 131 (Alt-=). 0 for a character of no such key.
constexpr int alt_scan_code(char c) {
  struct Row {
    const char* keys;
    const char* shifted;
    int first_scan_code;
  };
  constexpr Row kRows[] = {{"1234567890-=", "!@#$%^&*()_+", 0x78},
                           {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
                           {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
                           {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B}};
  for (const Row& row : kRows) {
    for (int i = 0; row.keys[i] != '\0'; ++i) {
      if (row.keys[i] == c || row.shifted[i] == c) return row.first_scan_code + i;
    }
  }
  return 0;
}

// Alt held with the key that types `c`; kNone for a character of no such key. Alt with the
// space bar is no combination on the PC: it gives the blank.
constexpr int alt(char c) {
  if (c == ' ') return kSpace;
  const int scan_code = alt_scan_code(c);
  return scan_code == 0 ? kNone : scan_code_key(scan_code);
}

enum class Modifier { kNone, kShift, kCtrl, kAlt };

// Function key F`n` (1 to 12), alone or with a modifier, by the PC's scan codes: F1 to F10 are
// 59 to 68, with Shift 84 to 93, with Ctrl 94 to 103 and with Alt 104 to 113; F11 and F12 are
// 133 and 134, with Shift 135 and 136, with Ctrl 137 and 138, with Alt 139 and 140. kNone for
// any other `n`.
constexpr int function_key(int n, Modifier modifier = Modifier::kNone) {
  constexpr int kFirstOfTen[] = {0x3B, 0x54, 0x5E, 0x68};
  constexpr int kFirstOfTwo[] = {0x85, 0x87, 0x89, 0x8B};
  const int group = static_cast<int>(modifier);
  if (n >= 1 && n <= 10) return scan_code_key(kFirstOfTen[group] + n - 1);
  if (n == 11 || n == 12) return scan_code_key(kFirstOfTwo[group] + n - 11);
  return kNone;
}

inline constexpr int kF1 = function_key(1);
inline constexpr int kF10 = function_key(10);
inline constexpr int kF12 = function_key(12);

}  // namespace plova::rt::key
