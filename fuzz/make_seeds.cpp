// Writes the seed corpus of every fuzz target: files the program itself writes (tables, indexes,
// settings files, export lines) and the odd cases the unit tests use, each laid out as its
// target reads its input. Usage: fuzz_make_seeds <corpus-dir>; each target's seeds go to a
// folder of its name, replacing files of the same names.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/address_file.h"
#include "exchange/text_transfer.h"
#include "fuzz_support.h"
#include "storage/mem_file.h"
#include "storage/ntx_index.h"
#include "storage/table.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using plova::fuzz::read_file;
using plova::fuzz::scratch_path;

class Corpus {
 public:
  explicit Corpus(fs::path root) : root_(std::move(root)) {}

  void add(const std::string& target, const std::string& name, const std::string& bytes) {
    fs::create_directories(root_ / target);
    plova::fuzz::write_file((root_ / target / name).string(), bytes);
    ++written_;
  }
  int written() const { return written_; }

 private:
  fs::path root_;
  int written_ = 0;
};

std::string le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// --- Comma-separated import: a flag byte and a two-byte boundary, then the text --------------

void csv_seeds(Corpus& corpus) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "AB,CDE,FGHI\r\n"},
      {"quotes", "\"A,B\",\"C D\",X\r\n"},
      {"leading-blanks", "  AB,  C\r\n"},
      {"quoted-blanks", "\"  AB \",\" C\"\r\n"},
      {"after-quote", "\"AB\" junk,XY\r\n"},
      {"quote-inside", "A\"B,C\r\n"},
      {"empty-values", "\"\",B\r\nA,,C\r\nA,B,\r\n"},
      {"beyond-last-field", "A,B,C,D,E,F,G,H,I,J,K,L,M,N,O,P,Q,R,\"S,T\",U\r\nH\r\n"},
      {"empty-lines", "A\r\n\r\n   \r\nB\r\n"},
      {"cr-alone", "A\rB\r"},
      {"line-feeds", "A\r\n\n\nB\r\n\n\0 A,\0\n B\r\n"s},
      {"inner-line-feed-nul", "A\nB,C\r\nA\0B,C\r\n"s},
      {"end-byte",
       "A,B\r\n\x1A"
       "C,D\r\n"},
      {"end-byte-in-quotes",
       "\"AB\x1A"
       "CD\",E\r\n"},
      {"no-last-cr", "A\r\nB,C"},
      {"only-end-byte", "\x1A"},
      {"trailing-blanks-nuls", "A\r\n  \0\n"s},
      {"unclosed-quote", "\"AB,CD\r\nX\r\n"},
      {"high-bytes", "\x81\xE9,\xCD\r\n"},
      {"address",
       "\"SMITH\",\"JOHN\",\"Q\",\"DR\",\"12 MAIN ST\",\"\",\"SPRINGFIELD\",\"IL\","
       "\"62701\",\"1234\",\"217\",\"5551234\",\"217\",\"5554321\","
       "\"CALL AFTER 6, NOT BEFORE\",\"H\"\r\n"},
      {"too-long", "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234,JOHN\r\n"},
  };
  for (const auto& [name, text] : cases) corpus.add("csv_import", name, "\0\0\0"s + text);
  // Flags: the encoding in the low three bits (0: found as the import finds it), 8 a heading
  // looked for, 16 a second reading across the buffer boundary; then the boundary's place.
  corpus.add("csv_import", "boundary-in-quotes", "\x11" + le16(5) + "\"SMITH, JOHN\",Q\r\nX\r\n");
  corpus.add("csv_import", "boundary-at-cr", "\x11" + le16(4) + "ABCD\r\nEF\r\n");
  corpus.add("csv_import", "lf-lines-doubled-quotes",
             "\0\0\0"s + "A,\"B \"\"C\"\"\"\nD\n\"E\nF\",G\n");
  corpus.add("csv_import", "heading",
             "\x08\0\0"s + "LASTNAME,FIRSTNAME,CITY\r\nSmith,John,Springfield\r\n");
  corpus.add("csv_import", "heading-with-types",
             "\x08\0\0"s + "LASTNAME,C,22,FIRSTNAME,C,14\r\nSmith,John\r\n");
  corpus.add("csv_import", "utf8-bom",
             "\x10\x02\0"s + "\xEF\xBB\xBFM\xC3\xBCller,J\xC3\xBCrgen,\xE2\x80\x93\r\n");
  corpus.add("csv_import", "utf8-no-bom",
             "\0\0\0"s +
                 "Ren\xC3\xA9"
                 "e,\"\xC3\x85se\",\xE2\x82\xAC\r\n");
  corpus.add(
      "csv_import", "utf16le-bom",
      "\x10\x04\0"s + std::string("\xFF\xFES\0m\0i\0t\0h\0,\0\"\0J\0,\0o\0\"\0\r\0\n\0", 26));
  corpus.add("csv_import", "utf16be-bom",
             "\0\0\0"s + std::string("\xFE\xFF\0S\0m\0,\0\xE9\0\n", 12));
  corpus.add("csv_import", "utf16le-forced", "\x03\0\0"s + std::string("A\0,\0B\0\x1A\0C\0", 10));

  // An export line of the address layout, as the program writes it (every field at its full
  // width, CR LF, the end byte), read back as an import.
  const std::vector<std::string> values = {"SMITH", "JOHN",        "Q",  "DR",   "12 MAIN ST",
                                           "APT 3", "SPRINGFIELD", "IL", "62701"};
  std::string exported;
  std::size_t i = 0;
  for (const plova::rt::FieldSpec& f : plova::address_fields()) {
    std::string value = i < values.size() ? values[i] : "";
    value.resize(f.length, ' ');
    exported += value;
    ++i;
  }
  exported += "\r\n";
  exported += plova::rt::kTextEndByte;
  corpus.add("csv_import", "export-line", "\0\0\0"s + exported);
}

