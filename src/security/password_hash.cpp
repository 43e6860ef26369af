#include "security/password_hash.h"

#include <sodium.h>

#include <charconv>
#include <cstdint>

namespace plova::rt {
namespace {

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Takes `prefix` off the front of text; false when text does not begin with it.
bool take(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// Takes a decimal number off the front of text.
bool take_number(std::string_view& text, uint64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

// Whether the hash asks for no more work than the hashes this program writes: memory (in KiB),
// passes and lanes at most the interactive limits. Checking a hash runs its whole cost, so a
// damaged or planted settings file could otherwise make every start-up take gigabytes.
bool within_written_cost(std::string_view hash) {
  uint64_t memory_kib = 0;
  uint64_t passes = 0;
  uint64_t lanes = 0;
  if (!take(hash, "$argon2id$") && !take(hash, "$argon2i$")) return false;
  if (!take(hash, "v=19$m=") || !take_number(hash, memory_kib) || !take(hash, ",t=") ||
      !take_number(hash, passes) || !take(hash, ",p=") || !take_number(hash, lanes) ||
      !take(hash, "$")) {
    return false;
  }
  return memory_kib <= crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024 &&
         passes <= crypto_pwhash_OPSLIMIT_INTERACTIVE && lanes == 1;
}

}  // namespace

std::optional<std::string> hash_password(std::string_view password) {
  if (!sodium_ready()) return std::nullopt;
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(),
                        crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    return std::nullopt;
  }
  return std::string(out);
}

bool verify_password(std::string_view password, std::string_view hash) {
  if (!sodium_ready() || hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  if (!within_written_cost(hash)) return false;
  std::string terminated(hash);
  return crypto_pwhash_str_verify(terminated.c_str(), password.data(), password.size()) == 0;
}

}  // namespace plova::rt
