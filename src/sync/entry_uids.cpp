#include "sync/entry_uids.h"

#include "app/uid_store.h"
#include "runtime/runtime.h"

namespace plova {
namespace {

class StoreUids final : public EntryUids {
 public:
  StoreUids(App& app, UidStore store) : app_(app), store_(std::move(store)) {}
  ~StoreUids() override { (void)store_.close(); }

  std::string uid_of(uint32_t recno) override {
    rt::Result<EntryIds> ids = store_.row(recno);
    if (!ids) {
      note(ids.status());
      return {};
    }
    return ids->uid;
  }

  CardIdentity identity_of(uint32_t recno) override {
    rt::Result<EntryIds> ids = store_.row(recno);
    if (!ids) {
      note(ids.status());
      return {};
    }
    return {ids->uid, ids->rev, ids->company};
  }

  void added(uint32_t recno, const CardRecord& card, bool uid_taken) override {
    EntryIds ids;
    ids.uid = card.uid.empty() || uid_taken || card.uid.size() > kUidLength ? new_uid() : card.uid;
    ids.fingerprint = record_fingerprint(card.fields);
    ids.name_key = name_fingerprint(card.fields);
    ids.rev = card.rev.empty() ? utc_stamp(app_.rt.clock) : card.rev;
    ids.company = card.company;
    note(store_.put(recno, ids));
  }

  void changed(uint32_t recno, const RecordFields& after) override {
    rt::Result<EntryIds> ids = store_.row(recno);
    if (!ids) return note(ids.status());
    EntryIds now = *ids;
    if (now.uid.empty()) now.uid = new_uid();
    now.fingerprint = record_fingerprint(after);
    now.name_key = name_fingerprint(after);
    now.rev = utc_stamp(app_.rt.clock);
    note(store_.put(recno, now));
  }

  std::string save() override {
    note(store_.flush());
    std::string error = std::move(error_);
    error_.clear();
    return error.empty() ? std::string() : uid_store_name(app_) + ": " + error;
  }

 private:
  void note(const rt::Status& status) {
    if (!status && error_.empty()) error_ = status.message();
  }

  App& app_;
  UidStore store_;
  std::string error_;  // the first failure since the last save
};

}  // namespace

std::string open_entry_uids(App& app, std::unique_ptr<EntryUids>& uids) {
  rt::Result<UidStore> store = reconciled_uid_store(app);
  if (!store) return store.message();
  uids = std::make_unique<StoreUids>(app, std::move(*store));
  return {};
}

}  // namespace plova