// --- Key decoder: a flag byte (1 Latin-1, 2 terminfo sequences, 4 one learned sequence) -------

void key_seeds(Corpus& corpus) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"xterm-cursor", "\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1bOD\x1b[H\x1b[F\x1bOH\x1bOF"},
      {"editing", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[1~\x1b[4~\x1b[7~\x1b[8~"},
      {"modifiers", "\x1b[1;5C\x1b[1;5D\x1b[1;6C\x1b[1;2C\x1b[1;5A\x1b[3;5~\x1bO5C\x1bO5D"},
      {"swallowed", "\x1b[15~\x1bOP\x1b[I\x1b[[A\x1b[[E"},
      {"keypad", "\x1bOM\x1bOr\x1bOm\x1bOj\x1bOn"},
      {"paste", "\x1b[200~ab\x1b[201~"},
      {"rxvt", "\x1b[2^\x1b[5@\x1bOc\x1bOd\x1b[a\x1bOa"},
      {"controls", "\x7f\x08\r\n\t\x19\x13\x03"s + '\0' + "Ab 9"},
      {"escapes", "\x1b\x1b\x1bn\x1b\x1b[A"},
      {"cut-off", "\x1b[1;5"},
      {"cut-off-bracket", "\x1b["},
      {"cut-off-o", "\x1bO"},
      {"mouse", "\x1b[M !!x\x1b[<0;10;5M\x1b[<0;10;5mq\x1b[32;10;5M"},
      {"utf8", "\xc3\xbc\xc3\xa9\xc3\x91\xc2\xa3\xc3\x9f\xce\xb2\xe2\x95\x90"},
      {"utf8-outside", "\xe2\x82\xac\xf0\x9f\x98\x80\xe2\x98\xbaz"},
      {"utf8-broken", "\x80x\xc3"},
      {"long-parameters", "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1A"},
  };
  for (const auto& [name, bytes] : cases) corpus.add("key_decoder", name, "\0"s + bytes);
  corpus.add("key_decoder", "latin1",
             "\x01\xfc\xad\xe9"
             "abc");
  corpus.add("key_decoder", "terminfo", "\x02\x1bOA\x1b[1;5C\x1b[Z\x1bOH");
  corpus.add("key_decoder", "learned", "\x04\x03[11~\x07\x1b[11~\x1b[11");
}

// --- DOS paths: a byte choosing the current directory, then the typed path --------------------

void dos_path_seeds(Corpus& corpus) {
  const std::vector<std::string> typed = {"C:\\DATA\\PLOVAFIL.DBF",
                                          "d:\\readme.txt",
                                          "D:\\..\\..\\ETC\\PASSWD",
                                          "C:\\DATA\\..\\HOME\\.\\ANN",
                                          "..\\..\\..\\..\\x",
                                          "C:FILE",
                                          "D:FILE",
                                          "\\DATA\\SUB\\",
                                          "E:\\PLOVAFIL.TXT",
                                          "z:",
                                          "",
                                          "./.././DATA//SUB/deep/../../",
                                          "C:\\data\\SUB\\DEEP\\NEW"};
  for (std::size_t i = 0; i < typed.size(); ++i) {
    corpus.add("dos_path", "typed-" + std::to_string(i),
               std::string(1, static_cast<char>(i % 4)) + typed[i]);
  }
}

// --- Encoding detection and conversion: the bytes of a text file as they come -------------

void encoding_seeds(Corpus& corpus) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ascii", "Smith,John\r\n"},
      {"utf8", "M\xC3\xBCller,\xE2\x95\x90\xE2\x80\x93\xE2\x82\xAC"},
      {"utf8-bom",
       "\xEF\xBB\xBF"
       "abc"},
      {"utf8-then-end-byte", "\xC3\xA9\x1A\xFF"},
      {"cp437-high", "\x81\x82\xCD\xB3"},
      {"utf8-overlong", "\xC0\xAF\xE0\x80\xAF"},
      {"utf8-surrogate", "\xED\xA0\x80"},
      {"utf8-beyond", "\xF4\x90\x80\x80"},
      {"utf8-cut-off", "ab\xE2\x95"},
      {"utf16le", std::string("\xFF\xFE"
                              "A\0\xE9\0\x3D\xD8\x00\xDE",
                              10)},
      {"utf16be", std::string("\xFE\xFF\0A\x25\x50\xD8\x3D", 8)},
  };
  for (const auto& [name, bytes] : cases) corpus.add("text_encoding", name, bytes);
}

// --- Printouts: the bytes a printer receives -------------------------------------------------

void printout_seeds(Corpus& corpus) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain-lines", "SMITH, JOHN Q\r\n12 MAIN ST\r\nSPRINGFIELD IL 62701\r\n\f"},
      {"condensed", "\x1b\x0f" + std::string(132, 'c') + "\r\n\x12normal\r\n"},
      {"spacing",
       "\x1b"
       "0eighth\r\n\x1b"
       "2sixth\r\n\x1b"
       "3\x24n/216\r\n\x1b"
       "A\x0c"
       "n/72\n"},
      {"styles",
       "\x1b"
       "Ebold\x1b"
       "F \x1b"
       "4italic\x1b"
       "5 \x1b-\x01under\x1b-\x00\x0ewide\n"s},
      {"master-select",
       "\x1b!\x38"
       "all\x1b!\x00\x1b@reset\r\n"s},
      {"positions", "\x1b$\x10\x01X\x1b\\\x20\x00Y\bZ\tT\x0bV\r\n"s},
      {"unknown-escapes", "A\x1bK\x05\x00QQQQQ\x1b*\x00\x02\x00zzB\x1b"s},
      {"box-characters", "\xc9\xcd\xcd\xbb\r\n\xba\x81\xba\r\n\xc8\xcd\xcd\xbc\r\n"},
      {"long-page", std::string(70, '\n') + "X\f\f"},
      {"overprint", "BOLD\rBOLD\r____\r\n"},
      {"plain",
       "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ+"},
  };
  for (const auto& [name, bytes] : cases) corpus.add("printout", name, bytes);
}

