// The table (.DBF) reader. Whatever the file holds, a table that opens can be walked forwards and
// backwards over the same records, its count agrees with the walk, a copy of it reopens with the
// same layout and the same records, and an index built over it walks the same records in key
// order, finds each one's key, and still matches the table when both are opened again, also after
// a record has been appended.
#include "storage/table.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace {

using plova::fuzz::check;
using plova::rt::Table;

struct Visit {
  std::uint32_t recno = 0;
  std::vector<std::string> fields;
  std::string key;
  bool operator==(const Visit&) const = default;
};

Visit visit(const Table& t) {
  Visit v{t.recno(), {}, t.current_key()};
  for (std::size_t i = 0; i < t.fields().size(); ++i) {
    v.fields.push_back(t.field(i));
    check(v.fields.back().size() == t.fields()[i].length, "a field not at its width");
  }
  return v;
}

// The visible records from the first on; a table that opened reads to its end without an error.
std::vector<Visit> walk_forward(Table& t) {
  std::vector<Visit> seen;
  check(static_cast<bool>(t.go_top()), "go_top failed on a table that opened");
  while (!t.eof()) {
    seen.push_back(visit(t));
    check(seen.size() <= t.reccount(), "a forward walk visits more records than there are");
    check(static_cast<bool>(t.skip(1)), "skip(1) failed on a table that opened");
  }
  check(t.recno() == t.reccount() + 1, "eof not past the last record");
  return seen;
}

// The visible records from the last back to the first, listed in forward order.
std::vector<Visit> walk_backward(Table& t) {
  std::vector<Visit> seen;
  check(static_cast<bool>(t.go_bottom()), "go_bottom failed on a table that opened");
  if (t.eof()) return seen;
  for (;;) {
    seen.push_back(visit(t));
    check(seen.size() <= t.reccount(), "a backward walk visits more records than there are");
    check(static_cast<bool>(t.skip(-1)), "skip(-1) failed on a table that opened");
    if (t.bof()) break;
  }
  std::reverse(seen.begin(), seen.end());
  return seen;
}

std::vector<std::uint32_t> recnos(const std::vector<Visit>& visits) {
  std::vector<std::uint32_t> out;
  for (const Visit& v : visits) out.push_back(v.recno);
  return out;
}

std::uint32_t count_of(Table& t) {
  auto n = t.count();
  check(n.is_ok(), "count failed on a table that opened");
  return *n;
}

void check_walks(Table& t, const std::vector<Visit>& forward) {
  check(walk_backward(t) == forward, "the backward walk differs from the forward walk");
  check(count_of(t) == forward.size(), "count differs from the records walked");
}

// A key over the leading fields whose names an expression can hold, within the index's limits.
std::string key_expression_for(const Table& t) {
  std::string expr;
  std::size_t length = 0;
  for (const plova::rt::FieldSpec& f : t.fields()) {
    if (f.name.find_first_of("+() \t") != std::string::npos) continue;
    if (length + f.length > plova::rt::NtxIndex::kMaxKeyLen) break;
    const std::string term = (f.type == 'C' ? "UPPER(" + f.name + ")" : f.name);
    if (expr.size() + term.size() + 1 > plova::rt::NtxIndex::kMaxExpressionLen) break;
    if (!expr.empty()) expr += "+";
    expr += term;
    length += f.length;
    if (expr.size() > 40) break;
  }
  return expr;
}

void check_copy(Table& t, const std::vector<Visit>& visible) {
  const std::string copy_path = plova::fuzz::scratch_path("COPY.DBF");
  check(static_cast<bool>(t.copy_to(copy_path)), "a table that opened cannot be copied");
  auto copy = Table::open(copy_path);
  check(copy.is_ok(), "a copy does not reopen");
  check(copy->fields() == t.fields(), "a copy has another layout");
  check(copy->reccount() == visible.size(), "a copy holds another number of records");
  std::vector<Visit> copied = walk_forward(*copy);
  check(copied.size() == visible.size(), "a copy walks another number of records");
  for (std::size_t i = 0; i < copied.size(); ++i) {
    check(copied[i].fields == visible[i].fields, "a copied record differs");
  }
}

void check_index_order(Table& t, const std::vector<Visit>& in_record_order) {
  const std::vector<Visit> in_key_order = walk_forward(t);
  for (std::size_t i = 1; i < in_key_order.size(); ++i) {
    const Visit& a = in_key_order[i - 1];
    const Visit& b = in_key_order[i];
    check(a.key < b.key || (a.key == b.key && a.recno < b.recno), "index order broken");
  }
  std::vector<std::uint32_t> sorted = recnos(in_key_order);
  std::sort(sorted.begin(), sorted.end());
  check(sorted == recnos(in_record_order), "the index walks other records than the table");
  check_walks(t, in_key_order);
  for (const Visit& v : in_key_order) {
    auto found = t.seek(v.key, false);
    check(found.is_ok() && *found && t.current_key() == v.key, "seek misses a key in the index");
  }
}

void check_index(Table& t, const std::string& path, const std::vector<Visit>& visible) {
  const std::string expr = key_expression_for(t);
  if (expr.empty()) return;
  const std::string index_path = plova::fuzz::scratch_path("T.NTX");
  check(static_cast<bool>(t.index_on(expr, index_path)), "an index cannot be built");
  check_index_order(t, visible);
  check(static_cast<bool>(t.close()), "closing failed");

  auto reopened = Table::open(path, index_path);
  check(reopened.is_ok(), "the table does not reopen with its index");
  check(reopened->index_expression() == expr, "the index lost its expression");
  check_index_order(*reopened, visible);

  // An appended record joins the index, and both files still match when opened again.
  check(static_cast<bool>(reopened->append({{reopened->fields()[0].name, "ZZ"}})),
        "a record cannot be appended");
  const std::uint32_t appended = reopened->recno();
  check(appended == reopened->reccount(), "the appended record is not the last");
  check(static_cast<bool>(reopened->close()), "closing failed");
  auto after = Table::open(path, index_path);
  check(after.is_ok(), "the table does not reopen after an append");
  std::vector<Visit> with_appended = visible;
  check(after->reccount() == appended, "the appended record is lost");
  check(static_cast<bool>(after->go_to(appended)), "the appended record cannot be read");
  with_appended.push_back(visit(*after));
  check_index_order(*after, with_appended);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = plova::fuzz::scratch_path("T.DBF");
  plova::fuzz::write_file(path, std::string_view(reinterpret_cast<const char*>(data), size));
  auto table = Table::open(path);
  if (!table) return 0;
  Table& t = *table;

  t.set_deleted_hidden(false);
  const std::vector<Visit> all = walk_forward(t);
  check(all.size() == t.reccount(), "a walk over every record misses some");
  for (std::size_t i = 0; i < all.size(); ++i) {
    check(all[i].recno == i + 1, "a walk in record order skips a record");
  }
  check_walks(t, all);

  t.set_deleted_hidden(true);
  const std::vector<Visit> visible = walk_forward(t);
  check_walks(t, visible);
  check_copy(t, visible);
  check_index(t, path, visible);
  return 0;
}
