#include "storage/table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/file_lock.h"
#include "base/file_ops.h"
#include "base/work_crew.h"
#include "storage/block_writer.h"
#include "storage/entry_sorter.h"

namespace plova::rt {

namespace {

constexpr uint8_t kVersionNoMemo = 0x03;
constexpr uint8_t kVersionWithMemo = 0x83;
constexpr uint8_t kMemoBit = 0x80;
constexpr uint8_t kLanguageDriverCp437 = 0x01;
constexpr char kHeaderEnd = 0x0D;
constexpr char kFileEnd = 0x1A;
constexpr char kLiveFlag = ' ';
constexpr char kDeletedFlag = '*';
constexpr size_t kHeaderSize = 32;
constexpr size_t kDescriptorSize = 32;
constexpr size_t kMaxFields = 128;
constexpr size_t kMaxRecordLength = 4000;
// Reading and writing in runs of records keeps bulk work to a few system calls.
constexpr size_t kBulkBytes = 64 * 1024;
// Whole-file passes read larger blocks still.
constexpr size_t kScanBlockBytes = 256 * 1024;
// A pass in key order gathers the records into a window of this many bytes at a time (two
// windows: one gathered while the other is handed on), on so many helper threads, each with a
// helper for at least this many blocks of the file.
constexpr size_t kWindowBytes = size_t{3} << 20;
constexpr size_t kGatherHelpers = 6;
constexpr size_t kBlocksPerHelper = 4;
// Records of a window at most this many records apart are read together, with one read of at
// most this many bytes.
constexpr uint32_t kSpanGapRecords = 16;
constexpr size_t kSpanBytes = 64 * 1024;
// Appends in bulk go to the file in batches this large.
constexpr size_t kAppendBatchBytes = 1024 * 1024;
// Copies go out in blocks this large.
constexpr size_t kCopyBlockBytes = 512 * 1024;
// A count looks at one byte of each record, in blocks this large, on so many helper threads,
// each with a helper for at least this many blocks of the file.
constexpr size_t kCountBlockBytes = 256 * 1024;
constexpr size_t kCountHelpers = 3;
constexpr size_t kCountBlocksPerHelper = 16;
// Stamped into the index while a key change is on its way to both files, so that a write cut
// short between them cannot leave an index that looks current.
constexpr IndexStamp kStampInProgress{0xFFFFFFFFu, 0, -1};

void put_u16(std::string& out, size_t at, uint32_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void put_u32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t get_u16(const unsigned char* p) { return p[0] | (p[1] << 8); }
uint32_t get_u32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Date of last update: year - 1900, month, day, from the local calendar.
void put_today(std::string& out, size_t at) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  out[at] = static_cast<char>(local.tm_year & 0xFF);
  out[at + 1] = static_cast<char>(local.tm_mon + 1);
  out[at + 2] = static_cast<char>(local.tm_mday);
}

size_t record_length_of(const std::vector<FieldSpec>& fields) {
  size_t length = 1;
  for (const FieldSpec& f : fields) length += f.length;
  return length;
}

std::string format_header(const std::vector<FieldSpec>& fields, uint32_t count,
                          uint8_t version = kVersionNoMemo,
                          uint8_t language_driver = kLanguageDriverCp437) {
  const size_t header_len = kHeaderSize + kDescriptorSize * fields.size() + 1;
  std::string out(header_len, '\0');
  out[0] = static_cast<char>(version);
  put_today(out, 1);
  put_u32(out, 4, count);
  put_u16(out, 8, static_cast<uint32_t>(header_len));
  put_u16(out, 10, static_cast<uint32_t>(record_length_of(fields)));
  out[29] = static_cast<char>(language_driver);
  size_t offset = 1;
  for (size_t i = 0; i < fields.size(); ++i) {
    const size_t at = kHeaderSize + kDescriptorSize * i;
    out.replace(at, fields[i].name.size(), fields[i].name);
    out[at + 11] = fields[i].type;
    put_u32(out, at + 12, static_cast<uint32_t>(offset));
    out[at + 16] = static_cast<char>(fields[i].length);
    out[at + 17] = static_cast<char>(fields[i].decimals);
    offset += fields[i].length;
  }
  out[header_len - 1] = kHeaderEnd;
  return out;
}

bool is_name_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

Status check_layout(const std::vector<FieldSpec>& fields) {
  const auto bad = [](const std::string& why) { return Status::error(why, ErrorKind::kInvalid); };
  if (fields.empty()) return bad("a table needs at least one field");
  if (fields.size() > kMaxFields) return bad("a table holds at most 128 fields");
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldSpec& f = fields[i];
    const std::string label = "field \"" + f.name + "\": ";
    if (f.name.empty() || f.name.size() > 10) return bad(label + "a name has 1 to 10 characters");
    if (!std::all_of(f.name.begin(), f.name.end(), is_name_char) || f.name[0] < 'A' ||
        f.name[0] > 'Z') {
      return bad(label + "a name is a letter followed by letters, digits or _");
    }
    for (size_t j = 0; j < i; ++j) {
      if (fields[j].name == f.name) return bad(label + "the name is used twice");
    }
    switch (f.type) {
      case 'C':
        if (f.length < 1 || f.length > 254 || f.decimals != 0) return bad(label + "width 1 to 254");
        break;
      case 'N':
        if (f.length < 1 || f.length > 19 || (f.decimals > 0 && f.decimals + 2 > f.length)) {
          return bad(label + "width 1 to 19 with room for the decimals");
        }
        break;
      case 'D':
        if (f.length != 8 || f.decimals != 0) return bad(label + "a date has width 8");
        break;
      case 'L':
        if (f.length != 1 || f.decimals != 0) return bad(label + "a logical has width 1");
        break;
      default:
        return bad(label + "type must be C, N, D or L");
    }
  }
  if (record_length_of(fields) > kMaxRecordLength) return bad("a record holds at most 4000 bytes");
  return Status::ok();
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// A value laid into a field of the given type and width: text left-aligned, numbers right-aligned
// (a number too wide for its field shows as asterisks, as it would on screen).
std::string fit_to_field(std::string_view value, const FieldSpec& spec) {
  if (spec.type == 'N' || spec.type == 'F') {
    const std::string number = trimmed(value);
    if (number.size() > spec.length) return std::string(spec.length, '*');
    return std::string(spec.length - number.size(), ' ') + number;
  }
  std::string out(value.substr(0, spec.length));
  out.resize(spec.length, ' ');
  // Stored as a blank, a NUL reads the same here as in other programs, which may end text there.
  std::replace(out.begin(), out.end(), '\0', ' ');
  return out;
}

// Some writers pad fields with NULs where dBASE pads with blanks; reading them as blanks keeps
// comparisons and index keys the same whoever wrote the file.
void blank_out_nuls(std::string& record) {
  std::replace(record.begin() + 1, record.end(), '\0', ' ');
}

struct ParsedHeader {
  uint8_t version = 0;
  uint8_t language_driver = 0;
  uint32_t stored_count = 0;
  uint16_t header_len = 0;
  uint16_t record_len = 0;
  std::vector<FieldSpec> fields;
};

Status damaged(const std::string& path, const std::string& why) {
  return Status::error("read table " + path + ": " + why, ErrorKind::kDamaged);
}

Result<ParsedHeader> parse_header(int fd, const std::string& path, uint64_t file_size) {
  if (file_size < kHeaderSize) return damaged(path, "file too short for a table header");
  unsigned char head[kHeaderSize];
  if (Status s = read_exact_at(fd, head, sizeof head, 0, path); !s) return s;
  ParsedHeader h;
  h.version = head[0];
  h.language_driver = head[29];
  if ((h.version & 0x07) != 0x03) return damaged(path, "not a dBASE III table");
  h.stored_count = get_u32(head + 4);
  h.header_len = static_cast<uint16_t>(get_u16(head + 8));
  h.record_len = static_cast<uint16_t>(get_u16(head + 10));
  if (h.header_len < kHeaderSize + kDescriptorSize + 1)
    return damaged(path, "no field descriptors");
  const size_t field_count = (h.header_len - kHeaderSize - 1) / kDescriptorSize;
  const size_t terminator_at = kHeaderSize + kDescriptorSize * field_count;
  if (h.header_len - terminator_at > 2)
    return damaged(path, "header length does not fit its fields");
  if (file_size < h.header_len) return damaged(path, "file ends inside the header");

  std::string raw(h.header_len, '\0');
  if (Status s = read_exact_at(fd, raw.data(), raw.size(), 0, path); !s) return s;
  if (raw[terminator_at] != kHeaderEnd) return damaged(path, "field descriptors not terminated");
  size_t length_sum = 1;
  for (size_t i = 0; i < field_count; ++i) {
    const auto* d =
        reinterpret_cast<const unsigned char*>(raw.data() + kHeaderSize + kDescriptorSize * i);
    FieldSpec f;
    size_t name_len = 0;
    while (name_len < 11 && d[name_len] != 0) ++name_len;
    f.name = trimmed(ascii_upper(std::string_view(reinterpret_cast<const char*>(d), name_len)));
    const char type = ascii_upper(std::string(1, static_cast<char>(d[11])))[0];
    if (f.name.empty()) return damaged(path, "field " + std::to_string(i + 1) + " has no name");
    if (type < 'A' || type > 'Z') return damaged(path, "field " + f.name + " has no valid type");
    f.type = type;
    f.length = d[16];
    f.decimals = d[17];
    if (f.length == 0) return damaged(path, "field " + f.name + " has width 0");
    length_sum += f.length;
    h.fields.push_back(std::move(f));
  }
  if (length_sum != h.record_len)
    return damaged(path, "record length is not the sum of the fields");
  return h;
}

// The one-byte code pages of the language drivers that dBASE and its successors write, as iconv
// names them. Code page 437 itself (0x01, and 0x00 of older writers) needs no map; a driver not
// listed here (the double-byte Asian code pages among them) is read as code page 437 too.
struct LanguageDriver {
  uint8_t byte;
  const char* code_page;
};
constexpr LanguageDriver kLanguageDrivers[] = {
    {0x02, "IBM850"},
    {0x03, "WINDOWS-1252"},
    {0x04, "MACINTOSH"},
    {0x08, "IBM865"},
    {0x0A, "IBM850"},
    {0x0E, "IBM850"},
    {0x10, "IBM850"},
    {0x12, "IBM850"},
    {0x14, "IBM850"},
    {0x16, "IBM850"},
    {0x17, "IBM865"},
    {0x1A, "IBM850"},
    {0x1C, "IBM863"},
    {0x1D, "IBM850"},
    {0x1F, "IBM852"},
    {0x22, "IBM852"},
    {0x23, "IBM852"},
    {0x24, "IBM860"},
    {0x25, "IBM850"},
    {0x26, "IBM866"},
    {0x37, "IBM850"},
    {0x40, "IBM852"},
    {0x50, "CP874"},
    {0x57, "WINDOWS-1252"},
    {0x58, "WINDOWS-1252"},
    {0x59, "WINDOWS-1252"},
    {0x64, "IBM852"},
    {0x65, "IBM866"},
    {0x66, "IBM865"},
    {0x67, "IBM861"},
    {0x6A, "CP737"},
    {0x6B, "IBM857"},
    {0x7C, "CP874"},
    {0x7D, "WINDOWS-1255"},
    {0x7E, "WINDOWS-1256"},
    {0x96, "MAC-CYRILLIC"},
    {0x97, "MAC-CENTRALEUROPE"},
    {0xC8, "WINDOWS-1250"},
    {0xC9, "WINDOWS-1251"},
    {0xCA, "WINDOWS-1254"},
    {0xCB, "WINDOWS-1253"},
};

// The map of a language driver's code page, made once for each driver; none for code page 437,
// for a driver not listed, or for a code page the C library does not have.
std::shared_ptr<const CodePageMap> code_page_of(uint8_t language_driver) {
  const LanguageDriver* known = nullptr;
  for (const LanguageDriver& d : kLanguageDrivers) {
    if (d.byte == language_driver) known = &d;
  }
  if (known == nullptr) return nullptr;
  static std::mutex lock;
  static std::array<std::shared_ptr<const CodePageMap>, 256> made;
  static std::array<bool, 256> tried{};
  std::lock_guard<std::mutex> held(lock);
  if (!tried[language_driver]) {
    tried[language_driver] = true;
    auto map = CodePageMap::open(known->code_page);
    if (map) made[language_driver] = std::make_shared<const CodePageMap>(std::move(map.value()));
  }
  return made[language_driver];
}

}  // namespace

bool has_memo_fields(const std::vector<FieldSpec>& fields) {
  return std::any_of(fields.begin(), fields.end(),
                     [](const FieldSpec& f) { return f.type == 'M'; });
}

// --------------------------------------------------------------------------------------------
// Creation

Status Table::create(const std::string& path, const std::vector<FieldSpec>& fields, Links links) {
  std::vector<FieldSpec> upper = fields;
  for (FieldSpec& f : upper) {
    f.name = ascii_upper(f.name);
    f.type = ascii_upper(std::string(1, f.type))[0];
  }
  if (Status s = check_layout(upper); !s) {
    return Status::error("create table " + path + ": " + s.message(), ErrorKind::kInvalid);
  }
  return replace_file_atomically(path, format_header(upper, 0) + kFileEnd, kOwnerOnly, links);
}

Status Table::create_structure_table(const std::string& path) {
  return create(path,
                {{std::string(kStructureFieldName), 'C', 10, 0},
                 {std::string(kStructureFieldType), 'C', 1, 0},
                 {std::string(kStructureFieldLen), 'N', 3, 0},
                 {std::string(kStructureFieldDec), 'N', 3, 0}},
                Links::kReplace);
}

Status Table::create_from_structure(const std::string& path, const std::string& structure_path,
                                    Links links) {
  auto structure = open(structure_path);
  if (!structure) return structure.status();
  for (std::string_view name :
       {kStructureFieldName, kStructureFieldType, kStructureFieldLen, kStructureFieldDec}) {
    if (!structure->field_index(name)) {
      return Status::error(
          "structure table " + structure_path + " has no field " + std::string(name),
          ErrorKind::kInvalid);
    }
  }
  structure->set_deleted_hidden(true);
  std::vector<FieldSpec> fields;
  const auto number = [](const std::string& text, int& out) {
    const std::string t = trimmed(text);
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    return ec == std::errc() && end == t.data() + t.size() && out >= 0 && out <= 255;
  };
  Status moved = structure->go_top();
  for (; moved && !structure->eof(); moved = structure->skip(1)) {
    FieldSpec f;
    f.name = trimmed(structure->field(kStructureFieldName));
    const std::string type = trimmed(structure->field(kStructureFieldType));
    f.type = type.empty() ? ' ' : type[0];
    int length = 0;
    int decimals = 0;
    if (!number(structure->field(kStructureFieldLen), length) ||
        !number(structure->field(kStructureFieldDec), decimals)) {
      return Status::error("structure table " + structure_path + ": field " + f.name +
                               " has no valid width or decimals",
                           ErrorKind::kInvalid);
    }
    f.length = static_cast<uint8_t>(length);
    f.decimals = static_cast<uint8_t>(decimals);
    fields.push_back(std::move(f));
  }
  if (!moved) return moved;
  if (Status s = structure->close(); !s) return s;
  return create(path, fields, links);
}

Result<std::vector<FieldSpec>> Table::read_layout(const std::string& path) {
  auto table = open_file(path, false);
  if (!table) return table.status();
  return table->specs_;
}

// --------------------------------------------------------------------------------------------
// Opening and closing

Result<Table> Table::open_file(const std::string& path, bool for_work) {
  Table t;
  t.path_ = path;
  if (for_work) {
    auto opened = open_locked(path, "open table");
    if (!opened) return opened.status();
    t.fd_ = opened->fd;
    t.writable_ = opened->writable;
  } else {
    t.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (t.fd_ < 0) return system_error("open table", path);
  }
  struct stat st {};
  if (::fstat(t.fd_, &st) != 0) return system_error("open table", path);
  if (!S_ISREG(st.st_mode)) return damaged(path, "not a regular file");
  auto header = parse_header(t.fd_, path, static_cast<uint64_t>(st.st_size));
  if (!header) return header.status();

  t.version_ = header->version;
  t.language_driver_ = header->language_driver;
  t.code_page_ = code_page_of(t.language_driver_);
  t.header_len_ = header->header_len;
  t.record_len_ = header->record_len;
  // The complete records present win over a count that disagrees with the file's length; bytes
  // after an end-of-file mark are not records.
  const uint64_t complete = (static_cast<uint64_t>(st.st_size) - t.header_len_) / t.record_len_;
  uint64_t count = std::min<uint64_t>(header->stored_count, complete);
  if (complete > header->stored_count) {
    char mark = 0;
    const off_t at = t.header_len_ + static_cast<off_t>(header->stored_count) * t.record_len_;
    if (Status s = read_exact_at(t.fd_, &mark, 1, at, path); !s) return s;
    if (mark != kFileEnd) count = complete;
  }
  if (count > 0xFFFFFFFEu) return damaged(path, "too many records");
  t.count_ = static_cast<uint32_t>(count);
  size_t offset = 1;
  for (const FieldSpec& f : header->fields) {
    t.fields_.push_back(Field{f, offset});
    offset += f.length;
  }
  t.specs_ = std::move(header->fields);
  t.set_eof();
  if (for_work && t.writable_ && count == complete) {
    if (Status s = t.cut_partial_tail(static_cast<uint64_t>(st.st_size)); !s) return s;
  }
  // Whole records past the count (a run killed after a batch of records and before its count)
  // are counted in the header too, so that every reader counts the same. A count past the end is
  // left: it tells a file cut short.
  if (for_work && t.writable_ && count > header->stored_count) {
    std::string stated(4, '\0');
    put_u32(stated, 0, t.count_);
    (void)write_whole_at(t.fd_, stated.data(), stated.size(), 4);
  }
  return t;
}

Status Table::cut_partial_tail(uint64_t file_size) {
  const uint64_t end = header_len_ + static_cast<uint64_t>(count_) * record_len_;
  if (file_size <= end) return Status::ok();
  char mark = 0;
  if (Status s = read_exact_at(fd_, &mark, 1, static_cast<off_t>(end), path_); !s) return s;
  if (file_size == end + 1 && mark == kFileEnd) return Status::ok();
  if (::ftruncate(fd_, static_cast<off_t>(end + 1)) != 0) {
    return system_error("cut the unfinished record off", path_, ErrorKind::kWrite);
  }
  if (mark == kFileEnd) return Status::ok();
  return write_all_at(fd_, &kFileEnd, 1, static_cast<off_t>(end), path_);
}

Status Table::cut_back_to(uint32_t count, Status failure) {
  count_ = count;
  const off_t end = header_len_ + static_cast<off_t>(count) * record_len_;
  // Shortening the file frees room, so the end mark fits again even on a full disk; the header
  // count may have been written already.
  if (::ftruncate(fd_, end + 1) == 0) (void)write_whole_at(fd_, &kFileEnd, 1, end);
  (void)write_header();
  return failure;
}

Status Table::rename_to(const std::string& new_path) {
  if (fd_ < 0) return Status::error("table is not open", ErrorKind::kInvalid);
  if (Status s = rename_file(path_, new_path); !s) return s;
  sync_directory_of(new_path);
  path_ = new_path;
  return Status::ok();
}

Result<Table> Table::open(const std::string& path) {
  auto table = open_file(path);
  if (!table) return table;
  if (Status s = table->go_top(); !s) return s;
  return table;
}

Result<Table> Table::open_to_read(const std::string& path) {
  auto table = open_file(path, false);
  if (!table) return table;
  if (Status s = table->go_top(); !s) return s;
  return table;
}

Result<Table> Table::open(const std::string& path, const std::string& index_path,
                          std::string_view key_expression) {
  auto table = open_file(path);
  if (!table) return table;
  if (Status s = table->attach_index(index_path, key_expression); !s) return s;
  if (Status s = table->go_top(); !s) return s;
  return table;
}

Table::Table(Table&& other) noexcept { *this = std::move(other); }

Table& Table::operator=(Table&& other) noexcept {
  if (this == &other) return *this;
  (void)close();
  path_ = std::move(other.path_);
  fd_ = std::exchange(other.fd_, -1);
  writable_ = other.writable_;
  version_ = other.version_;
  language_driver_ = other.language_driver_;
  code_page_ = std::move(other.code_page_);
  header_len_ = other.header_len_;
  record_len_ = other.record_len_;
  count_ = other.count_;
  fields_ = std::move(other.fields_);
  specs_ = std::move(other.specs_);
  recno_ = other.recno_;
  eof_ = other.eof_;
  bof_ = other.bof_;
  record_ = std::move(other.record_);
  deleted_hidden_ = other.deleted_hidden_;
  deleted_switch_ = other.deleted_switch_;
  filter_ = std::move(other.filter_);
  index_ = std::move(other.index_);
  other.index_.reset();
  key_ = std::move(other.key_);
  close_mark_ = std::exchange(other.close_mark_, nullptr);
  return *this;
}

Table::~Table() { (void)close(); }

Status Table::close() {
  Status result;
  if (index_) {
    result = index_->flush();
    index_.reset();
  }
  key_.reset();
  if (fd_ >= 0) {
    if (close_mark_ != nullptr) {
      auto mark = file_mark();
      *close_mark_ = mark ? std::optional<FileMark>(*mark) : std::nullopt;
      close_mark_ = nullptr;
    }
    if (::close(fd_) != 0 && result) result = system_error("close table", path_);
    fd_ = -1;
  }
  filter_ = nullptr;
  return result;
}

namespace {

Result<FileMark> mark_of_descriptor(int fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return system_error("examine table", path);
  unsigned char count[4] = {};
  if (Status s = read_exact_at(fd, count, sizeof count, 4, path); !s) return s;
  return FileMark{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                  static_cast<uint64_t>(st.st_size),
                  static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                  static_cast<uint32_t>(count[0]) | static_cast<uint32_t>(count[1]) << 8 |
                      static_cast<uint32_t>(count[2]) << 16 |
                      static_cast<uint32_t>(count[3]) << 24};
}

}  // namespace

Result<FileMark> Table::mark_of(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return system_error("examine table", path);
  auto mark = mark_of_descriptor(fd, path);
  ::close(fd);
  return mark;
}

Result<FileMark> Table::file_mark() const {
  if (fd_ < 0) return Status::error("table is not open", ErrorKind::kInvalid);
  return mark_of_descriptor(fd_, path_);
}

std::vector<FieldSlice> Table::slices() const {
  std::vector<FieldSlice> out;
  for (const Field& f : fields_) out.push_back(FieldSlice{f.spec.name, f.offset, f.spec.length});
  return out;
}

Result<KeyExpression> Table::parse_key(std::string_view text) const {
  return KeyExpression::parse(text, slices(), code_page_);
}

Status Table::attach_index(const std::string& index_path, std::string_view key_expression) {
  std::optional<KeyExpression> wanted;
  if (!key_expression.empty()) {
    auto parsed = parse_key(key_expression);
    if (!parsed) return parsed.status();
    wanted = std::move(parsed.value());
  }
  auto index = NtxIndex::open(index_path);
  if (!index) {
    if (NtxIndex::is_missing(index.status()) || !file_exists(index_path)) {
      return Status::error("open index " + index_path + ": no such file", ErrorKind::kMissing);
    }
    if (!wanted) {
      return Status::error("open index " + index_path + ": " + index.message(),
                           ErrorKind::kUnreadable);
    }
    return rebuild_index(index_path, *wanted);
  }
  auto stored = parse_key(index->key_expression());
  if (!stored) {
    if (!wanted) return stored.status();
    return rebuild_index(index_path, *wanted);
  }
  KeyExpression expr = wanted ? *wanted : *stored;
  auto now = table_stamp();
  if (!now) return now.status();
  const bool matches = same_name(stored->text(), expr.text()) &&
                       index->key_len() == expr.key_length() && index->stamp() == *now;
  if (!matches) {
    index = Result<NtxIndex>::error("stale");  // closes the old one before it is replaced
    return rebuild_index(index_path, expr);
  }
  index_ = std::move(index.value());
  key_ = std::move(expr);
  return Status::ok();
}

namespace {

// The open file read through a file description of its own (the same file, opened again for
// reading); the descriptor given where that cannot be had.
class OwnDescription {
 public:
  explicit OwnDescription(int fd)
      : own_(::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC)),
        fd_(own_ >= 0 ? own_ : fd) {}
  ~OwnDescription() {
    if (own_ >= 0) ::close(own_);
  }
  OwnDescription(const OwnDescription&) = delete;
  OwnDescription& operator=(const OwnDescription&) = delete;
  int fd() const { return fd_; }

