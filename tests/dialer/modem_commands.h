// The bytes the dialer puts on the line for each modem command: the text, a blank, a carriage
// return and the byte 0 that every send adds; and the runs of commands at its start and end.
#pragma once

#include <string>
#include <string_view>

namespace plova::testing {

inline std::string command_bytes(std::string_view text) {
  return std::string(text) + " \r" + std::string(1, '\0');
}
inline const std::string kReset = command_bytes("ATZ");
inline const std::string kInit = command_bytes("ATE0 M1 Q0 V0 X0 S0=0 S7=60 S11=55");
inline const std::string kHangUp = command_bytes("ATH0");
// The abort blank: any character makes a dialling modem give up.
inline const std::string kAbort = std::string(" ") + std::string(1, '\0');
// Four resets and the set-up on entry; three resets on the way out.
inline const std::string kStartBytes = kReset + kReset + kReset + kReset + kInit;
inline const std::string kLeaveBytes = kReset + kReset + kReset;

}  // namespace plova::testing