// --- vCard files ---------------------------------------------------------------------------

void vcard_seeds(Corpus& corpus) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"v3",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Smith;John;Q;Dr;\r\nFN:Dr John Q Smith\r\n"
       "ADR;TYPE=home:;Apt 3;12 Main St;Springfield;IL;62701-1234;\r\n"
       "TEL;TYPE=home,voice:217-555-1234\r\nNOTE:call after 6\\, not before\\nok\r\n"
       "END:VCARD\r\n"},
      {"v21-quoted-printable",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J="
       "\r\n"
       "=FCrgen\r\nTEL;HOME;VOICE:555\r\nEND:VCARD\r\n"},
      {"v4-folded",
       "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ren\xc3\xa9"
       "e Dupont with a name long enough to be fol\r\n"
       " ded across lines\r\nitem1.TEL;VALUE=uri:tel:+1-555\r\nEND:VCARD\r\n"},
      {"two-cards-bom",
       "\xEF\xBB\xBF"
       "BEGIN:VCARD\nVERSION:3.0\nFN:A\nEND:VCARD\n\nBEGIN:VCARD\nVERSION:3.0\nFN:B\nEND:"
       "VCARD\n\x1a"},
      {"photo",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:P\r\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQ\r\n"
       " AAAQABAAD\r\nEND:VCARD\r\n"},
      {"cut-short", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\n"},
      {"windows-1252", "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Caf\xe9 \x93quoted\x94\r\nEND:VCARD\r\n"},
  };
  for (const auto& [name, bytes] : cases) corpus.add("vcard", name, bytes);
  corpus.add("vcard", "utf16le",
             std::string("\xFF\xFE"
                         "B\0E\0G\0I\0N\0:\0V\0C\0A\0R\0D\0\n\0"
                         "F\0N\0:\0X\0\n\0E\0N\0D\0:\0V\0C\0A\0R\0D\0\n\0",
                         52));
}

