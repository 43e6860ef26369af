// The UID store beside the address file: each entry keeps its row through what the program does
// (the entry form's writes) and finds it again after what other programs do to the address file
// (records moved, edited, replaced); fields another companion added are kept; the copies made
// for a copy of the address file keep every field.
#include "app/uid_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/address_file.h"
#include "runtime/runtime.h"
#include "storage/table.h"
#include "support/app_harness.h"

namespace plova {
namespace {

using testing::AppHarness;

struct Person {
  std::string last;
  std::string first = {};
  std::string note = {};
  bool deleted = false;
};

class UidStoreTest : public ::testing::Test {
 protected:
  UidStoreTest() {
    h.app.vars.PER_PATH = "C:\\DATA\\";
    std::filesystem::create_directory(h.path("DATA"));
    EXPECT_EQ(create_address_file(h.app), "");
  }

  std::string dbf() const { return h.path("DATA/PLOVAFIL.DBF"); }
  std::string store_path() const { return h.path("DATA/PLOVAFIL.UID"); }

  // Writes the address file anew with these records in this order, as another program would.
  void write_records(const std::vector<Person>& people) {
    ASSERT_TRUE(rt::Table::create(dbf(), address_fields()));
    auto t = rt::Table::open(dbf());
    ASSERT_TRUE(t) << t.message();
    for (const Person& p : people) {
      ASSERT_TRUE(t->append({{"LASTNAME", p.last}, {"FIRSTNAME", p.first}, {"NOTE", p.note}}));
      if (p.deleted) {
        ASSERT_TRUE(t->mark_deleted());
      }
    }
    ASSERT_TRUE(t->close());
  }

  // Reconciles the store as an export does; the UID of each record by its last name ("" for
  // none), and the REV of each.
  std::map<std::string, EntryIds> reconcile() {
    std::map<std::string, EntryIds> out;
    EXPECT_EQ(open_address_file(h.app, false), "");
    auto store = UidStore::open_or_create(store_path());
    EXPECT_TRUE(store) << store.message();
    if (!store) return out;
    EXPECT_EQ(reconcile_uids(h.app, *store), "");
    auto table = rt::Table::open_to_read(dbf());
    EXPECT_TRUE(table);
    table->set_deleted_hidden(false);
    for (rt::Status s = table->go_top(); s && !table->eof(); s = table->skip(1)) {
      auto ids = store->row(table->recno());
      EXPECT_TRUE(ids);
      std::string last = table->field("LASTNAME");
      while (!last.empty() && last.back() == ' ') last.pop_back();
      out[last] = *ids;
    }
    EXPECT_TRUE(store->close());
    h.rt.close_all();
    return out;
  }

