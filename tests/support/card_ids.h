// vCards with the values each run makes anew written as placeholders: a UID the program made
// (a version 4 UUID) as <uuid>, a REV as <rev>, so that tests compare the rest byte for byte.
#pragma once

#include <regex>
#include <string>

namespace plova::testing {

inline std::string masked_ids(const std::string& cards) {
  static const std::regex uuid(
      "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  static const std::regex rev("REV:[0-9]{8}T[0-9]{6}Z");
  return std::regex_replace(std::regex_replace(cards, uuid, "<uuid>"), rev, "REV:<rev>");
}

}  // namespace plova::testing
