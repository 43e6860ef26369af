// plova-find: the entries that hold all of some words, from the shell, run in the directory
// where plova keeps its settings file (which names the data directory and the books). It reads
// the address file as other programs do, without its lock, and never writes.
//
//   plova-find [--book LETTER] [--vcard] WORD...

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/uid_store.h"
#include "base/text_encoding.h"
#include "fileutil/vcard_mapping.h"
#include "records/word_search.h"
#include "settings/settings_file.h"
#include "tools/companion.h"
#include "tools/quiet_app.h"

namespace {

constexpr const char* kUsage = "usage: plova-find [--book LETTER] [--vcard] WORD...\n";
constexpr const char* kHelp =
    "Run it in the directory where plova keeps its settings file PLOVAFIL.MEM.\n"
    "Prints every active entry that holds all the WORDs in its fields (names, title,\n"
    "address, city, state, ZIP, numbers with or without punctuation, note, book name), in\n"
    "any letter case and with or without accents, in name order, one a line: the name, the\n"
    "city, the home and work numbers and the book. Exit status 1 when none holds them.\n"
    "  --book LETTER  only the entries of the book whose code is LETTER (! for those in no book)\n"
    "  --vcard        the entries as vCards 4.0 instead of lines\n";

const plova::tools::Companion kCompanion{"plova-find", kUsage, kHelp};

struct Command {
  plova::WordSearch search;  // the words still in UTF-8 until the run converts them
  bool vcard = false;
};

Command parse_command(const std::vector<std::string>& args) {
  Command command;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_done || !arg.starts_with("-") || arg == "-") {
      if (arg.find_first_not_of(' ') == std::string::npos) {
        throw plova::tools::WrongArguments("an empty word finds nothing");
      }
      command.search.words.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--vcard") {
      command.vcard = true;
    } else if (auto book = plova::tools::option_value(args, i, "--book")) {
      command.search.book = plova::tools::book_code(*book);
    } else {
      throw plova::tools::WrongArguments("unknown option " + arg);
    }
  }
  if (command.search.words.empty()) throw plova::tools::WrongArguments("no word given");
  return command;
}

std::string trimmed_utf8(std::string_view cp437) {
  const std::size_t end = cp437.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string()
                                       : plova::cp437_as_utf8(cp437.substr(0, end + 1));
}

// "(217) 555-0101", "555-0101", or the number as stored when it is not seven digits.
std::string shown_number(std::string_view area_code, std::string_view number) {
  std::string digits = trimmed_utf8(number);
  if (digits.size() == 7 && digits.find_first_not_of("0123456789") == std::string::npos) {
    digits.insert(3, "-");
  }
  const std::string area = trimmed_utf8(area_code);
  if (area.empty()) return digits;
  return digits.empty() ? "(" + area + ")" : "(" + area + ") " + digits;
}

// "Smith, John Q." (the title aside: the card holds it).
std::string shown_name(std::string_view last, std::string_view first, std::string_view init) {
  std::string name = trimmed_utf8(last);
  const std::string given = trimmed_utf8(first);
  const std::string initial = trimmed_utf8(init);
  if (!given.empty() || !initial.empty()) name += ",";
  if (!given.empty()) name += " " + given;
  if (!initial.empty()) name += " " + initial + ".";
  return name;
}

// The names of the books by their codes.
std::array<std::string, 256> book_names(const plova::SharedState& vars) {
  std::array<std::string, 256> names;
  const std::string* books[] = {&vars.PER_BOOK1, &vars.PER_BOOK2, &vars.PER_BOOK3, &vars.PER_BOOK4,
                                &vars.PER_BOOK5};
  // The first book whose name begins with the code names the entries of that code.
  for (auto it = std::rbegin(books); it != std::rend(books); ++it) {
    const std::string name = trimmed_utf8(**it);
    if (name.empty()) continue;
    const char first = (**it)[0];
    names[static_cast<unsigned char>(first >= 'a' && first <= 'z' ? first - 32 : first)] = name;
  }
  return names;
}

std::size_t shown_width(const std::string& utf8) {
  std::size_t width = 0;
  for (unsigned char c : utf8) width += (c & 0xC0) != 0x80;
  return width;
}