// --- Modem replies: a flag byte (1 in dial mode), then what the modem sends -----------------

void modem_seeds(Corpus& corpus) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ok",
       "\x00"
       "0\r"s},
      {"echo-then-connect",
       "\x01"
       "ATDT5551234\r1\r"s},
      {"verbose-then-code",
       "\x00"
       "\r\nNO CARRIER\r\n3\r"s},
      {"error",
       "\x00"
       "AT&F\r4\r"s},
      {"line-error",
       "\x01"
       "AT\xff"
       "0"s},
      {"nothing", std::string(1, '\x01')},
      {"chatter",
       "\x00"
       "RING\r\nRING\r\n2\r5\r\x00\x00"s},
  };
  for (const auto& [name, bytes] : cases) corpus.add("modem_reply", name, bytes);
}

// --- Settings files ------------------------------------------------------------------------

void settings_seeds(Corpus& corpus) {
  const std::vector<plova::rt::MemVar> vars = {
      {"PER_PATH", "C:\\DATA\\"s}, {"PER_BAUD", 1200.0},    {"PER_RATE", 2.5},
      {"PER_COLOR", true},         {"PER_EMPTY", ""s},      {"PER_OFF", false},
      {"PER_REGZ", "\x12\x1bP"s},  {"PER_LSTNAM", "SMITH"s}};
  const std::string good = plova::rt::encode_mem(vars).bytes;
  corpus.add("settings_file", "settings", good);
  corpus.add("settings_file", "truncated", good.substr(0, 50));
  corpus.add("settings_file", "no-end-byte", good.substr(0, good.size() - 1));
  corpus.add("settings_file", "after-end-byte", good + "junk");
  std::string plain_types = good;
  plain_types[11] = 'c';
  corpus.add("settings_file", "plain-type", plain_types);
  std::string unknown_type = good;
  unknown_type[11] = 'X';
  corpus.add("settings_file", "unknown-type", unknown_type);
  std::string long_text = plova::rt::encode_mem({{"PER_BOOK1", std::string(254, 'x')}}).bytes;
  corpus.add("settings_file", "longest-text", long_text);
  corpus.add("settings_file", "empty", "");
}

