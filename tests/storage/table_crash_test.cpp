// A process appending records is killed at a random moment; the table it leaves opens, holds every
// record whose append had returned, reads the same to dbfread, and its index matches it after
// opening.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <set>

#include "storage/table.h"
#include "storage/table_test_util.h"
#include "support/dbf_peer.h"
#include "support/test_seed.h"

namespace plova::rt {
namespace {

using testing::kNameKey;
using testing::ScratchDir;

// Names that arrive out of key order, so that appends land all over the index.
std::string last_name_for(uint32_t id) { return "N" + std::to_string((id * 7919u) % 10007u); }

// The child: appends records until killed, reporting each finished one on the pipe.
[[noreturn]] void append_forever(const std::string& dbf, const std::string& ntx, int report_fd) {
  auto t = Table::open(dbf, ntx, kNameKey);
  if (!t) ::_exit(2);
  for (uint32_t id = 1;; ++id) {
    if (!t->append_blank()) ::_exit(3);
    if (!t->replace({{"LASTNAME", last_name_for(id)}, {"FIRSTNAME", std::to_string(id)}})) {
      ::_exit(4);
    }
    char line[16];
    const int n = std::snprintf(line, sizeof line, "%08u\n", id);
    if (::write(report_fd, line, static_cast<size_t>(n)) != n) ::_exit(5);
  }
}

std::set<uint32_t> read_reports(int fd) {
  std::string all;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<size_t>(n));
  std::set<uint32_t> ids;
  for (size_t at = 0; at + 9 <= all.size(); at += 9)
    ids.insert(static_cast<uint32_t>(std::stoul(all.substr(at, 8))));
  return ids;
}

void kill_while_appending(std::mt19937& random) {
  ScratchDir dir;
  const std::string dbf = dir.file("PLOVAFIL.DBF");
  const std::string ntx = dir.file("PLOVAFIL.NTX");
  ASSERT_TRUE(Table::create(dbf, testing::name_layout()));
  {
    auto t = Table::open(dbf);
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->index_on(kNameKey, ntx));
  }
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    append_forever(dbf, ntx, pipe_fds[1]);
  }
  ::close(pipe_fds[1]);
  // Let the child get going (its first report), then kill it a random while later.
  pollfd first{pipe_fds[0], POLLIN, 0};
  ASSERT_EQ(::poll(&first, 1, 10000), 1);
  std::uniform_int_distribution<int> delay_us(0, 60000);
  ::usleep(static_cast<useconds_t>(delay_us(random)));
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself with " << WEXITSTATUS(status);
  const std::set<uint32_t> reported = read_reports(pipe_fds[0]);
  ::close(pipe_fds[0]);
  ASSERT_FALSE(reported.empty());

  auto t = Table::open(dbf, ntx, kNameKey);
  ASSERT_TRUE(t) << t.message();
  ASSERT_GE(t->reccount(), *reported.rbegin());
  // Another program reads as many records: no piece of one is left at the end.
  std::string output;
  EXPECT_EQ(plova::testing::dbfread_record_count(dbf, &output), t->reccount()) << output;
  // Every reported record is there, whole, at its record number.
  for (uint32_t id : reported) {
    ASSERT_TRUE(t->go_to(id));
    testing::Person p{last_name_for(id), std::to_string(id), "", ""};
    ASSERT_EQ(t->field("LASTNAME").substr(0, p.last.size()), p.last) << "record " << id;
    ASSERT_EQ(t->field("FIRSTNAME").substr(0, p.first.size()), p.first) << "record " << id;
  }
  // The index holds each record once, under its current key, in key order.
  std::vector<bool> seen(t->reccount() + 1, false);
  std::string previous_key;
  uint32_t previous_recno = 0;
  size_t visited = 0;
  for (Status s = t->go_top(); !t->eof(); s = t->skip(1)) {
    ASSERT_TRUE(s) << s.message();
    const uint32_t r = t->recno();
    ASSERT_FALSE(seen[r]) << "record " << r << " twice";
    seen[r] = true;
    const std::string key = t->current_key();
    ASSERT_TRUE(key > previous_key || (key == previous_key && r > previous_recno)) << "at " << r;
    previous_key = key;
    previous_recno = r;
    ++visited;
  }
  EXPECT_EQ(visited, t->reccount());
  for (uint32_t id : reported) {
    auto found = t->seek(ascii_upper(last_name_for(id)), false);
    ASSERT_TRUE(found);
    EXPECT_TRUE(*found) << "record " << id << " not found by its key";
  }
}

TEST(TableCrash, KilledAppenderLeavesAnOpenableTableAndMatchingIndex) {
  const unsigned seed = plova::testing::test_seed();
  std::mt19937 random(seed);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(plova::testing::seed_note(seed) + ", round " + std::to_string(round));
    kill_while_appending(random);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace plova::rt
