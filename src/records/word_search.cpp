#include "records/word_search.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <thread>
#include <utility>

#include "app/address_file.h"
#include "base/work_crew.h"
#include "runtime/runtime.h"
#include "storage/table.h"

namespace plova {
namespace {

// What one code page 437 byte becomes in folded text: one or two characters.
struct Folding {
  std::array<char, 2> text{};
  uint8_t size = 1;
};

std::array<Folding, 256> make_foldings() {
  std::array<Folding, 256> foldings{};
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    foldings[b].text = {c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c, '\0'};
  }
  // The letters with accents, and the ligatures, of code page 437.
  constexpr std::pair<uint8_t, const char*> kLetters[] = {
      {0x80, "c"}, {0x81, "u"}, {0x82, "e"}, {0x83, "a"},  {0x84, "a"},  {0x85, "a"}, {0x86, "a"},
      {0x87, "c"}, {0x88, "e"}, {0x89, "e"}, {0x8A, "e"},  {0x8B, "i"},  {0x8C, "i"}, {0x8D, "i"},
      {0x8E, "a"}, {0x8F, "a"}, {0x90, "e"}, {0x91, "ae"}, {0x92, "ae"}, {0x93, "o"}, {0x94, "o"},
      {0x95, "o"}, {0x96, "u"}, {0x97, "u"}, {0x98, "y"},  {0x99, "o"},  {0x9A, "u"}, {0x9F, "f"},
      {0xA0, "a"}, {0xA1, "i"}, {0xA2, "o"}, {0xA3, "u"},  {0xA4, "n"},  {0xA5, "n"}, {0xE1, "ss"},
  };
  for (const auto& [byte, text] : kLetters) {
    const std::string_view t(text);
    foldings[byte].text = {t[0], t.size() > 1 ? t[1] : '\0'};
    foldings[byte].size = static_cast<uint8_t>(t.size());
  }
  return foldings;
}

const std::array<Folding, 256>& foldings() {
  static const std::array<Folding, 256> table = make_foldings();
  return table;
}

// Writes the folded form of the n bytes at `from` to `out`, which has room for 2 * n characters;
// returns the end of what was written.
char* fold_into(const char* from, size_t n, char* out) {
  const std::array<Folding, 256>& table = foldings();
  for (size_t i = 0; i < n; ++i) {
    const Folding& f = table[static_cast<uint8_t>(from[i])];
    out[0] = f.text[0];
    out[1] = f.text[1];
    out += f.size;
  }
  return out;
}

std::string_view without_trailing_blanks(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The digits of a word that is a number ("(217) 555-0101", "+1 217 555 0101", "62704-1234"):
// digits with the punctuation of numbers between them; empty for any other word. A leading "+1",
// the country code of these numbers, is left out.
std::string number_digits(std::string_view word) {
  std::string digits;
  for (char c : word) {
    if (is_digit(c)) {
      digits += c;
    } else if (std::string_view(" ()-./+").find(c) == std::string_view::npos) {
      return {};
    }
  }
  const size_t plus = word.find_first_not_of(' ');
  if (plus != std::string_view::npos && word[plus] == '+' && digits.size() > 1 &&
      digits[0] == '1') {
    digits.erase(0, 1);
  }
  return digits;
}

using Field = AddressField;

struct SearchWord {
  std::string folded;
  std::string digits;  // empty unless the word is a number
};

// Tests records, as the table stores them, against the words of a search.
class WordMatcher {
 public:
  WordMatcher(const std::vector<FieldPlace>& places, const SharedState& vars,
              const WordSearch& search)
      : book_(search.book), places_(places) {
    for (const FieldPlace& place : places_) record_width_ += place.width;
    for (const std::string& word : search.words) {
      words_.push_back({fold_for_search(word), number_digits(word)});
    }
    const std::string* names[] = {&vars.PER_BOOK1, &vars.PER_BOOK2, &vars.PER_BOOK3,
                                  &vars.PER_BOOK4, &vars.PER_BOOK5};
    // The first book whose name begins with the code names the entries of that code.
    for (auto it = std::rbegin(names); it != std::rend(names); ++it) {
      const std::string_view name = without_trailing_blanks(**it);
      if (name.empty()) continue;
      const char first =
          name[0] >= 'a' && name[0] <= 'z' ? static_cast<char>(name[0] - 32) : name[0];
      book_names_[static_cast<uint8_t>(first)] = fold_for_search(name);
    }
    size_t longest_name = 0;
    for (const std::string& name : book_names_) longest_name = std::max(longest_name, name.size());
    // Room for every field folded to twice its width, a line end after each, and a book name.
    text_.resize(2 * record_width_ + kAddressFieldCount + longest_name);
  }

  bool matches(std::string_view record) {
    const char code = record[places_[BOOK].offset];
    if (!book_.empty() && code != (book_ == "!" ? ' ' : book_[0])) return false;
    char* end = text_.data();
    for (size_t f = 0; f < BOOK; ++f) {
      const std::string_view value = without_trailing_blanks(field(record, Field(f)));
      end = fold_into(value.data(), value.size(), end);
      *end++ = '\n';
    }
    const std::string& book_name = book_names_[static_cast<uint8_t>(code)];
    end = std::copy(book_name.begin(), book_name.end(), end);
    const std::string_view text(text_.data(), static_cast<size_t>(end - text_.data()));
    bool numbers_made = false;
    for (const SearchWord& word : words_) {
      if (text.find(word.folded) != std::string_view::npos) continue;
      if (word.digits.empty()) return false;
      if (!numbers_made) {
        make_numbers(record);
        numbers_made = true;
      }
      if (numbers_.find(word.digits) == std::string::npos) return false;
    }
    return true;
  }

  std::string_view field(std::string_view record, Field f) const {
    return record.substr(places_[f].offset, places_[f].width);
  }

 private:
  // The digits of the home number, the work number and the ZIP code, apart.
  void make_numbers(std::string_view record) {
    numbers_.clear();
    for (const auto& [first, second] :
         {std::pair{ACDE, PHONE}, std::pair{WACDE, WPHONE}, std::pair{ZIP, ZIP2}}) {
      for (Field f : {first, second}) {
        for (char c : field(record, f)) {
          if (is_digit(c)) numbers_ += c;
        }
      }
      numbers_ += '|';
    }
  }

  std::string book_;
  std::vector<FieldPlace> places_;
  size_t record_width_ = 0;
  std::vector<SearchWord> words_;
  std::array<std::string, 256> book_names_{};
  std::string text_;
  std::string numbers_;
};

// The name index's key of a record: last name, first name and initial in capitals.
std::string name_key(const WordMatcher& matcher, std::string_view record) {
  std::string key;
  for (Field f : {LASTNAME, FIRSTNAME, MIDINIT}) key += matcher.field(record, f);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

// A record that holds the words, with its place in name order: the name key, then its number.
struct Match {
  std::pair<std::string, uint32_t> place;
  std::string record;
};

// The records of a scan tested in batches on helper threads, each worker with a matcher of its
// own, while the scan reads on into a second batch; the matches come out in record order.
class BatchSearch {
 public:
  BatchSearch(const rt::Table& table, const std::vector<FieldPlace>& places,
              const SharedState& vars, const WordSearch& search, unsigned helpers)
      : table_(table), crew_(helpers) {
    for (unsigned w = 0; w <= crew_.helpers(); ++w) matchers_.emplace_back(places, vars, search);
  }

  void add(std::string_view record, uint32_t recno) {
    Batch& batch = batches_[filling_];
    if (batch.recnos.empty()) batch.record_size = record.size();
    batch.bytes.append(record);
    // A table stored in another code page is searched in code page 437, as the screens show it.
    table_.to_cp437(batch.bytes.data() + batch.bytes.size() - record.size(), record.size());
    batch.recnos.push_back(recno);
    if (batch.recnos.size() == kBatchRecords) hand_over();
  }

  // The matches of every record added.
  std::vector<Match> finish() {
    hand_over();
    collect();
    return std::move(matches_);
  }

 private:
  static constexpr size_t kBatchRecords = 8192;
  static constexpr size_t kTaskRecords = 512;

  struct Batch {
    std::string bytes;  // the records, one after another
    size_t record_size = 0;
    std::vector<uint32_t> recnos;
    std::vector<std::vector<uint32_t>> found;  // per task, the batch's indexes that match
  };

  // Starts the crew on the filled batch, once it is done with the one before.
  void hand_over() {
    collect();
    Batch& batch = batches_[filling_];
    const size_t tasks = (batch.recnos.size() + kTaskRecords - 1) / kTaskRecords;
    batch.found.assign(tasks, {});
    crew_.start(tasks, [this, &batch](size_t task, unsigned worker) {
      const size_t end = std::min(batch.recnos.size(), (task + 1) * kTaskRecords);
      for (size_t i = task * kTaskRecords; i < end; ++i) {
        const std::string_view record(batch.bytes.data() + i * batch.record_size,
                                      batch.record_size);
        if (matchers_[worker].matches(record))
          batch.found[task].push_back(static_cast<uint32_t>(i));
      }
    });
    working_ = filling_;
    filling_ = 1 - filling_;
  }

  // Waits for the batch being tested and takes its matches; empties it for the scan.
  void collect() {
    if (working_ < 0) return;
    crew_.wait();
    Batch& batch = batches_[working_];
    for (const std::vector<uint32_t>& task : batch.found) {
      for (uint32_t i : task) {
        const std::string_view record(batch.bytes.data() + i * batch.record_size,
                                      batch.record_size);
        matches_.push_back(
            {{name_key(matchers_[0], record), batch.recnos[i]}, std::string(record)});
      }
    }
    batch.bytes.clear();
    batch.recnos.clear();
    working_ = -1;
  }

  const rt::Table& table_;
  rt::WorkCrew crew_;
  std::deque<WordMatcher> matchers_;  // one per worker, the caller's first
  std::array<Batch, 2> batches_;
  int filling_ = 0;   // the batch the scan adds to
  int working_ = -1;  // the batch the crew tests, or -1
  std::vector<Match> matches_;
};

// Helpers for a search: none for a small file, where they would cost more than they save.
unsigned helpers_for(uint32_t records) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return records < 50000 ? 0u : std::min(cores - 1, 4u);
}

}  // namespace

std::string fold_for_search(std::string_view cp437) {
  std::string folded(2 * cp437.size(), '\0');
  folded.resize(
      static_cast<size_t>(fold_into(cp437.data(), cp437.size(), folded.data()) - folded.data()));
  return folded;
}

FoundEntry FoundEntries::operator[](size_t i) const {
  FoundEntry entry;
  for (const FieldPlace& place : places_)
    entry.push_back(records_[i].substr(place.offset, place.width));
  return entry;
}

std::string find_by_words(App& app, const WordSearch& search, FoundEntries& found) {
  found = FoundEntries();
  if (std::string error = open_address_file_to_read(app); !error.empty()) return error;
  rt::Table& table = *app.rt.table;
  table.set_deleted_hidden(true);
  for (const rt::FieldSpec& wanted : address_fields()) {
    const size_t index = *table.field_index(wanted.name);
    found.places_.push_back({table.field_offset(index), table.fields()[index].length});
  }
  BatchSearch batches(table, found.places_, app.vars, search, helpers_for(table.reccount()));
  const rt::Status scanned = table.scan([&](std::string_view record, uint32_t recno) {
    batches.add(record, recno);
    return rt::Status::ok();
  });
  std::vector<Match> matches = batches.finish();
  app.rt.close_all();
  if (!scanned) return with_typed_names(app, scanned.message());
  std::sort(matches.begin(), matches.end(),
            [](const Match& a, const Match& b) { return a.place < b.place; });
  found.records_.reserve(matches.size());
  found.recnos_.reserve(matches.size());
  for (Match& match : matches) {
    found.records_.push_back(std::move(match.record));
    found.recnos_.push_back(match.place.second);
  }
  return {};
}

}  // namespace plova
