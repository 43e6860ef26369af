// network/ speaks to servers: HTTP through libcurl with certificate checks on, WebDAV's XML
// through libxml2, and the CardDAV protocol of address book servers on top of them. It stands on
// base alone and never reaches a screen, a printer or a table.
//
// The XML of WebDAV: the bodies of the requests an address book client sends (PROPFIND,
// sync-collection, addressbook-multiget) and the multistatus answers that come back, read by
// libxml2 with no network access, no DTD and no entity expansion, so that a hostile answer
// cannot reach files or blow up in memory.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace plova::rt {

// Qualified names as "{namespace}local".
inline constexpr std::string_view kDavNamespace = "DAV:";
inline constexpr std::string_view kCardDavNamespace = "urn:ietf:params:xml:ns:carddav";

// One property of a multistatus response whose propstat said 2xx.
struct DavProperty {
  std::string name;                   // "{DAV:}getetag"
  std::string text;                   // its text content, trimmed
  std::vector<std::string> hrefs;     // the DAV:href elements inside it
  std::vector<std::string> elements;  // every element below it, as qualified names
};

struct DavResponse {
  std::vector<std::string> hrefs;  // as written (a path or a full URL, escaped)
  int status = 0;                  // the response's own status, 0 when it has only propstats
  std::vector<DavProperty> properties;

  const DavProperty* property(std::string_view name) const;
  // The property's text, empty when it is missing.
  std::string text_of(std::string_view name) const;
};

struct Multistatus {
  std::vector<DavResponse> responses;
  std::string sync_token;  // empty when the answer carries none
};

// Reads a 207 answer's body. Anything that is no well-formed multistatus is an error.
Result<Multistatus> parse_multistatus(std::string_view body);

// The status code of an HTTP status line ("HTTP/1.1 404 Not Found" gives 404), 0 when it is none.
int status_of_line(std::string_view line);

// Request bodies. Property names are qualified names as above.
std::string propfind_body(const std::vector<std::string>& properties);
// A sync-collection report (the token empty for the first, complete listing) asking for ETags.
std::string sync_collection_body(std::string_view sync_token);
// An addressbook-multiget of the hrefs (escaped paths), asking for ETags and card data.
std::string multiget_body(const std::vector<std::string>& hrefs);
// An extended MKCOL that makes an address book with a display name.
std::string make_address_book_body(std::string_view display_name);
// A PROPFIND of every property the server keeps (allprop). (Not every server takes the
// properties to include besides: Xandikos answers such a request 400.)
std::string allprop_body();
// A PROPPATCH setting each property (qualified name) to its text.
std::string set_properties_body(const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace plova::rt
