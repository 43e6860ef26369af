#include "runtime/password_hash.h"

#include <gtest/gtest.h>

namespace plova::rt {
namespace {

TEST(PasswordHash, VerifiesOnlyTheExactPassword) {
  auto hash = hash_password("Abc123");
  ASSERT_TRUE(hash.has_value());
  EXPECT_EQ(hash->find("Abc123"), std::string::npos);
  EXPECT_EQ(hash->rfind("$argon2id$", 0), 0u);
  EXPECT_TRUE(verify_password("Abc123", *hash));
  EXPECT_FALSE(verify_password("abc123", *hash));
  EXPECT_FALSE(verify_password("Abc1234", *hash));
  EXPECT_FALSE(verify_password("", *hash));
}

TEST(PasswordHash, MalformedHashMatchesNothing) {
  EXPECT_FALSE(verify_password("", ""));
  EXPECT_FALSE(verify_password("x", " "));
  EXPECT_FALSE(verify_password("x", "$argon2id$broken"));
}

}  // namespace
}  // namespace plova::rt
