#include "security/password_hash.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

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

// The hash of "Abc123" as this program writes it, with one cost parameter changed.
std::string with_cost(const std::string& written, const std::string& from, const std::string& to) {
  std::string changed = written;
  const std::size_t at = changed.find(from);
  EXPECT_NE(at, std::string::npos) << from << " not in " << written;
  if (at != std::string::npos) changed.replace(at, from.size(), to);
  return changed;
}

// Kilobytes of memory this process has in use now.
long resident_kib() {
  long pages = 0;
  long resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The most memory a child that checks `hash` ever had in use, above what this process has now.
long memory_grown_checking(const std::string& hash) {
  const long before = resident_kib();
  const pid_t child = ::fork();
  if (child == 0) ::_exit(verify_password("Abc123", hash) ? 1 : 0);
  int status = 0;
  rusage usage{};
  EXPECT_EQ(::wait4(child, &status, 0, &usage), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  return usage.ru_maxrss - before;
}

// A damaged or planted settings file may hold a hash that asks for gigabytes and hours: it is
// refused as no match before any of that work is begun.
TEST(PasswordHash, AHashAskingForMoreWorkThanTheProgramWritesIsRefusedUnrun) {
  const std::optional<std::string> written = hash_password("Abc123");
  ASSERT_TRUE(written.has_value());
  ASSERT_NE(written->find("$m=65536,t=2,p=1$"), std::string::npos) << *written;
  // 256 MiB: a check that ran it would have that much in use.
  const long grown = memory_grown_checking(with_cost(*written, "m=65536", "m=262144"));
  ASSERT_LT(grown, 64 * 1024) << "the hash was run (" << grown << " KiB more in use)";
  for (const auto& [from, to] : {std::pair{"m=65536", "m=4194304"},  // 4 GiB
                                 {"t=2", "t=4000"},
                                 {"p=1", "p=64"}}) {
    EXPECT_FALSE(verify_password("Abc123", with_cost(*written, from, to))) << to;
  }
}

}  // namespace
}  // namespace plova::rt
