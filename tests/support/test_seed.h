// The seed of a test that works with random moments or data. A fresh seed each run, unless the
// environment variable PLOVA_TEST_SEED gives one: a failure names its seed, and running again
// with PLOVA_TEST_SEED set to it replays the same choices.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>

namespace plova::testing {

inline constexpr const char* kSeedVariable = "PLOVA_TEST_SEED";

inline unsigned test_seed() {
  const char* given = std::getenv(kSeedVariable);
  if (given != nullptr && *given != '\0') {
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(given, &end, 10);
    if (errno == 0 && *end == '\0' && value <= 0xFFFFFFFFul) return static_cast<unsigned>(value);
    ADD_FAILURE() << kSeedVariable << " is not a seed: \"" << given << "\"";
  }
  return std::random_device{}();
}

// What a failure message says about the seed, so that the run can be replayed.
inline std::string seed_note(unsigned seed) {
  const std::string number = std::to_string(seed);
  return "seed " + number + " (" + kSeedVariable + "=" + number + " runs it again)";
}

}  // namespace plova::testing