 private:
  int own_;
  int fd_;
};

// A block buffer for each thread that reads stretches of a table, kept between stretches.
std::vector<char>& thread_block(size_t bytes) {
  thread_local std::vector<char> block;
  if (block.size() < bytes) block.resize(bytes);
  return block;
}

void put_u32_le(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The key of every record with its record number, read straight from the file in large blocks;
// stretches of records are read on several threads at once.
class TableKeys final : public EntrySource {
 public:
  TableKeys(int fd, const std::string& path, uint16_t header_len, uint16_t record_len,
            uint32_t count, const KeyExpression& expr)
      : fd_(fd),
        path_(path),
        header_len_(header_len),
        record_len_(record_len),
        count_(count),
        expr_(expr) {}

  Result<size_t> read(size_t index, size_t room, uint8_t* out) override {
    const uint64_t first = static_cast<uint64_t>(index) * room;
    if (first >= count_) return size_t{0};
    const size_t n = static_cast<size_t>(std::min<uint64_t>(room, count_ - first));
    const size_t key_len = expr_.key_length();
    const size_t per_block = std::max<size_t>(1, kScanBlockBytes / record_len_);
    std::vector<char>& block = thread_block(per_block * record_len_);
    for (size_t done = 0; done < n;) {
      const size_t m = std::min(per_block, n - done);
      const off_t at = header_len_ + static_cast<off_t>(first + done) * record_len_;
      if (Status s = read_exact_at(fd_, block.data(), m * record_len_, at, path_); !s) return s;
      for (size_t i = 0; i < m; ++i, out += key_len + 4) {
        expr_.write_key(std::string_view(block.data() + i * record_len_, record_len_),
                        reinterpret_cast<char*>(out));
        const auto recno = static_cast<uint32_t>(first + done + i + 1);
        put_u32_le(out + key_len, recno);
      }
      done += m;
    }
    return n;
  }

  size_t stretches(size_t room) const override { return (count_ + room - 1) / room; }

 private:
  int fd_;
  const std::string& path_;
  uint16_t header_len_;
  uint16_t record_len_;
  uint32_t count_;
  const KeyExpression& expr_;
};

}  // namespace

Status Table::rebuild_index(const std::string& index_path, const KeyExpression& expr) {
  index_.reset();
  key_.reset();
  auto stamp = table_stamp();
  if (!stamp) return stamp.status();
  TableKeys keys(fd_, path_, header_len_, record_len_, count_, expr);
  auto built = NtxIndex::build_from(index_path, expr.text(), expr.key_length(), keys, *stamp,
                                    index_mode(index_path));
  if (!built) return built.status();
  index_ = std::move(built.value());
  key_ = expr;
  return Status::ok();
}

// The index holds every key of the table: nobody may read it who may not read the table, nor
// anybody the owner shut out of an older index.
mode_t Table::index_mode(const std::string& index_path) const {
  struct stat st {};
  mode_t mode = ::fstat(fd_, &st) == 0 ? (st.st_mode & 0666) : 0600;
  if (::stat(index_path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode &= st.st_mode;
  return mode;
}

Status Table::order_without_index_file(std::string_view key_expression,
                                       const std::string& scratch_directory) {
  if (fd_ < 0) return Status::error("table is not open", ErrorKind::kInvalid);
  auto expr = parse_key(key_expression);
  if (!expr) return expr.status();
  index_.reset();
  key_.reset();
  TableKeys keys(fd_, path_, header_len_, record_len_, count_, *expr);
  auto built = NtxIndex::build_scratch_from(scratch_directory, expr->text(), expr->key_length(),
                                            keys, count_);
  if (!built) return built.status();
  index_ = std::move(built.value());
  key_ = std::move(expr.value());
  return go_top();
}

// --------------------------------------------------------------------------------------------
// Visibility

void Table::set_deleted_hidden(bool hidden) {
  deleted_hidden_ = hidden;
  deleted_switch_ = nullptr;
}

void Table::bind_deleted_switch(const bool* hidden) { deleted_switch_ = hidden; }

bool Table::deleted_hidden() const { return deleted_switch_ ? *deleted_switch_ : deleted_hidden_; }

void Table::set_filter(std::function<bool()> condition) { filter_ = std::move(condition); }

void Table::clear_filter() { filter_ = nullptr; }

bool Table::visible() const {
  if (deleted_hidden() && deleted()) return false;
  return !filter_ || filter_();
}

// --------------------------------------------------------------------------------------------
// Movement

void Table::set_eof() {
  eof_ = true;
  recno_ = count_ + 1;
  record_.assign(record_len_, ' ');
}

Status Table::read_record(uint32_t recno) {
  if (fd_ < 0) return Status::error("table is not open", ErrorKind::kInvalid);
  if (recno < 1 || recno > count_) {
    return Status::error(
        "read table " + path_ + ": record " + std::to_string(recno) + " is out of range",
        ErrorKind::kDamaged);
  }
  record_.resize(record_len_);
  const off_t at = header_len_ + static_cast<off_t>(recno - 1) * record_len_;
  if (Status s = read_exact_at(fd_, record_.data(), record_len_, at, path_); !s) {
    set_eof();
    return s;
  }
  blank_out_nuls(record_);
  recno_ = recno;
  eof_ = false;
  return Status::ok();
}

Status Table::index_error() {
  Status s = index_->take_error();
  if (!s) return Status::error("index " + index_->path() + ": " + s.message(), s.kind());
  return Status::ok();
}

Result<bool> Table::load_entry(const std::optional<IndexEntry>& entry) {
  if (!entry) {
    if (Status s = index_error(); !s) return s;
    return false;
  }
  if (entry->recno < 1 || entry->recno > count_) {
    return Status::error(
        "index " + index_->path() + " points past the end of " + path_ + "; reindex it",
        ErrorKind::kDamaged);
  }
  if (Status s = read_record(entry->recno); !s) return s;
  return true;
}

Result<bool> Table::load_first() {
  if (index_) return load_entry(index_->first());
  if (count_ == 0) return false;
  if (Status s = read_record(1); !s) return s;
  return true;
}

Result<bool> Table::load_last() {
  if (index_) return load_entry(index_->last());
  if (count_ == 0) return false;
  if (Status s = read_record(count_); !s) return s;
  return true;
}

Result<bool> Table::load_next() {
  if (eof_) return false;
  if (index_) return load_entry(index_->next_after(IndexEntry{current_key(), recno_}));
  if (recno_ >= count_) return false;
  if (Status s = read_record(recno_ + 1); !s) return s;
  return true;
}

Result<bool> Table::load_prev() {
  if (eof_) return load_last();
  if (index_) return load_entry(index_->prev_before(IndexEntry{current_key(), recno_}));
  if (recno_ <= 1) return false;
  if (Status s = read_record(recno_ - 1); !s) return s;
  return true;
}

Result<bool> Table::find_visible(Result<bool> (Table::*first)(), Result<bool> (Table::*then)()) {
  for (Result<bool> loaded = (this->*first)();; loaded = (this->*then)()) {
    if (!loaded) return loaded;
    if (!*loaded) return false;
    if (visible()) return true;
  }
}

Status Table::go_top() {
  auto found = find_visible(&Table::load_first, &Table::load_next);
  if (!found) return found.status();
  bof_ = !*found;
  if (!*found) set_eof();
  return Status::ok();
}

Status Table::go_bottom() {
  auto found = find_visible(&Table::load_last, &Table::load_prev);
  if (!found) return found.status();
  bof_ = !*found;
  if (!*found) set_eof();
  return Status::ok();
}

Status Table::go_to(uint32_t recno) {
  bof_ = false;
  if (recno < 1 || recno > count_) {
    set_eof();
    return Status::error(
        "go to record " + std::to_string(recno) + " of " + path_ + ": out of range",
        ErrorKind::kInvalid);
  }
  return read_record(recno);
}

Status Table::position_at_top() {
  Status s = go_top();
  bof_ = true;
  return s;
}

Status Table::skip(long n) {
  if (fd_ < 0) return Status::error("table is not open", ErrorKind::kInvalid);
  if (n == 0) return eof_ ? Status::ok() : read_record(recno_);
  if (n > 0) {
    bof_ = false;
    for (long i = 0; i < n && !eof_; ++i) {
      auto found = find_visible(&Table::load_next, &Table::load_next);
      if (!found) return found.status();
      if (!*found) set_eof();
    }
    return Status::ok();
  }
  for (long i = 0; i < -n; ++i) {
    auto found = find_visible(&Table::load_prev, &Table::load_prev);
    if (!found) return found.status();
    if (!*found) return position_at_top();
    bof_ = false;
  }
  return Status::ok();
}

// --------------------------------------------------------------------------------------------
// The current record

std::optional<size_t> Table::field_index(std::string_view name) const {
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (same_name(fields_[i].spec.name, name)) return i;
  }
  return std::nullopt;
}

std::string Table::field(std::string_view name) const {
  const auto i = field_index(name);
  return i ? field(*i) : std::string();
}

std::string Table::field(size_t index) const {
  if (index >= fields_.size()) return std::string();
  const Field& f = fields_[index];
  if (eof_ || record_.size() < f.offset + f.spec.length) return std::string(f.spec.length, ' ');
  std::string text = record_.substr(f.offset, f.spec.length);
  if (code_page_) code_page_->to_cp437(text.data(), text.size());
  return text;
}

std::string Table::stored_value(std::string_view value, const FieldSpec& spec) const {
  std::string stored = fit_to_field(value, spec);
  if (code_page_ && spec.type != 'N' && spec.type != 'F') {
    code_page_->from_cp437(stored.data(), stored.size());
  }
  return stored;
}

bool Table::holds(std::string_view text) const {
  return !code_page_ ||
         std::all_of(text.begin(), text.end(), [&](char c) { return code_page_->holds(c); });
}

void Table::to_cp437(char* stored, size_t length) const {
  if (code_page_) code_page_->to_cp437(stored, length);
}

bool Table::deleted() const { return !eof_ && !record_.empty() && record_[0] == kDeletedFlag; }

std::string Table::current_key() const { return key_ ? key_->evaluate(record_) : std::string(); }

std::string Table::index_expression() const { return key_ ? key_->text() : std::string(); }

Result<IndexStamp> Table::table_stamp() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return system_error("examine table", path_);
  return IndexStamp{count_, static_cast<uint64_t>(st.st_size),
                    static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

Status Table::stamp_index() {
  if (!index_) return Status::ok();
  auto stamp = table_stamp();
  if (!stamp) return stamp.status();
  if (Status s = index_->set_stamp(*stamp); !s) return s;
  return index_->flush();
}

Status Table::write_header() {
  std::string bytes(7, '\0');
  put_today(bytes, 0);
  put_u32(bytes, 3, count_);
  return write_all_at(fd_, bytes.data(), bytes.size(), 1, path_);
}

Status Table::write_current(const std::string& previous) {
  if (fd_ < 0) return Status::error("table is not open", ErrorKind::kInvalid);
  if (!writable_)
    return Status::error("write table " + path_ + ": opened read-only", ErrorKind::kWrite);
  if (eof_)
    return Status::error("write table " + path_ + ": no current record", ErrorKind::kInvalid);
  // Another writer's odd flag byte reads as live; what we write back says so plainly.
  if (record_[0] != kDeletedFlag) record_[0] = kLiveFlag;
  const off_t at = header_len_ + static_cast<off_t>(recno_ - 1) * record_len_;
  if (Status s = write_all_at(fd_, record_.data(), record_len_, at, path_); !s) {
    (void)write_whole_at(fd_, previous.data(), previous.size(), at);
    record_ = previous;
    return s;
  }
  return write_header();
}

Status Table::write_new_record(const std::string& record) {
  if (fd_ < 0) return Status::error("table is not open", ErrorKind::kInvalid);
  if (!writable_)
    return Status::error("write table " + path_ + ": opened read-only", ErrorKind::kWrite);
  if (count_ >= 0xFFFFFFFEu) return Status::error("table " + path_ + " is full", ErrorKind::kWrite);
  // The record and the end mark go first, the count after: a write cut short leaves a file whose
  // complete records are all sound.
  std::string bytes = record;
  bytes.push_back(kFileEnd);
  const uint32_t before = count_;
  const off_t at = header_len_ + static_cast<off_t>(count_) * record_len_;
  if (Status s = write_all_at(fd_, bytes.data(), bytes.size(), at, path_); !s) {
    return cut_back_to(before, s);
  }
  ++count_;
  if (Status s = write_header(); !s) return cut_back_to(before, s);
  record_ = record;
  recno_ = count_;
  eof_ = false;
  bof_ = false;
  if (index_) return index_->insert(key_->evaluate(record_), recno_);
  return Status::ok();
}

Status Table::append_blank() {
  std::string record(record_len_, ' ');
  record[0] = kLiveFlag;
  if (Status s = write_new_record(record); !s) return s;
  return stamp_index();
}

Status Table::append(const std::vector<std::pair<std::string, std::string>>& values) {
  std::string record(record_len_, ' ');
  record[0] = kLiveFlag;
  for (const auto& [name, value] : values) {
    const auto i = field_index(name);
    if (!i) return Status::error("append to " + path_ + ": no field " + name, ErrorKind::kInvalid);
    const Field& f = fields_[*i];
    record.replace(f.offset, f.spec.length, stored_value(value, f.spec));
  }
  if (Status s = write_new_record(record); !s) return s;
  return stamp_index();
}

void Table::put_field(std::string& record, size_t index, std::string_view value) const {
  const Field& f = fields_.at(index);
  if (f.spec.type == 'N' || f.spec.type == 'F') {
    record.replace(f.offset, f.spec.length, fit_to_field(value, f.spec));
    return;
  }
  // Text in place, as fit_to_field lays it out: cut or blank-padded, a NUL stored as a blank.
  char* to = record.data() + f.offset;
  const size_t n = std::min<size_t>(value.size(), f.spec.length);
  std::memcpy(to, value.data(), n);
  std::memset(to + n, ' ', f.spec.length - n);
  if (std::memchr(to, '\0', n) != nullptr) std::replace(to, to + n, '\0', ' ');
  if (code_page_) code_page_->from_cp437(to, n);
}

Result<uint32_t> Table::append_records(const std::function<bool(std::string& record)>& next) {
  if (fd_ < 0) return Status::error("table is not open", ErrorKind::kInvalid);
  if (!writable_)
    return Status::error("write table " + path_ + ": opened read-only", ErrorKind::kWrite);
  if (index_) {
    // Where even this cannot be written, the stamp the index holds stops matching the table as
    // soon as it grows, which serves as well.
    if (index_->set_stamp(kStampInProgress)) (void)index_->flush();
    index_.reset();
    key_.reset();
  }
  set_eof();
  const size_t per_batch = std::max<size_t>(1, kAppendBatchBytes / record_len_);
  std::string batch;
  batch.reserve(per_batch * record_len_ + 1);
  std::string record;
  uint32_t appended = 0;
  bool full = false;
  for (bool more = true; more;) {
    batch.clear();
    size_t in_batch = 0;
    while (in_batch < per_batch) {
      record.assign(record_len_, ' ');
      if (!next(record)) {
        more = false;
        break;
      }
      if (count_ + in_batch >= 0xFFFFFFFEu) {
        full = true;
        more = false;
        break;
      }
      record.resize(record_len_, ' ');
      if (record[0] != kDeletedFlag) record[0] = kLiveFlag;
      batch += record;
      ++in_batch;
    }
    if (in_batch == 0) break;
    // The records and the end mark go first, the count after, as for a single append.
    batch.push_back(kFileEnd);
    const uint32_t before = count_;
    const off_t at = header_len_ + static_cast<off_t>(count_) * record_len_;
    Status written = write_all_at(fd_, batch.data(), batch.size(), at, path_);
    if (written) {
      count_ += static_cast<uint32_t>(in_batch);
      written = write_header();
    }
    if (!written) {
      // The batch is taken back, and its records then go one by one, so that as many stay as
      // the disk (or the file size limit) takes.
      (void)cut_back_to(before, written);
      for (size_t i = 0; i < in_batch; ++i) {
        if (Status s = write_new_record(batch.substr(i * record_len_, record_len_)); !s) {
          set_eof();
          return s;
        }
        ++appended;
      }
      set_eof();
      return written;
    }
    appended += static_cast<uint32_t>(in_batch);
  }
  set_eof();
  if (full) return Status::error("table " + path_ + " is full", ErrorKind::kWrite);
  return appended;
}

Status Table::take_back_to(uint32_t count) {
  if (fd_ < 0) return Status::error("table is not open", ErrorKind::kInvalid);
  if (!writable_)
    return Status::error("write table " + path_ + ": opened read-only", ErrorKind::kWrite);
  set_eof();
  if (count >= count_) return Status::ok();
  if (index_) {
    if (index_->set_stamp(kStampInProgress)) (void)index_->flush();
    index_.reset();
    key_.reset();
  }
  const off_t end = header_len_ + static_cast<off_t>(count) * record_len_;
  if (::ftruncate(fd_, end + 1) != 0) {
    return system_error("take records back from", path_, ErrorKind::kWrite);
  }
  count_ = count;
  if (Status s = write_all_at(fd_, &kFileEnd, 1, end, path_); !s) return s;
  if (Status s = write_header(); !s) return s;
  set_eof();
  return Status::ok();
}

Status Table::store_fields(const std::vector<std::pair<size_t, std::string>>& values) {
  if (eof_)
    return Status::error("write table " + path_ + ": no current record", ErrorKind::kInvalid);
  const std::string old_key = current_key();
  const std::string previous = record_;
  for (const auto& [i, value] : values) {
    const Field& f = fields_[i];
    // A value read and written back unchanged keeps its stored bytes, letters code page 437
    // lacks among them.
    if (code_page_ && fit_to_field(value, f.spec) == field(i)) continue;
    record_.replace(f.offset, f.spec.length, stored_value(value, f.spec));
  }
  const std::string new_key = current_key();
  const bool key_changed = index_ && new_key != old_key;
  if (key_changed) {
    if (Status s = index_->set_stamp(kStampInProgress); !s) return s;
    if (Status s = index_->flush(); !s) return s;
  }
  if (Status s = write_current(previous); !s) return s;
  if (key_changed) {
    if (Status s = index_->remove(old_key, recno_); !s) return s;
    if (Status s = index_->insert(new_key, recno_); !s) return s;
  }
  return stamp_index();
}

Status Table::replace(std::string_view name, std::string_view value) {
  const auto i = field_index(name);
  if (!i) {
    return Status::error("replace in " + path_ + ": no field " + std::string(name),
                         ErrorKind::kInvalid);
  }
  return store_fields({{*i, std::string(value)}});
}

Status Table::replace(const std::vector<std::pair<std::string, std::string>>& values) {
  std::vector<std::pair<size_t, std::string>> indexed;
  for (const auto& [name, value] : values) {
    const auto i = field_index(name);
    if (!i) return Status::error("replace in " + path_ + ": no field " + name, ErrorKind::kInvalid);
    indexed.emplace_back(*i, value);
  }
  return store_fields(indexed);
}

Status Table::mark_deleted() {
  if (eof_) return Status::error("delete in " + path_ + ": no current record", ErrorKind::kInvalid);
  const std::string previous = record_;
  record_[0] = kDeletedFlag;
  if (Status s = write_current(previous); !s) return s;
  return stamp_index();
}

Status Table::recall() {
  if (eof_) return Status::error("recall in " + path_ + ": no current record", ErrorKind::kInvalid);
  const std::string previous = record_;
  record_[0] = kLiveFlag;
  if (Status s = write_current(previous); !s) return s;
  return stamp_index();
}

Status Table::flush() {
  if (fd_ < 0) return Status::error("table is not open", ErrorKind::kInvalid);
  if (index_) {
    if (Status s = index_->flush(); !s) return s;
  }
  if (writable_ && ::fdatasync(fd_) != 0)
    return system_error("flush table", path_, ErrorKind::kWrite);
  return Status::ok();
}

// --------------------------------------------------------------------------------------------
// Index

Status Table::index_on(std::string_view key_expression, const std::string& index_path) {
  if (fd_ < 0) return Status::error("table is not open", ErrorKind::kInvalid);
  auto expr = parse_key(key_expression);
  if (!expr) return expr.status();
  if (Status s = rebuild_index(index_path, *expr); !s) return s;
  return go_top();
}

Status Table::use_index(const std::string& index_path, std::string_view key_expression) {
  if (fd_ < 0) return Status::error("table is not open", ErrorKind::kInvalid);
  index_.reset();
  key_.reset();
  if (Status s = attach_index(index_path, key_expression); !s) return s;
  return go_top();
}

Status Table::reindex() {
  if (!index_) return Status::error("reindex " + path_ + ": no index open", ErrorKind::kInvalid);
  const std::string index_path = index_->path();
  const KeyExpression expr = *key_;
  if (Status s = rebuild_index(index_path, expr); !s) return s;
  return go_top();
}

Result<bool> Table::seek(std::string_view key, bool soft) {
  if (!index_) return Status::error("seek in " + path_ + ": no index open", ErrorKind::kInvalid);
  key = key.substr(0, key_->key_length());
  bof_ = false;
  auto loaded = load_entry(index_->lower_bound(key));
  for (; loaded && *loaded && !visible(); loaded = load_next()) {
  }
  if (!loaded) return loaded.status();
  if (!*loaded) {
    set_eof();
    return false;
  }
  const bool found = current_key().compare(0, key.size(), key) == 0;
  if (!found && !soft) set_eof();
  return found;
}

// --------------------------------------------------------------------------------------------
// Bulk commands

Status Table::scan(const RecordSink& sink) {
  if (fd_ < 0) return Status::error("table is not open", ErrorKind::kInvalid);
  Status s;
  if (filter_) {
    // A filter looks at the current record: the records are visited one by one.
    for (s = go_top(); s && !eof_; s = skip(1)) {
      if (Status w = sink(record_, recno_); !w) {
        s = w;
        break;
      }
    }
  } else if (index_) {
    s = scan_in_key_order(sink);
  } else {
    s = scan_in_record_order(sink);
  }
  set_eof();
  bof_ = false;
  return s;
}

Status Table::scan_in_record_order(const RecordSink& sink) {
  const bool hidden = deleted_hidden();
  const size_t per_block = std::max<size_t>(1, kScanBlockBytes / record_len_);
  std::vector<char> block(std::min<size_t>(per_block, count_) * record_len_);
  std::string record;
  for (uint32_t first = 0; first < count_;) {
    const auto size = static_cast<uint32_t>(std::min<uint64_t>(per_block, count_ - first));
    const off_t at = header_len_ + static_cast<off_t>(first) * record_len_;
    if (Status s = read_exact_at(fd_, block.data(), size_t{size} * record_len_, at, path_); !s) {
      return s;
    }
    for (uint32_t i = 0; i < size; ++i) {
      const char* stored = block.data() + size_t{i} * record_len_;
      if (hidden && stored[0] == kDeletedFlag) continue;
      std::string_view view(stored, record_len_);
      if (std::memchr(stored + 1, '\0', record_len_ - 1) != nullptr) {
        record.assign(view);
        blank_out_nuls(record);
        view = record;
      }
      if (Status s = sink(view, first + i + 1); !s) return s;
    }
    first += size;
  }
  return Status::ok();
}

namespace {

// The records of one window of places in key order, gathered from the file.
struct GatherWindow {
  std::vector<uint32_t> recnos;       // the record of each place
  std::vector<char> records;          // each place's record, once gathered
  std::vector<uint32_t> order;        // the places, by the block of the file their record lies in
  std::vector<uint32_t> block_start;  // where each block's places begin in order
  std::vector<uint32_t> wanted;       // the blocks that hold records of the window
  std::mutex failure_lock;
  Status failure;
};

// What a worker of the gather keeps from one block to the next: a file description of its own
// (threads reading through one description wait on each other at every read) and a buffer.
struct GatherWorker {
  explicit GatherWorker(int fd) : own(fd), buffer(kSpanBytes) {}
  OwnDescription own;
  std::vector<char> buffer;
};

}  // namespace

// In key order through the index, a window of places at a time: the index, walked leaf after
// leaf, names the records of the next window; they are gathered from the blocks of the file that
// hold them by helper threads while the records of the window before are handed on, so that the
// reading and the caller's work go on side by side. A table in key order (after optimize) is so
// read once, front to back; one in another order is read once per window, from memory where the
// system holds the file, and nothing is written apart.
Status Table::scan_in_key_order(const RecordSink& sink) {
  const bool hidden = deleted_hidden();
  const size_t window = std::max<size_t>(1, kWindowBytes / record_len_);
  const size_t per_block = std::max<size_t>(1, kScanBlockBytes / record_len_);
  const size_t blocks = (count_ + per_block - 1) / per_block;
  const size_t places = std::min<size_t>(window, count_);
  // A small table is read on the caller alone: helpers would cost more than they save.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const auto helpers = static_cast<unsigned>(
      std::min<size_t>({kGatherHelpers, cores - 1, blocks / kBlocksPerHelper}));

  std::array<GatherWindow, 2> windows;
  std::deque<GatherWorker> workers;
  std::string copy;
  size_t filling = 0;      // the window the walk is filling
  bool gathering = false;  // the other window is being gathered
  WorkCrew crew(helpers);  // last: gone before what its tasks use
  for (unsigned w = 0; w <= crew.helpers(); ++w) workers.emplace_back(fd_);

  // Reads the records of one block of the file for window w: records close to each other with
  // one read, a record far from the others with a read of its own (straight into its place), so
  // that a window spread over the whole file costs about a read a record rather than the file.
  const auto gather_block = [&](GatherWindow& w, size_t task, unsigned worker) {
    GatherWorker& me = workers[worker];
    const uint32_t b = w.wanted[task];
    uint32_t* begin = w.order.data() + w.block_start[b];
    uint32_t* end = w.order.data() + w.block_start[b + 1];
    const uint32_t* recnos = w.recnos.data();
    std::sort(begin, end, [&](uint32_t x, uint32_t y) { return recnos[x] < recnos[y]; });
    const size_t span_limit = me.buffer.size() / record_len_;
    for (uint32_t* span = begin; span < end;) {
      uint32_t* last = span;
      // Whether the span's records fill places that follow one another, in their order: then
      // they are read straight into place.
      bool in_place = true;
      while (last + 1 < end && recnos[*(last + 1)] - recnos[*last] <= kSpanGapRecords &&
             recnos[*(last + 1)] - recnos[*span] < span_limit) {
        in_place = in_place && recnos[*(last + 1)] == recnos[*last] + 1 && *(last + 1) == *last + 1;
        ++last;
      }
      const uint32_t from = recnos[*span] - 1;
      const size_t size = size_t{recnos[*last] - from} * record_len_;
      const off_t at = header_len_ + static_cast<off_t>(from) * record_len_;
      char* place = w.records.data() + size_t{*span} * record_len_;
      Status s = read_exact_at(me.own.fd(), in_place ? place : me.buffer.data(), size, at, path_);
      if (!s) {
        std::lock_guard<std::mutex> held(w.failure_lock);
        if (w.failure) w.failure = s;
        return;
      }
      for (; span <= last; ++span) {
        if (in_place) continue;
        const char* stored = me.buffer.data() + size_t{recnos[*span] - 1 - from} * record_len_;
        std::memcpy(w.records.data() + size_t{*span} * record_len_, stored, record_len_);
      }
    }
  };

  // Buckets the places of a full window by the block their record lies in, blocks in file order,
  // and sets its gather going.
  const auto start_gather = [&](GatherWindow& w) {
    w.block_start.assign(blocks + 1, 0);
    for (uint32_t recno : w.recnos) ++w.block_start[(recno - 1) / per_block + 1];
    for (size_t b = 0; b < blocks; ++b) w.block_start[b + 1] += w.block_start[b];
    w.order.resize(w.recnos.size());
    std::vector<uint32_t> fill(w.block_start.begin(), w.block_start.end() - 1);
    for (uint32_t place = 0; place < w.recnos.size(); ++place) {
      w.order[fill[(w.recnos[place] - 1) / per_block]++] = place;
    }
    w.wanted.clear();
    for (uint32_t b = 0; b < blocks; ++b) {
      if (w.block_start[b + 1] > w.block_start[b]) w.wanted.push_back(b);
    }
    if (w.records.empty()) w.records.resize(places * record_len_);
    crew.start(w.wanted.size(),
               [&](size_t task, unsigned worker) { gather_block(w, task, worker); });
  };

  // The gathered records of a window to the sink, in order, hidden ones left out.
  const auto hand_on = [&](GatherWindow& w) -> Status {
    if (!w.failure) return w.failure;
    for (uint32_t place = 0; place < w.recnos.size(); ++place) {
      std::string_view record(w.records.data() + size_t{place} * record_len_, record_len_);
      if (hidden && record[0] == kDeletedFlag) continue;
      if (std::memchr(record.data() + 1, '\0', record_len_ - 1) != nullptr) {
        copy.assign(record);
        blank_out_nuls(copy);
        record = copy;
      }
      if (Status s = sink(record, w.recnos[place]); !s) return s;
    }
    w.recnos.clear();
    return Status::ok();
  };

  // The window just filled is gathered while the one before it, gathered by now, is handed on.
  const auto next_window = [&]() -> Status {
    GatherWindow& full = windows[filling];
    GatherWindow& before = windows[1 - filling];
    if (gathering) crew.wait();
    start_gather(full);
    gathering = true;
    filling = 1 - filling;
    return before.recnos.empty() ? before.failure : hand_on(before);
  };

  for (GatherWindow& w : windows) w.recnos.reserve(places);
  Status walked = index_->visit_all([&](std::string_view, uint32_t recno) {
    if (recno < 1 || recno > count_) {
      return Status::error(
          "index " + index_->path() + " points past the end of " + path_ + "; reindex it",
          ErrorKind::kDamaged);
    }
    GatherWindow& w = windows[filling];
    w.recnos.push_back(recno);
    return w.recnos.size() < window ? Status::ok() : next_window();
  });
  if (!walked) return walked;
  if (!windows[filling].recnos.empty()) {
    if (Status s = next_window(); !s) return s;
  }
  if (!gathering) return Status::ok();
  crew.wait();
  return hand_on(windows[1 - filling]);
}

Status Table::copy_to(const std::string& path, const std::vector<std::string>& field_names,
                      Links links, std::vector<uint32_t>* copied) {
  if (fd_ < 0) return Status::error("table is not open", ErrorKind::kInvalid);
  std::vector<size_t> chosen;
  if (field_names.empty()) {
    for (size_t i = 0; i < fields_.size(); ++i) chosen.push_back(i);
  } else {
    for (const std::string& name : field_names) {
      const auto i = field_index(name);
      if (!i) return Status::error("copy " + path_ + ": no field " + name, ErrorKind::kInvalid);
      if (std::find(chosen.begin(), chosen.end(), *i) != chosen.end()) {
        return Status::error("copy " + path_ + ": field " + name + " named twice",
                             ErrorKind::kInvalid);
      }
      chosen.push_back(*i);
    }
  }
  return copy_fields(path, chosen, links, nullptr, copied);
}

Status Table::copy_with_index(const std::string& path, const std::string& index_path, Links links,
                              std::vector<uint32_t>* copied) {
  if (fd_ < 0) return Status::error("table is not open", ErrorKind::kInvalid);
  std::vector<size_t> every(fields_.size());
  for (size_t i = 0; i < every.size(); ++i) every[i] = i;
  std::optional<NtxIndex::Writer> index;
  // Only a pass through the index hands the records over in key order. Where no index can be
  // written, the copy is made all the same.
  if (index_ && key_ && !filter_) {
    auto writer = NtxIndex::Writer::begin(index_path, key_->text(), key_->key_length(),
                                          index_mode(index_path));
    if (writer) index.emplace(std::move(writer.value()));
  }
  return copy_fields(path, every, links, index ? &*index : nullptr, copied);
}

Status Table::copy_fields(const std::string& path, const std::vector<size_t>& chosen, Links links,
                          NtxIndex::Writer* index, std::vector<uint32_t>* copied_recnos) {
  struct stat mine {};
  struct stat theirs {};
  if (::fstat(fd_, &mine) == 0 && ::stat(path.c_str(), &theirs) == 0 &&
      mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino) {
    return Status::error("copy " + path_ + " onto itself", ErrorKind::kInvalid);
  }
  std::vector<FieldSpec> layout;
  for (size_t i : chosen) layout.push_back(fields_[i].spec);

  // A copy with memo fields keeps the version of this table when it names a memo file (a dBASE IV
  // one has another layout), else it is a dBASE III table with memo.
  uint8_t version = kVersionNoMemo;
  if (has_memo_fields(layout)) version = (version_ & kMemoBit) ? version_ : kVersionWithMemo;

  auto out = AtomicFile::begin(path, kOwnerOnly, links);
  if (!out) return out.status();
  std::string header = format_header(layout, 0, version, language_driver_);
  if (Status s = out->append(header); !s) return s;
  uint32_t copied = 0;
  // The chosen fields as pieces of the record: fields that follow one another in the record go
  // with one copy, all of them at once when every field is copied in its order.
  std::vector<std::pair<size_t, size_t>> pieces;  // offset, length
  for (size_t i : chosen) {
    if (!pieces.empty() && pieces.back().first + pieces.back().second == fields_[i].offset) {
      pieces.back().second += fields_[i].spec.length;
    } else {
      pieces.emplace_back(fields_[i].offset, fields_[i].spec.length);
    }
  }
  // The index entries of the records of each block, beside its write: a record's key (the copy
  // has this table's layout), then its number in the copy. An index whose entries do not come in
  // order is given up.
  size_t copy_len = 1;
  for (const auto& piece : pieces) copy_len += piece.second;
  std::vector<uint8_t> entry(index ? key_->key_length() + 4 : 0);
  uint32_t indexed = 0;
  const auto add_entries = [&](std::string_view block) {
    for (size_t at = 0; index && at + copy_len <= block.size(); at += copy_len) {
      key_->write_key(block.substr(at, copy_len), reinterpret_cast<char*>(entry.data()));
      put_u32_le(entry.data() + key_->key_length(), ++indexed);
      if (!index->add(entry.data())) index = nullptr;
    }
  };
  BlockWriter writer(*out, kCopyBlockBytes, copy_len,
                     index ? BlockWriter::BlockWork(add_entries) : nullptr);
  if (copied_recnos) copied_recnos->clear();
  Status scanned = scan([&](std::string_view record, uint32_t recno) {
    if (copied_recnos) copied_recnos->push_back(recno);
    std::string& block = writer.block();
    block.push_back(record[0] == kDeletedFlag ? kDeletedFlag : kLiveFlag);
    for (const auto& [offset, length] : pieces) block.append(record.data() + offset, length);
    ++copied;
    return writer.filled();
  });
  if (!scanned) return scanned;
  writer.block().push_back(kFileEnd);
  if (Status s = writer.finish(); !s) return s;
  if (indexed != copied) index = nullptr;
  put_u32(header, 4, copied);
  if (Status s = write_all_at(out->fd(), header.data(), 8, 0, path); !s) return s;
  if (!index) return out->commit();
  // The index is stamped against the copy as it is now: nothing more is written to it.
  struct stat copy {};
  if (::fstat(out->fd(), &copy) != 0) return system_error("examine", path);
  const IndexStamp stamp{
      copied, static_cast<uint64_t>(copy.st_size),
      static_cast<int64_t>(copy.st_mtim.tv_sec) * 1'000'000'000 + copy.st_mtim.tv_nsec};
  if (Status s = out->commit(); !s) return s;
  // An index that cannot be put in place is built again when the copy is opened with it.
  (void)index->commit(stamp);
  return Status::ok();
}

Result<uint32_t> Table::append_from(const std::string& path) {
  if (fd_ < 0) return Status::error("table is not open", ErrorKind::kInvalid);
  auto source = open_file(path);
  if (!source) return source.status();
  source->set_deleted_hidden(deleted_hidden());
  struct Mapping {
    size_t from;
    size_t to;
  };
  std::vector<Mapping> mappings;
  for (size_t i = 0; i < source->fields_.size(); ++i) {
    if (const auto j = field_index(source->fields_[i].spec.name)) mappings.push_back({i, *j});
  }
  uint32_t appended = 0;
  Status failure;
  Status moved = source->go_top();
  for (; moved && !source->eof(); moved = source->skip(1)) {
    std::string record(record_len_, ' ');
    for (const Mapping& m : mappings) {
      const Field& to = fields_[m.to];
      record.replace(to.offset, to.spec.length, stored_value(source->field(m.from), to.spec));
    }
    if (Status w = write_new_record(record); !w) {
      failure = w;
      break;
    }
    ++appended;
  }
  if (!moved && failure) failure = moved;
  if (Status s = stamp_index(); !s && failure) failure = s;
  if (!failure) return failure;
  set_eof();
  return appended;
}

Result<uint32_t> Table::count() {
  if (fd_ < 0) return Status::error("table is not open", ErrorKind::kInvalid);
  auto counted = filter_ ? count_filtered() : count_unfiltered();
  set_eof();
  bof_ = false;
  return counted;
}

// Without a filter only the deletion flags matter: whole blocks are read and one byte of each
// record looked at. Copying the blocks out of the system's cache is most of the work, so a large
// file is read on a few helper threads as well, each with a buffer of its own.
Result<uint32_t> Table::count_unfiltered() {
  if (!deleted_hidden()) return count_;
  const size_t per_block = std::max<size_t>(1, kCountBlockBytes / record_len_);
  const size_t blocks = (count_ + per_block - 1) / per_block;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const auto helpers = static_cast<unsigned>(
      std::min<size_t>({kCountHelpers, cores - 1, blocks / kCountBlocksPerHelper}));
  std::vector<std::vector<char>> buffers;
  std::atomic<uint32_t> deleted{0};
  std::mutex failure_lock;
  Status failure;
  WorkCrew crew(helpers);  // last: gone before what its tasks use
  buffers.resize(crew.helpers() + 1);
  crew.start(blocks, [&](size_t task, unsigned worker) {
    const uint64_t first = uint64_t{task} * per_block;
    const size_t size = static_cast<size_t>(std::min<uint64_t>(per_block, count_ - first));
    std::vector<char>& block = buffers[worker];
    block.resize(size * record_len_);
    const off_t at = header_len_ + static_cast<off_t>(first * record_len_);
    if (Status s = read_exact_at(fd_, block.data(), block.size(), at, path_); !s) {
      std::lock_guard<std::mutex> held(failure_lock);
      if (failure) failure = s;
      return;
    }
    uint32_t here = 0;
    const char* flag = block.data();
    for (size_t i = 0; i < size; ++i, flag += record_len_) here += *flag == kDeletedFlag;
    deleted += here;
  });
  crew.wait();
  if (!failure) return failure;
  return count_ - deleted.load();
}

// A filter looks at each record in turn as the current record; the file is still read front to
// back in runs of records, since a count does not depend on the order.
Result<uint32_t> Table::count_filtered() {
  const size_t per_run = std::max<size_t>(1, kBulkBytes / record_len_);
  std::string run;
  uint32_t n = 0;
  for (uint32_t first = 1; first <= count_;) {
    const auto size = static_cast<uint32_t>(std::min<uint64_t>(per_run, count_ - first + 1));
    run.resize(static_cast<size_t>(size) * record_len_);
    const off_t at = header_len_ + static_cast<off_t>(first - 1) * record_len_;
    if (Status s = read_exact_at(fd_, run.data(), run.size(), at, path_); !s) return s;
    for (uint32_t i = 0; i < size; ++i) {
      record_.assign(run, static_cast<size_t>(i) * record_len_, record_len_);
      blank_out_nuls(record_);
      recno_ = first + i;
      eof_ = false;
      if (visible()) ++n;
    }
    first += size;
  }
  return n;
}

}  // namespace plova::rt