// One line an entry: the name, the city, the two numbers and the book, the columns lined up
// over all the lines.
void print_lines(const plova::SharedState& vars, const plova::FoundEntries& found) {
  constexpr std::size_t kColumns = 5;
  const std::array<std::string, 256> books = book_names(vars);
  std::vector<std::array<std::string, kColumns>> rows;
  rows.reserve(found.size());
  std::array<std::size_t, kColumns> widths{};
  for (std::size_t i = 0; i < found.size(); ++i) {
    const auto f = [&](std::size_t field) { return found.field(i, field); };
    const char code = f(15).empty() ? ' ' : f(15)[0];
    std::string book = books[static_cast<unsigned char>(code)];
    if (book.empty() && code != ' ') book = trimmed_utf8(f(15));
    rows.push_back({shown_name(f(0), f(1), f(2)), trimmed_utf8(f(6)), shown_number(f(10), f(11)),
                    shown_number(f(12), f(13)), std::move(book)});
    for (std::size_t c = 0; c < kColumns; ++c) {
      widths[c] = std::max(widths[c], shown_width(rows.back()[c]));
    }
  }
  std::string out;
  std::string line;
  for (const std::array<std::string, kColumns>& row : rows) {
    line.clear();
    for (std::size_t c = 0; c < kColumns; ++c) {
      line += row[c];
      if (c + 1 < kColumns) line.append(widths[c] - shown_width(row[c]) + 2, ' ');
    }
    line.erase(line.find_last_not_of(' ') + 1);  // npos + 1 is 0: a line of blanks is empty
    out += line;
    out += '\n';
    if (out.size() > (1u << 16)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

// The identity a card of found entry i carries: the UID store's row of its record, where the
// row still speaks of this entry (its fingerprint is the record's), as plova-vcard export gives
// it. A store is only read, never made or brought up to date, so an entry the store has no row
// for yet (or none at all) is printed without a UID.
plova::CardIdentity stored_identity(std::optional<plova::UidStore>& store,
                                    const plova::FoundEntries& found, std::size_t i,
                                    const plova::FoundEntry& fields) {
  if (!store) return {};
  auto ids = store->row(found.recno(i));
  if (!ids || ids->uid.empty() || ids->fingerprint != plova::record_fingerprint(fields)) return {};
  return {ids->uid, ids->rev, ids->company};
}

void print_cards(plova::App& app, const plova::FoundEntries& found) {
  std::optional<plova::UidStore> store;
  if (auto opened = plova::UidStore::open_to_read(plova::uid_store_host_path(app))) {
    store.emplace(std::move(opened.value()));
  }
  for (std::size_t i = 0; i < found.size(); ++i) {
    const plova::FoundEntry entry = found[i];
    const std::string card = plova::card_of_record(app.vars, entry, plova::VcardVersion::k40,
                                                   stored_identity(store, found, i, entry));
    std::fwrite(card.data(), 1, card.size(), stdout);
  }
}

int run(plova::tools::QuietApp& quiet, Command command) {
  if (std::string error = quiet.restore_settings(kCompanion.name); !error.empty()) {
    return plova::tools::fail(kCompanion, error);
  }
  plova::App& app = quiet.app();
  auto to_cp437 = plova::rt::Cp437Converter::open(plova::rt::TextEncoding::kUtf8);
  if (!to_cp437) return plova::tools::fail(kCompanion, to_cp437.message());
  for (std::string& word : command.search.words) word = to_cp437->convert(word);

  plova::FoundEntries found;
  if (std::string error = plova::find_by_words(app, command.search, found); !error.empty()) {
    return plova::tools::fail(kCompanion, error);
  }
  if (command.vcard) {
    print_cards(app, found);
  } else {
    print_lines(app.vars, found);
  }
  return found.empty() ? plova::tools::kFailed : plova::tools::kDone;
}

}  // namespace

int main(int argc, char** argv) {
  return plova::tools::run_companion(kCompanion, argc, argv,
                                     [](const std::vector<std::string>& args) {
                                       Command command = parse_command(args);
                                       plova::tools::QuietApp quiet;
                                       return run(quiet, std::move(command));
                                     });
}
