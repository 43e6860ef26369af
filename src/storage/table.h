// storage/ keeps data on disk in the published formats: dBASE III tables, their name index, the
// entry sorter and bulk writers that build and copy them, key expressions, and the dBASE memory
// file that holds the settings. It stands on base alone and never reaches a screen or printer.
//
// A dBASE III table (.DBF) opened for work: a current record moved in record or index order past
// hidden records, fields read and written in place, bulk copies. Each write is in the file when the
// call returns, and an open index is kept current and stamped, so a cut-short write shows at open.
// A table open for work is locked against other copies of the program, and its file ends after
// its last whole record: a write cut short is taken back before the error is returned.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/file_ops.h"
#include "base/result.h"
#include "base/text_encoding.h"
#include "storage/key_expression.h"
#include "storage/ntx_index.h"

namespace plova::rt {

// One field of a table layout. Types C, N, D and L are stored as text; this system uses C.
struct FieldSpec {
  std::string name;  // at most 10 characters; kept in upper case
  char type = 'C';
  uint8_t length = 0;
  uint8_t decimals = 0;
  friend bool operator==(const FieldSpec&, const FieldSpec&) = default;
};

// Whether a layout holds memo fields (type M), whose text lies in a memo file beside the table.
bool has_memo_fields(const std::vector<FieldSpec>& fields);

// The names of the four fields of a structure table, one record per field of a layout.
inline constexpr std::string_view kStructureFieldName = "FIELD_NAME";
inline constexpr std::string_view kStructureFieldType = "FIELD_TYPE";
inline constexpr std::string_view kStructureFieldLen = "FIELD_LEN";
inline constexpr std::string_view kStructureFieldDec = "FIELD_DEC";

// How a table file stands: which file it is, its length, its last change and the record count
// its header gives. Once anybody has written to the file, its mark is another.
struct FileMark {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_ns = 0;
  uint32_t stated_count = 0;
  friend bool operator==(const FileMark&, const FileMark&) = default;
};

class Table {
 public:
  // Creates (or replaces, atomically) an empty table with the given layout, owner-only where it
  // is new. Links at path: as AtomicFile treats them (replaced, unless kFollow and the user's own).
  static Status create(const std::string& path, const std::vector<FieldSpec>& fields,
                       Links links = Links::kReplace);
  // Creates an empty structure table (FIELD_NAME C10, FIELD_TYPE C1, FIELD_LEN N3, FIELD_DEC N3),
  // a scratch file: a link standing at path is replaced, not followed.
  static Status create_structure_table(const std::string& path);
  // Creates an empty table whose layout is the records of a structure table (deleted ones aside).
  static Status create_from_structure(const std::string& path, const std::string& structure_path,
                                      Links links = Links::kReplace);
  // Reads the layout of a table file without opening it for work.
  static Result<std::vector<FieldSpec>> read_layout(const std::string& path);

  // Opens a table in record order, positioned on its first visible record. The file is locked
  // while it is open (a table another copy holds is an error, "in use by another copy of the
  // program"); a table open for writing loses what stands after its last whole record, a piece
  // of a record that a killed run or a full disk left, keeping the end-of-file mark, and its
  // header counts the whole records that stood past its record count.
  static Result<Table> open(const std::string& path);
  // Opens a table in record order only to read it, as other programs do: no lock is taken (so a
  // table another copy holds opens too) and every write is refused.
  static Result<Table> open_to_read(const std::string& path);
  // Opens a table with an index, in key order. A missing index file is an error of kind kMissing
  // (nothing is created). An index that cannot be read, or that no longer matches the table (other
  // writes, or a write cut short), is rebuilt: with key_expression when one is given (also when
  // the index holds another), else with the expression the index holds.
  static Result<Table> open(const std::string& path, const std::string& index_path,
                            std::string_view key_expression = {});

  Table(Table&& other) noexcept;
  Table& operator=(Table&& other) noexcept;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  ~Table();  // closes; call close() where the result matters

  // Writes what is pending to the index and closes both files. Idempotent.
  Status close();
  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  // Gives the open table's file the name new_path, replacing any file there in one step; the
  // table stays open and locked, so no other copy can take up the file in between.
  Status rename_to(const std::string& new_path);

  // --- Visibility. Records hidden are skipped by every movement, seek, copy and count.
  // Hides (true) or shows records marked deleted; unbinds any switch bound below.
  void set_deleted_hidden(bool hidden);
  // Follows a switch owned by the caller (the run-time modes), read at each test.
  void bind_deleted_switch(const bool* hidden);
  bool deleted_hidden() const;
  // A condition on the current record, evaluated each time a record is tested.
  void set_filter(std::function<bool()> condition);
  void clear_filter();
  bool has_filter() const { return static_cast<bool>(filter_); }

