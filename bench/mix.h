// A 64-bit mixing function: the benchmarks' generated data comes from it, the same on every run
// and every machine, so that two versions can be timed and compared on the same entries.
#pragma once

#include <cstdint>

namespace plova::bench {

inline uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace plova::bench