// --- Tables --------------------------------------------------------------------------------

std::string header_for(std::uint32_t count, unsigned header_len, unsigned record_len) {
  std::string h(32, '\0');
  h[0] = 0x03;
  h[1] = 126;
  h[2] = 12;
  h[3] = 23;
  for (int i = 0; i < 4; ++i)
    h[4 + static_cast<std::size_t>(i)] = static_cast<char>(count >> (8 * i));
  return h.replace(8, 2, le16(header_len)).replace(10, 2, le16(record_len));
}

std::string descriptor(const std::string& name, char type, std::uint8_t len) {
  std::string d(32, '\0');
  d.replace(0, name.size(), name);
  d[11] = type;
  d[16] = static_cast<char>(len);
  return d;
}

void table_seeds(Corpus& corpus, const fs::path& source_dir) {
  const std::string path = scratch_path("SEED.DBF");
  (void)plova::rt::Table::create(path, plova::address_fields());
  corpus.add("table", "address-empty.dbf", read_file(path));
  {
    auto t = plova::rt::Table::open(path);
    (void)t->append(
        {{"LASTNAME", "Smith"}, {"FIRSTNAME", "John"}, {"MIDINIT", "Q"}, {"BOOK", "1"}});
    (void)t->append({{"LASTNAME", "adams"}, {"FIRSTNAME", "Ann"}, {"CITY", "Springfield"}});
    (void)t->append({{"LASTNAME", "Smith"}, {"FIRSTNAME", "john"}});
    (void)t->mark_deleted();
    (void)t->close();
  }
  const std::string address = read_file(path);
  corpus.add("table", "address-3.dbf", address);
  corpus.add("table", "address-no-end-mark.dbf", address.substr(0, address.size() - 1));

  (void)plova::rt::Table::create_structure_table(path);
  corpus.add("table", "structure.dbf", read_file(path));

  const std::string good = header_for(2, 97, 6) + descriptor("NAME", 'C', 3) +
                           descriptor("CODE", 'C', 2) + "\x0D" + " AnnX " + "*Bo   " + "\x1A";
  corpus.add("table", "hand.dbf", good);
  std::string lower = good;
  corpus.add("table", "lower-names.dbf", lower.replace(32, 4, "name"));
  corpus.add("table", "nul-after-terminator.dbf",
             header_for(2, 98, 6) + descriptor("NAME", 'C', 3) + descriptor("CODE", 'C', 2) +
                 "\x0D" + '\0' + " AnnX " + "*Bo   " + "\x1A");
  std::string high = good;
  high[4] = 9;
  corpus.add("table", "count-too-high.dbf", high);
  std::string low = good;
  low[4] = 1;
  corpus.add("table", "count-too-low.dbf", low + "more");
  corpus.add("table", "half-a-record.dbf", good.substr(0, good.size() - 4));
  std::string odd_flags = good;
  odd_flags[97] = '#';
  corpus.add("table", "odd-flag.dbf", odd_flags);
  std::string numeric = header_for(1, 97, 8) + descriptor("N", 'N', 5) + descriptor("L", 'L', 1) +
                        "\x0D" + "   12T" + "\x1A";
  corpus.add("table", "number-and-logical.dbf", numeric);
  const fs::path peer = source_dir / "tests/storage/fixtures/DBFPEER.DBF";
  if (fs::exists(peer)) corpus.add("table", "peer.dbf", read_file(peer.string()));
}

// --- Indexes -------------------------------------------------------------------------------

