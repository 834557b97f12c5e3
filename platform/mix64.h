// splitmix64's finaliser: spreads every bit of a 64-bit value over all of
// the result. The seam's random numbers, the state hash and the check's
// hash table all mix with it, so they agree on every machine and library.
#pragma once

#include <cstdint>

constexpr uint64_t Mix64(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