  AppHarness h;
};

TEST_F(UidStoreTest, EveryLiveEntryGetsAUidThatTheNextReconcileKeeps) {
  write_records({{"Adams"}, {"Baker", "", "", true}, {"Clark"}});
  auto first = reconcile();
  EXPECT_EQ(first["Adams"].uid.size(), 36u);
  EXPECT_EQ(first["Baker"].uid, "") << "a deleted entry gets none until it is exported";
  EXPECT_NE(first["Adams"].uid, first["Clark"].uid);
  const auto mtime = std::filesystem::last_write_time(store_path());
  EXPECT_EQ(reconcile(), first);
  EXPECT_EQ(std::filesystem::last_write_time(store_path()), mtime) << "nothing to write";
}

TEST_F(UidStoreTest, AfterAnotherProgramChangedTheFileEachEntryFindsItsRowAgain) {
  write_records({{"Adams"}, {"Baker"}, {"Clark"}, {"Drake", "Di"}});
  auto before = reconcile();
  before["Baker"].rev = "20240101T000000Z";
  {
    auto store = UidStore::open(store_path());
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->put(2, before["Baker"]));
    ASSERT_TRUE(store->close());
  }
  // Packed (Adams gone, the others moved up), Drake edited in place of his old record's
  // neighbour, a newcomer, and Clark's note changed where Clark stands now.
  write_records({{"Baker"}, {"Clark", "", "new note"}, {"Zed"}, {"Drake", "Di", "edited"}});
  auto after = reconcile();
  EXPECT_EQ(after["Baker"].uid, before["Baker"].uid) << "moved: found by its fingerprint";
  EXPECT_EQ(after["Baker"].rev, "20240101T000000Z") << "unchanged, so its REV stays";
  EXPECT_NE(after["Clark"].uid, before["Clark"].uid) << "moved and changed: nothing to know it by";
  EXPECT_EQ(after["Drake"].uid, before["Drake"].uid) << "edited at its own place, same name";
  EXPECT_EQ(after["Drake"].rev, "") << "when it changed is not known";
  EXPECT_EQ(after["Zed"].uid.size(), 36u);
  EXPECT_NE(after["Zed"].uid, before["Clark"].uid) << "another name at Clark's old place";
  EXPECT_EQ(after.size(), 4u);
}

TEST_F(UidStoreTest, FieldsAnotherCompanionAddedAreKeptThroughEveryRewrite) {
  write_records({{"Adams"}, {"Baker"}});
  auto ids = reconcile();
  {
    auto store = UidStore::open(store_path());
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->add_fields({{"HREF", 'C', 200, 0}, {"ETAG", 'C', 80, 0}}));
    ASSERT_TRUE(store->put_fields(2, {{"HREF", "/dav/baker.vcf"}, {"ETAG", "\"e2\""}}));
    ASSERT_TRUE(store->close());
  }
  std::filesystem::permissions(store_path(), std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::owner_write |
                                                 std::filesystem::perms::group_read);
  write_records({{"Baker"}, {"Adams"}});  // moved: the store is written anew
  auto moved = reconcile();
  EXPECT_EQ(std::filesystem::status(store_path()).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read)
      << "the new store keeps the old one's permissions";
  EXPECT_EQ(moved["Baker"].uid, ids["Baker"].uid);
  auto store = UidStore::open(store_path());
  ASSERT_TRUE(store);
  EXPECT_EQ(*store->field(1, "HREF"), "/dav/baker.vcf");
  EXPECT_EQ(*store->field(1, "ETAG"), "\"e2\"");
  EXPECT_EQ(*store->field(2, "HREF"), "");

  // A copy for a copy of the address file, in another order, keeps them as well.
  ASSERT_TRUE(store->close());
  const std::string copy_target = h.path("DATA/COPY.UID");
  auto copy = UidStoreCopy::make(store_path(), copy_target, {2, 1, 0});
  ASSERT_TRUE(copy) << copy.message();
  ASSERT_TRUE(copy->has_value());
  EXPECT_TRUE(std::filesystem::exists(uid_store_copy_path(copy_target)));
  ASSERT_TRUE((*copy)->commit());
  EXPECT_FALSE(std::filesystem::exists(uid_store_copy_path(copy_target)));
  auto copied = UidStore::open(copy_target);
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->rows(), 3u);
  EXPECT_EQ(*copied->field(2, "HREF"), "/dav/baker.vcf");
  EXPECT_EQ(copied->row(1)->uid, ids["Adams"].uid);
  EXPECT_EQ(copied->row(3)->uid, "");
}

TEST_F(UidStoreTest, AStoreWithoutAFieldOfOursIsWidenedAndKeepsWhatItHeld) {
  ASSERT_TRUE(rt::Table::create(store_path(), {{"UID", 'C', 40, 0}, {"OTHER", 'C', 5, 0}}));
  {
    auto old = rt::Table::open(store_path());
    ASSERT_TRUE(old);
    ASSERT_TRUE(old->append({{"UID", "kept-uid"}, {"OTHER", "x"}}));
    ASSERT_TRUE(old->close());
  }
  auto store = UidStore::open(store_path());
  ASSERT_TRUE(store) << store.message();
  EXPECT_EQ(store->fields()[0], (rt::FieldSpec{"UID", 'C', kUidLength, 0}));
  EXPECT_EQ(store->row(1)->uid, "kept-uid");
  EXPECT_EQ(*store->field(1, "OTHER"), "x");
  EXPECT_TRUE(store->put(3, {"u3", "", "", "20240101T000000Z", true}));
  EXPECT_EQ(store->rows(), 3u);
  EXPECT_EQ(*store->row(3), (EntryIds{"u3", "", "", "20240101T000000Z", true}));
  EXPECT_EQ(*store->row(2), EntryIds{});
  EXPECT_EQ(*store->row(9), EntryIds{}) << "past the last row";
}

