// A 64-bit mixing function and the words of names and addresses: the benchmarks' generated
// data comes from them, the same on every run and every machine, so that two versions can be
// timed and compared on the same entries.
#pragma once

#include <cstdint>

namespace plova::bench {

inline uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

inline constexpr const char* kSyllables[] = {
    "Ab",  "Bar", "Cor", "Dan", "El",  "Fen", "Gar",  "Hol", "Ing", "Jor", "Kel",
    "Lin", "Mor", "Nor", "Ol",  "Per", "Qu",  "Ros",  "Sal", "Tor", "Ul",  "Van",
    "Wes", "Yor", "mac", "son", "ley", "ton", "berg", "ova", "ez",  "ski"};
inline constexpr const char* kFirstNames[] = {
    "Anna",  "Ben", "Clara", "David", "Emma", "Frank", "Grace", "Henry", "Ida",  "Jack",
    "Karen", "Leo", "Mary",  "Nick",  "Olga", "Paul",  "Rita",  "Sam",   "Tina", "Victor"};
inline constexpr const char* kCities[] = {"Springfield", "Riverton", "Lakeside", "Fairview",
                                          "Greenville"};
inline constexpr const char* kStreets[] = {"Main Street", "Oak Avenue", "Elm Road", "Mill Lane",
                                           "Park Way"};

}  // namespace plova::bench
