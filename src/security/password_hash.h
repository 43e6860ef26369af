// security/ keeps secrets out of the clear: the start-up password is kept as a slow salted
// hash (libsodium). It stands on base alone.
//
// Password hashing for the start-up password: an Argon2id hash string (interactive limits), so
// that the settings file never holds the password itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plova::rt {

// The hash string of `password`, or nothing when hashing failed (out of memory).
std::optional<std::string> hash_password(std::string_view password);

// True when `password` matches `hash`; a malformed hash matches nothing, and so does one that
// asks for more memory or time than the hashes written here (it is not run).
bool verify_password(std::string_view password, std::string_view hash);

}  // namespace plova::rt