// The raw form of an index file (first byte 0, then the fix-up flag): each page as its length
// without trailing zeros, then its bytes.
std::string as_raw_pages(const std::string& file, bool fix_up) {
  std::string out = std::string(1, '\0') + std::string(1, fix_up ? '\1' : '\0');
  for (std::size_t at = 0; at < file.size(); at += plova::rt::NtxIndex::kPageSize) {
    std::string page = file.substr(at, plova::rt::NtxIndex::kPageSize);
    page.erase(page.find_last_not_of('\0') + 1);
    out += le16(static_cast<unsigned>(page.size())) + page;
  }
  return out;
}

void index_seeds(Corpus& corpus) {
  const std::string path = scratch_path("SEED.NTX");
  const auto build = [&](std::size_t key_len, std::uint32_t entries) {
    std::uint32_t next = 0;
    (void)plova::rt::NtxIndex::build(
        path, "UPPER(LASTNAME)+UPPER(FIRSTNAME)+UPPER(MIDINIT)", key_len,
        [&](plova::rt::IndexEntry& e) {
          if (next == entries) return false;
          e = {std::string(1, static_cast<char>('A' + next % 26)) + std::to_string(next), next + 1};
          ++next;
          return true;
        },
        {entries, 545 + 190ull * entries + 1, 0});
    return read_file(path);
  };
  corpus.add("index", "raw-empty", as_raw_pages(build(37, 0), true));
  corpus.add("index", "raw-name-key", as_raw_pages(build(37, 12), true));
  corpus.add("index", "raw-two-levels", as_raw_pages(build(240, 40), true));
  corpus.add("index", "raw-two-levels-unfixed", as_raw_pages(build(240, 40), false));
  {
    // A tree changed in place, with pages freed by removals.
    auto index = plova::rt::NtxIndex::open(path);
    for (std::uint32_t i = 0; i < 30; ++i) {
      (void)index->remove(std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i),
                          i + 1);
    }
    (void)index->flush();
  }
  corpus.add("index", "raw-freed-pages", as_raw_pages(read_file(path), true));

  // Patches on a built index: 2, the fix-up flag, a key-length choice, the number of entries,
  // then patches (see index.cpp).
  corpus.add("index", "patched-bytes",
             "\x02\x01\x02"s + le16(150) + "\x00\x01"s + le16(40) + "\x01QZ");
  corpus.add("index", "patched-count", "\x02\x01\x02"s + le16(150) + "\x02\x01\x04");
  corpus.add("index", "patched-child", "\x02\x01\x03"s + le16(300) + "\x03\x03\x01\x02");
  corpus.add("index", "patched-root", "\x02\x00\x00"s + le16(10) + "\x03\x00\x00\x05"s);

  // Operations: 1 first, a key-length choice, then operations (see index.cpp).
  corpus.add("index", "ops-inserts-and-walks",
             "\x01\x03"s +
                 "\x00\x01\x00\x01\x10"
                 "\x01\x02\x01\x02\x05"
                 "\x06"
                 "\x04\x01\x00"
                 "\x05\x02\x01\x02\x00"
                 "\x07\x00"s);
  corpus.add("index", "ops-bulk-split",
             "\x01\x06"s +
                 "\x02\x01\x01\x20\xff"
                 "\x02\x02\x03\x04\x05\xff"
                 "\x06\x03\x01\x01\x30\x07\x01\x06\x03\x01\x01\x31"s);
  corpus.add("index", "ops-remove-merge",
             "\x01\x05"s +
                 "\x02\x00\x00\xc8"
                 "\x03\x00\x10"
                 "\x03\x00\x11"
                 "\x03\x00\x12\x06\x07\x00\x06"s);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus-dir>\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  Corpus corpus(root);
  csv_seeds(corpus);
  encoding_seeds(corpus);
  printout_seeds(corpus);
  vcard_seeds(corpus);
  modem_seeds(corpus);
  key_seeds(corpus);
  dos_path_seeds(corpus);
  settings_seeds(corpus);
  table_seeds(corpus, root.parent_path().parent_path());
  index_seeds(corpus);
  std::printf("%d seeds written under %s\n", corpus.written(), root.c_str());
  return 0;
}