TEST_F(UidStoreTest, TheEntryFormsNoteKeepsTheUidOfTheEntryItChanged) {
  write_records({{"Adams"}, {"Baker"}});
  const RecordFields adams = {"Adams", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""};
  EXPECT_EQ(note_entry_written(h.app, 1, nullptr, adams), "");
  EXPECT_FALSE(std::filesystem::exists(store_path())) << "no store is made by the entry form";

  auto ids = reconcile();
  h.clock.set(2026, 7, 1, 12, 30, 0);
  RecordFields changed = adams;
  changed[14] = "a new note";
  EXPECT_EQ(note_entry_written(h.app, 1, &adams, changed), "");
  RecordFields newcomer = adams;
  newcomer[0] = "Clark";
  EXPECT_EQ(note_entry_written(h.app, 3, nullptr, newcomer), "");
  auto store = UidStore::open(store_path());
  ASSERT_TRUE(store);
  EXPECT_EQ(store->row(1)->uid, ids["Adams"].uid);
  EXPECT_EQ(store->row(1)->fingerprint, record_fingerprint(changed));
  EXPECT_EQ(store->row(1)->rev, utc_stamp(h.clock));
  EXPECT_EQ(store->row(3)->uid.size(), 36u);
  EXPECT_NE(store->row(3)->uid, ids["Baker"].uid);
  ASSERT_TRUE(store->close());
  // A row that spoke of another record before the change (the store is behind the file) is
  // not this entry's: it gets a UID of its own.
  RecordFields stranger = adams;
  stranger[0] = "Stranger";
  EXPECT_EQ(note_entry_written(h.app, 2, &stranger, stranger), "");
  store = UidStore::open(store_path());
  ASSERT_TRUE(store);
  EXPECT_NE(store->row(2)->uid, ids["Baker"].uid);
  EXPECT_EQ(store->row(2)->uid.size(), 36u);
}

TEST(UidText, RevValuesAndFileNames) {
  const std::pair<const char*, const char*> revs[] = {
      {"19951031T222710Z", "19951031T222710Z"},
      {"1995-10-31T22:27:10Z", "19951031T222710Z"},
      {"1995-10-31T23:27:10+01:00", "19951031T222710Z"},
      {"19951031T172710-0500", "19951031T222710Z"},
      {"1995-10-31", "19951031T000000Z"},
      {"1995-13-31", ""},
      {"soon", ""},
      {"", ""}};
  for (const auto& [rev, normal] : revs) EXPECT_EQ(normal_rev(rev), normal) << rev;

  EXPECT_EQ(vdir_file_name("f81d4fae-7dec-11d0-a765-00a0c91e6bf6"),
            "f81d4fae-7dec-11d0-a765-00a0c91e6bf6.vcf");
  EXPECT_EQ(vdir_file_name("a_b.c+d"), "a_b.c+d.vcf");
  for (const char* unsafe : {"urn:uuid:1", "a/b", "../up", ".hidden", "x@example.com", ""}) {
    const std::string name = vdir_file_name(unsafe);
    EXPECT_EQ(name.size(), 36u) << unsafe;
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), 32u) << unsafe;
  }
  EXPECT_NE(vdir_file_name("a/b"), vdir_file_name("a/c"));
  EXPECT_EQ(backup_uid_store_name("A:\\PLOVAFIL.HLD"), "A:\\PLOVAFIL.HLU");
}

}  // namespace
}  // namespace plova
