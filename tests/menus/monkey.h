// A careless, hurried user for the whole program: the main menu and everything below it driven on
// the headless terminal by seeded random keys (weighted toward the keys the screens take), from a
// starting directory of a chosen kind, with the printer and the modem port mapped to good and bad
// destinations. A run ends the program cleanly once its keys are spent and reports whatever a user
// would call a fault: the program ending unasked, a wait that never ends, a damaged address file,
// a table or the printer left open at the menu, a broken PDF printout.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace plova::testing {

// What the program's current directory holds when a run starts.
struct MonkeyWorld {
  enum class Entries {
    kNothing,    // no settings and no address file: first setup
    kNone,       // settings and an empty address file
    kOne,        // one entry
    kTwelve,     // twelve entries, some deleted
    kThousands,  // a few thousand entries
  };
  enum class Printer {
    kFile,          // dosdevices/lpt1 linked to a file
    kPdfFile,       // linked to a path ending in .pdf
    kPdfDirectory,  // linked to a directory
    kDevFull,       // linked to /dev/full
    kFifoUnread,    // linked to a FIFO that nobody has open
    kFifoStalled,   // linked to a FIFO whose reader never reads
  };
  enum class Modem {
    kNoPort,     // no port chosen in the settings
    kAnswering,  // a modem that answers every command "0" and lets the user answer the call
    kConnects,   // one that reports CONNECT a while after dialling
    kSilent,     // one that never answers
    kError,      // one that answers ERROR to everything
    kUnplugged,  // a port whose line has gone
  };

  enum class Index {
    kGood,     // the index as the program left it
    kMissing,  // no index beside the address file
    kGarbage,  // an index file of random bytes
    kStale,    // the index of the empty file, kept from before the entries were added
  };

  Entries entries = Entries::kTwelve;
  bool books = true;  // book names FAMILY, WORK and CLUB, and entries coded for them
  bool password = false;
  bool color = false;
  Printer printer = Printer::kFile;
  Modem modem = Modem::kAnswering;
  Index index = Index::kGood;

  // A short name, e.g. "twelve-books-password-pdf_dir-silent" (with "-index_stale" and the like
  // for an index that is not good).
  std::string label() const;
  // A world picked by the seed, each kind with its share.
  static MonkeyWorld from_seed(unsigned seed);
};

struct MonkeyResult {
  std::string fault;   // empty when nothing was wrong; else what and the screen shown
  std::string ending;  // how the program ended: "quit", "password", "first setup"
  int keys = 0;        // keys typed, the ones that ended the run included
  // How often each function's continue question came up, by its title.
  std::map<std::string, int> functions;
  // How often screens deep in the printouts and the dialer came up, by their text.
  std::map<std::string, int> milestones;
  // A digest of the screen at each wait for a key, and of the printout and the address file at
  // the end: two runs that should act alike compare these.
  std::vector<std::uint64_t> screens;
  std::vector<std::uint64_t> files;
  std::vector<std::string> dumps;
};

// How a run goes beyond its world and seed.
struct MonkeyOptions {
  // Programs we did not write read the address file (dbfread) and the PDF printouts (pdfinfo)
  // at the end.
  bool deep = false;
  // For each key without a character of its own (a function key, Alt with a key) the user
  // types another such key, shifted by this many scan codes: the program must not act otherwise.
  int extended_shift = 0;
  // The screens at the waits are kept as text as well (MonkeyResult::dumps).
  bool keep_screens = false;
  // Each screen at a wait for a key, and each key the program takes, go to standard error.
  bool trace = false;
};

// Runs the program once in a fresh directory of the given kind. `keys` is how many random keys
// the user types before heading for the exit.
MonkeyResult run_monkey(const MonkeyWorld& world, unsigned seed, int keys,
                        const MonkeyOptions& options = {});

// The same world in a directory of its own, for a run of the real program there: its files and
// dosdevices/ links, with the scripted modem answering in real time (and a FIFO printer's idle
// reader) for as long as this lives.
class MonkeyDirectory {
 public:
  MonkeyDirectory(const MonkeyWorld& world, unsigned seed, const std::string& dir);
  ~MonkeyDirectory();
  MonkeyDirectory(const MonkeyDirectory&) = delete;
  MonkeyDirectory& operator=(const MonkeyDirectory&) = delete;

 private:
  struct Peers;
  std::unique_ptr<Peers> peers_;
};

}  // namespace plova::testing