  // --- Movement. Past the last visible record: eof(), recno() == reccount() + 1, blank fields.
  Status go_top();
  Status go_bottom();
  // Positions on recno whatever its visibility; outside 1..reccount() gives eof and an error.
  Status go_to(uint32_t recno);
  // Moves n visible records (negative backwards). Back past the first visible record sets bof()
  // and stays on that record; forward past the last gives eof().
  Status skip(long n = 1);
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  uint32_t recno() const { return eof_ ? count_ + 1 : recno_; }
  // All records, deleted ones included.
  uint32_t reccount() const { return count_; }

  // --- The current record.
  const std::vector<FieldSpec>& fields() const { return specs_; }
  std::optional<size_t> field_index(std::string_view name) const;
  // Where a field lies in a record as stored (the flag byte is offset 0).
  size_t field_offset(size_t index) const { return fields_.at(index).offset; }
  // The field's text at full width (blanks at eof), in code page 437; empty for a name the table
  // lacks.
  std::string field(std::string_view name) const;
  std::string field(size_t index) const;
  bool deleted() const;

  // --- The table's code page. Its language driver (header byte 29) names the code page its
  // text is stored in; the text it hands out and takes in is code page 437 all the same, turned
  // at this boundary (field(), put_field(), append(), replace(), seek()), and index keys are made
  // of that code page 437 text, so that they sort and seek as the text the user sees. Copies keep
  // the byte and the stored bytes.
  uint8_t language_driver() const { return language_driver_; }
  // Whether every character of the code page 437 text is stored as itself, not replaced.
  bool holds(std::string_view text) const;
  // In place: a stored record's bytes (from scan()) as code page 437.
  void to_cp437(char* stored, size_t length) const;

  // Appends a record of blanks and makes it current.
  Status append_blank();
  // Appends a record holding the given fields (the rest blank) with one write, and makes it
  // current: no half-filled record is ever on disk.
  Status append(const std::vector<std::pair<std::string, std::string>>& values);
  // Appends records in batches: `next` fills one record (it comes blank, its flag live; fields are
  // set with put_field) and returns false when there are no more. Each batch of about a
  // megabyte goes to the file with one write and then the header's count, so that a run stopped
  // at any moment leaves only whole records; a failed write takes its batch back. An open index is
  // marked as not matching the table once, before the first batch, and closed: the caller builds
  // it anew, and an index left so by a run cut short is rebuilt when the table is next opened.
  // The table is left at eof. Returns the number appended, or the error that stopped the run (the
  // batches before it stay).
  Result<uint32_t> append_records(const std::function<bool(std::string& record)>& next);
  // Takes the file back to its first `count` records (nothing when it holds no more), its count
  // and end mark written as after a write cut short; an open index is marked as not matching
  // and closed (build it anew). The table is left at eof.
  Status take_back_to(uint32_t count);
  // Lays value (code page 437) into field `index` of a record buffer as replace() would store it.
  void put_field(std::string& record, size_t index, std::string_view value) const;
  // Writes a field of the current record; longer values are cut, shorter ones blank-padded
  // (numbers are right-aligned). Index keys follow at once.
  Status replace(std::string_view name, std::string_view value);
  // Writes several fields with one record write.
  Status replace(const std::vector<std::pair<std::string, std::string>>& values);
  Status mark_deleted();
  Status recall();
  // Forces the written records to the disk (fdatasync), for a record the user is told is saved.
  Status flush();

  // --- Index.
  bool has_index() const { return index_.has_value(); }
  std::string index_expression() const;
  // Builds an index over every record into index_path (replacing any file) and opens it; the
  // table goes to its first visible record in key order.
  Status index_on(std::string_view key_expression, const std::string& index_path);
  // Opens index_path as the table's index, in place of any open one, as open() with an index
  // does: an index that cannot be read or does not match the table is built anew. The table goes
  // to its first visible record in key order.
  Status use_index(const std::string& index_path, std::string_view key_expression);
  // Rebuilds the open index from the table.
  Status reindex();
  // Puts the table in key order without an index file beside it (none open, or one that cannot
  // be written): the order is sorted in memory where it fits, else in unnamed files in
  // scratch_directory. The table goes to its first visible record in that order.
  Status order_without_index_file(std::string_view key_expression,
                                  const std::string& scratch_directory);
  // Finds the first visible record whose key begins with key (compared over key's length).
  // Found: true. Not found: with soft, the first visible record whose key is greater (eof when
  // none); without, eof. Needs an open index.
  Result<bool> seek(std::string_view key, bool soft);
  // The current record's index key, in code page 437 as the index holds it (empty without an
  // index): seek() finds it.
  std::string current_key() const;

