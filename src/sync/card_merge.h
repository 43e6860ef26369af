// sync/ keeps the address file and a CardDAV address book the same, both ways: what each side
// changed since the last run is found by content, merged field by field, and written to the
// other side under the conditions that keep a change made meanwhile from being lost.
//
// Merging an entry changed on both sides, and the card written back. The sixteen fields merge
// in the units a card holds them in (the name, the address, each telephone number, the note,
// the book): a unit changed on one side only takes that side's version; a unit both changed
// differently is a conflict, won by the side preferred. A card written back is the server's own
// card with only the properties whose content changed put anew, so that what the address file
// has no field for (mail addresses, photos, birthdays, other numbers) stays as the other clients
// left it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fileutil/vcard_mapping.h"

namespace plova {

enum class Prefer { kAddressFile, kServer };

struct MergedFields {
  RecordFields fields;
  std::vector<std::string> conflicts;  // the units both sides changed differently ("address")
};

// Fields are compared without their trailing blanks. Without a base (an entry found on both
// sides before they were ever synced) every unit that differs is a conflict.
MergedFields merge_fields(const std::optional<RecordFields>& base, const RecordFields& local,
                          const RecordFields& remote, Prefer prefer);

// True when the two hold the same entry (fields compared without trailing blanks).
bool same_fields(const RecordFields& a, const RecordFields& b);

// A hash of what a card says, the same however a server re-serialises it (the order of its
// properties and parameters, line folding and ends, the letter case of names, PRODID and REV).
std::string content_hash(std::string_view card_text);

// The server's card with our change in it. ours_before and ours_after are our cards of the
// entry's last synced and merged fields; each property (by name) whose lines differ between
// them replaces the server's lines of that name, except the server's telephone numbers that the
// entry never held, which stay. Everything else of the server's card stays as it was. A card
// without a UID gets `uid`.
std::string patched_card(std::string_view server_card, std::string_view ours_before,
                         std::string_view ours_after, std::string_view uid);

// The UID a card names, or empty.
std::string uid_of_card(std::string_view card_text);

}  // namespace plova