  // --- Bulk commands over the visible records in the current order, from the first; each leaves
  // the table at eof. The target of a copy is written apart and then replaces any file there
  // (owner-only where it is new; a link at path as AtomicFile treats it); a
  // copy that keeps memo fields keeps their block numbers and says in its header that it has a
  // memo file, so it reads this table's memo file once it takes this table's name. A copy given
  // `copied` lists there the number each record had in this table, in the order of the copy (so
  // that what others keep about a record by its number can follow it).
  Status copy_to(const std::string& path, const std::vector<std::string>& field_names = {},
                 Links links = Links::kReplace, std::vector<uint32_t>* copied = nullptr);
  // As copy_to() with every field, and with an index on this table's key over the copy at
  // index_path, laid down as the records are written: in key order their keys come sorted, so
  // there is no sort and no second reading of the copy. The index is stamped against the finished
  // copy and put in place of any file at index_path (the index this table has open included, which
  // it goes on reading) once the copy is in place: the copy opens with it as current. Where the
  // records are not copied in key order, or the index cannot be written, only the copy is made,
  // and its index is built when it is opened with one.
  Status copy_with_index(const std::string& path, const std::string& index_path,
                         Links links = Links::kReplace, std::vector<uint32_t>* copied = nullptr);
  // Hands every visible record to sink in the current order, from the first, and leaves the
  // table at eof: the records go_top() and skip(1) would visit, as stored (the flag byte first,
  // NULs in fields read as blanks, text in the table's code page), with their record numbers. The
  // file is read in large blocks, in key order a window of records at a time from the blocks that
  // hold them, so that a table already in key order (after optimize) is read front to back once.
  using RecordSink = std::function<Status(std::string_view record, uint32_t recno)>;
  Status scan(const RecordSink& sink);
  // Appends the records of another table (its hidden deleted records aside while deleted records
  // are hidden here), matching fields by name. Returns the number appended.
  Result<uint32_t> append_from(const std::string& path);
  Result<uint32_t> count();

  // The mark of the table file at path (links followed), read without opening it for work.
  static Result<FileMark> mark_of(const std::string& path);
  // The mark of the open table's file now.
  Result<FileMark> file_mark() const;
  // Where the table leaves its file's mark as it is closed (emptied where the mark cannot be
  // had), so that its user can later tell whether anybody wrote to the file since.
  void bind_close_mark(std::optional<FileMark>* slot) { close_mark_ = slot; }

 private:
  struct Field {
    FieldSpec spec;
    size_t offset = 0;  // in the record buffer, after the flag byte
  };

  Table() = default;
  // for_work: locked, and a writable file loses a partial record at its end; otherwise the file
  // is only read, with no lock.
  static Result<Table> open_file(const std::string& path, bool for_work = true);
  Status cut_partial_tail(uint64_t file_size);
  // Takes the file back to `count` whole records and its end-of-file mark after a write failed,
  // and returns that failure.
  Status cut_back_to(uint32_t count, Status failure);
  Status attach_index(const std::string& index_path, std::string_view key_expression);
  Status rebuild_index(const std::string& index_path, const KeyExpression& expr);
  // The permissions of a new index at index_path.
  mode_t index_mode(const std::string& index_path) const;
  // Copies the chosen fields of the visible records, in the current order, to a new table at
  // path; with index, the copy's index entries go to it as the records go out.
  Status copy_fields(const std::string& path, const std::vector<size_t>& chosen, Links links,
                     NtxIndex::Writer* index, std::vector<uint32_t>* copied);
  Result<KeyExpression> parse_key(std::string_view text) const;
  // A code page 437 value as the field stores it: cut or padded, and in the table's code page.
  std::string stored_value(std::string_view value, const FieldSpec& spec) const;
  std::vector<FieldSlice> slices() const;

  Status read_record(uint32_t recno);
  // Writes the current record in place; when that fails, tries to put `previous` back.
  Status write_current(const std::string& previous);
  Status write_header();
  Status stamp_index();
  Result<IndexStamp> table_stamp() const;
  Status write_new_record(const std::string& record);
  Status store_fields(const std::vector<std::pair<size_t, std::string>>& values);

  bool visible() const;
  Result<uint32_t> count_unfiltered();
  Status scan_in_record_order(const RecordSink& sink);
  Status scan_in_key_order(const RecordSink& sink);
  Result<uint32_t> count_filtered();
  void set_eof();
  // Candidates in the current order; each returns false when there is none.
  Result<bool> load_first();
  Result<bool> load_last();
  Result<bool> load_next();
  Result<bool> load_prev();
  Result<bool> load_entry(const std::optional<IndexEntry>& entry);
  Status index_error();
  // Moves with a loader until a visible record; false when the loader ran out.
  Result<bool> find_visible(Result<bool> (Table::*first)(), Result<bool> (Table::*then)());
  Status position_at_top();

  std::string path_;
  int fd_ = -1;
  bool writable_ = false;
  uint8_t version_ = 0x03;
  uint8_t language_driver_ = 0x01;
  std::shared_ptr<const CodePageMap> code_page_;  // none: code page 437
  uint16_t header_len_ = 0;
  uint16_t record_len_ = 0;
  uint32_t count_ = 0;
  std::vector<Field> fields_;
  std::vector<FieldSpec> specs_;

  uint32_t recno_ = 0;
  bool eof_ = true;
  bool bof_ = true;
  std::string record_;

  bool deleted_hidden_ = true;
  const bool* deleted_switch_ = nullptr;
  std::function<bool()> filter_;

  std::optional<NtxIndex> index_;
  std::optional<KeyExpression> key_;
  std::optional<FileMark>* close_mark_ = nullptr;
};

}  // namespace plova::rt
