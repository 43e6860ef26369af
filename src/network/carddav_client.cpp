#include "network/carddav_client.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "network/dav_xml.h"

namespace plova::rt {
namespace {

const std::string kResourceType = "{DAV:}resourcetype";
const std::string kDisplayName = "{DAV:}displayname";
const std::string kGetEtag = "{DAV:}getetag";
const std::string kContentType = "{DAV:}getcontenttype";
const std::string kPrincipal = "{DAV:}current-user-principal";
const std::string kReports = "{DAV:}supported-report-set";
const std::string kSyncToken = "{DAV:}sync-token";
const std::string kHomeSet = "{urn:ietf:params:xml:ns:carddav}addressbook-home-set";
const std::string kAddressData = "{urn:ietf:params:xml:ns:carddav}address-data";
const std::string kAddressBookType = "{urn:ietf:params:xml:ns:carddav}addressbook";
const std::string kCollectionType = "{DAV:}collection";
const std::string kSyncReport = "{DAV:}sync-collection";

// Properties a server computes or keeps for itself, which no client sets: those of WebDAV, its
// access control, versioning, quota and sync extensions, CardDAV's and the calendar server's
// change tag. Any other property a PROPFIND of every property names is one a client set.
bool is_live_property(const std::string& name) {
  static const std::set<std::string> kLive = {
      "{DAV:}creationdate",
      "{DAV:}getcontentlength",
      "{DAV:}getcontenttype",
      "{DAV:}getetag",
      "{DAV:}getlastmodified",
      "{DAV:}lockdiscovery",
      "{DAV:}resourcetype",
      "{DAV:}supportedlock",
      "{DAV:}owner",
      "{DAV:}group",
      "{DAV:}acl",
      "{DAV:}acl-restrictions",
      "{DAV:}inherited-acl-set",
      "{DAV:}supported-privilege-set",
      "{DAV:}current-user-privilege-set",
      "{DAV:}current-user-principal",
      "{DAV:}principal-collection-set",
      "{DAV:}principal-URL",
      "{DAV:}alternate-URI-set",
      "{DAV:}group-member-set",
      "{DAV:}group-membership",
      "{DAV:}supported-report-set",
      "{DAV:}supported-method-set",
      "{DAV:}supported-live-property-set",
      "{DAV:}sync-token",
      "{DAV:}quota-available-bytes",
      "{DAV:}quota-used-bytes",
      "{DAV:}resource-id",
      "{DAV:}add-member",
      "{DAV:}getctag",
      "{urn:ietf:params:xml:ns:carddav}supported-address-data",
      "{urn:ietf:params:xml:ns:carddav}supported-collation-set",
      "{urn:ietf:params:xml:ns:carddav}max-resource-size",
      "{urn:ietf:params:xml:ns:carddav}addressbook-home-set",
      "{urn:ietf:params:xml:ns:carddav}principal-address",
      "{http://calendarserver.org/ns/}getctag",
  };
  return kLive.count(name) != 0;
}

bool has_element(const DavProperty* property, const std::string& name) {
  return property != nullptr && std::find(property->elements.begin(), property->elements.end(),
                                          name) != property->elements.end();
}

std::string with_slash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// "PROPFIND <url>: 404" with a hint for the statuses a user can do something about.
Status refused(std::string_view method, const std::string& url, long status) {
  std::string message =
      std::string(method) + " " + url + ": the server answered " + std::to_string(status);
  if (status == 401) {
    message +=
        " (the login was refused: check the user name and the password in ~/.netrc or "
        "the password-command)";
  } else if (status == 403) {
    message += " (not allowed)";
  } else if (status == 404) {
    message += " (nothing there)";
  } else if (status >= 500) {
    message += " (a fault on the server)";
  }
  return Status::error(message, status == 404 ? ErrorKind::kMissing : ErrorKind::kOther);
}

// The last part of a collection's path, as its name when it has no display name.
std::string last_part(const std::string& path) {
  std::string trimmed = path;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
  const std::size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

bool is_vcard_type(const std::string& content_type) {
  if (content_type.empty()) return true;
  std::string lower = content_type;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("vcard") != std::string::npos;
}

}  // namespace

Result<std::string> CardDavClient::url_of(const AddressBookCollection& collection,
                                          const std::string& href) {
  return with_path(collection.url, href);
}

Result<Multistatus> CardDavClient::multistatus_of(const HttpRequest& request) {
  Result<HttpResponse> response = http_.send(request);
  if (!response) return response.status();
  if (response->status != 207) return refused(request.method, request.url, response->status);
  Result<Multistatus> parsed = parse_multistatus(response->body);
  if (!parsed) {
    return Status::error(request.method + " " + request.url + ": " + parsed.message(),
                         parsed.kind());
  }
  return parsed;
}

Result<Multistatus> CardDavClient::propfind_with(const std::string& url, int depth,
                                                 const std::string& body, bool follow) {
  HttpRequest request;
  request.method = "PROPFIND";
  request.url = url;
  request.headers = {"Depth: " + std::to_string(depth),
                     "Content-Type: application/xml; charset=utf-8"};
  request.body = body;
  request.follow_redirects = follow;
  return multistatus_of(request);
}

Result<Multistatus> CardDavClient::propfind(const std::string& url, int depth,
                                            const std::vector<std::string>& properties,
                                            bool follow) {
  return propfind_with(url, depth, propfind_body(properties), follow);
}

Result<AddressBookCollection> CardDavClient::describe(const std::string& url) {
  Result<Multistatus> status =
      propfind(url, 0, {kResourceType, kDisplayName, kReports, kSyncToken}, true);
  if (!status) return status.status();
  for (const DavResponse& response : status->responses) {
    if (!has_element(response.property(kResourceType), kAddressBookType)) continue;
    Result<std::string> path = decoded_path(url);
    if (!path) return path.status();
    AddressBookCollection collection;
    Result<std::string> full = with_path(url, with_slash(*path));
    if (!full) return full.status();
    collection.url = *full;
    collection.name = response.text_of(kDisplayName);
    if (collection.name.empty()) collection.name = last_part(*path);
    collection.sync_collection = has_element(response.property(kReports), kSyncReport);
    collection.sync_token = response.text_of(kSyncToken);
    return collection;
  }
  return Status::error(url + " is no address book", ErrorKind::kInvalid);
}

Result<std::vector<AddressBookCollection>> CardDavClient::discover(const std::string& url) {
  using Books = std::vector<AddressBookCollection>;
  std::string start = url;
  Result<std::string> path = decoded_path(url);
  if (!path) return path.status();
  if (*path == "/" || path->empty()) {
    // A bare server: its well-known place leads to the principal (or wherever it redirects).
    Result<std::string> well_known = with_path(url, "/.well-known/carddav");
    if (!well_known) return well_known.status();
    HttpRequest request;
    request.method = "PROPFIND";
    request.url = *well_known;
    request.headers = {"Depth: 0", "Content-Type: application/xml; charset=utf-8"};
    request.body = propfind_body({kPrincipal});
    request.follow_redirects = true;
    Result<HttpResponse> answer = http_.send(request);
    if (!answer) return answer.status();
    if (answer->status == 401) return refused("PROPFIND", *well_known, 401);
    if (answer->status == 207) start = answer->url;
  }
  Result<Multistatus> first =
      propfind(start, 0, {kResourceType, kDisplayName, kPrincipal, kHomeSet}, true);
  if (!first) return first.status();
  std::string home;
  std::string principal;
  for (const DavResponse& response : first->responses) {
    if (has_element(response.property(kResourceType), kAddressBookType)) {
      Result<AddressBookCollection> book = describe(start);
      if (!book) return book.status();
      return Books{*book};
    }
    if (const DavProperty* set = response.property(kHomeSet); set && !set->hrefs.empty()) {
      home = set->hrefs.front();
    }
    if (const DavProperty* who = response.property(kPrincipal); who && !who->hrefs.empty()) {
      principal = who->hrefs.front();
    }
  }
  if (home.empty() && !principal.empty()) {
    Result<std::string> principal_url = resolve_url(start, principal);
    if (!principal_url) return principal_url.status();
    Result<Multistatus> found = propfind(*principal_url, 0, {kHomeSet}, true);
    if (!found) return found.status();
    for (const DavResponse& response : found->responses) {
      if (const DavProperty* set = response.property(kHomeSet); set && !set->hrefs.empty()) {
        home = set->hrefs.front();
      }
    }
  }
  Result<std::string> home_url =
      home.empty() ? Result<std::string>(start) : resolve_url(start, home);
  if (!home_url) return home_url.status();
  Result<Multistatus> listing =
      propfind(*home_url, 1, {kResourceType, kDisplayName, kReports, kSyncToken}, true);
  if (!listing) return listing.status();
  Books books;
  for (const DavResponse& response : listing->responses) {
    if (response.hrefs.empty()) continue;
    if (!has_element(response.property(kResourceType), kAddressBookType)) continue;
    Result<std::string> book_url = resolve_url(*home_url, response.hrefs.front());
    if (!book_url) continue;
    Result<std::string> book_path = decoded_path(*book_url);
    if (!book_path) continue;
    AddressBookCollection book;
    Result<std::string> full = with_path(*book_url, with_slash(*book_path));
    if (!full) continue;
    book.url = *full;
    book.name = response.text_of(kDisplayName);
    if (book.name.empty()) book.name = last_part(*book_path);
    book.sync_collection = has_element(response.property(kReports), kSyncReport);
    book.sync_token = response.text_of(kSyncToken);
    books.push_back(std::move(book));
  }
  return books;
}

Result<CollectionListing> CardDavClient::list_all(const AddressBookCollection& collection) {
  Result<Multistatus> status =
      propfind(collection.url, 1, {kResourceType, kGetEtag, kContentType}, false);
  if (!status) return status.status();
  Result<std::string> own_path = decoded_path(collection.url);
  if (!own_path) return own_path.status();
  CollectionListing listing;
  for (const DavResponse& response : status->responses) {
    if (response.hrefs.empty()) continue;
    if (has_element(response.property(kResourceType), kCollectionType)) continue;
    if (!is_vcard_type(response.text_of(kContentType))) continue;
    Result<std::string> url = resolve_url(collection.url, response.hrefs.front());
    if (!url) continue;
    Result<std::string> path = decoded_path(*url);
    if (!path || with_slash(*path) == with_slash(*own_path)) continue;
    listing.cards.push_back({*path, response.text_of(kGetEtag)});
  }
  return listing;
}

Result<CollectionListing> CardDavClient::list_changes(const AddressBookCollection& collection,
                                                      const std::string& sync_token) {
  Result<std::string> own_path = decoded_path(collection.url);
  if (!own_path) return own_path.status();
  CollectionListing listing;
  listing.complete = sync_token.empty();
  std::string token = sync_token;
  std::set<std::string> seen;
  // A server may cut a long answer short (507 on the collection itself): ask on from the token
  // it gave until it has told everything.
  for (int round = 0; round < 10000; ++round) {
    HttpRequest request;
    request.method = "REPORT";
    request.url = collection.url;
    request.headers = {"Depth: 0", "Content-Type: application/xml; charset=utf-8"};
    request.body = sync_collection_body(token);
    Result<HttpResponse> response = http_.send(request);
    if (!response) return response.status();
    // Servers refuse a token they no longer know in several ways (403 or 409 with
    // valid-sync-token, 400, 410, even 500): a complete listing is the answer to each.
    const long code = response->status;
    if (!token.empty() && code != 207 && code != 401 && code != 404 && code >= 400 &&
        code <= 500) {
      return Status::error("the server no longer takes the sync token", ErrorKind::kInvalid);
    }
    if (response->status != 207) return refused("REPORT", collection.url, response->status);
    Result<Multistatus> parsed = parse_multistatus(response->body);
    if (!parsed) {
      return Status::error("REPORT " + collection.url + ": " + parsed.message(), parsed.kind());
    }
    bool truncated = false;
    for (const DavResponse& item : parsed->responses) {
      if (item.hrefs.empty()) continue;
      Result<std::string> url = resolve_url(collection.url, item.hrefs.front());
      if (!url) continue;
      Result<std::string> path = decoded_path(*url);
      if (!path) continue;
      if (with_slash(*path) == with_slash(*own_path)) {
        truncated = truncated || item.status == 507;
        continue;
      }
      if (item.status == 404) {
        listing.removed.push_back(*path);
        continue;
      }
      if (has_element(item.property(kResourceType), kCollectionType)) continue;
      if (!is_vcard_type(item.text_of(kContentType))) continue;
      if (seen.insert(*path).second) listing.cards.push_back({*path, item.text_of(kGetEtag)});
    }
    listing.sync_token = parsed->sync_token;
    if (!truncated || parsed->sync_token.empty() || parsed->sync_token == token) break;
    token = parsed->sync_token;
  }
  return listing;
}

Result<FetchedCards> CardDavClient::fetch(const AddressBookCollection& collection,
                                          const std::vector<std::string>& hrefs) {
  FetchedCards fetched;
  for (std::size_t from = 0; from < hrefs.size(); from += kMultigetBatch) {
    const std::size_t to = std::min(hrefs.size(), from + kMultigetBatch);
    std::vector<std::string> escaped;
    std::set<std::string> asked;
    for (std::size_t i = from; i < to; ++i) {
      Result<std::string> url = url_of(collection, hrefs[i]);
      if (!url) return url.status();
      Result<std::string> path = encoded_path(*url);
      if (!path) return path.status();
      escaped.push_back(*path);
      asked.insert(hrefs[i]);
    }
    HttpRequest request;
    request.method = "REPORT";
    request.url = collection.url;
    request.headers = {"Depth: 1", "Content-Type: application/xml; charset=utf-8"};
    request.body = multiget_body(escaped);
    Result<Multistatus> parsed = multistatus_of(request);
    if (!parsed) return parsed.status();
    for (const DavResponse& item : parsed->responses) {
      for (const std::string& href : item.hrefs) {
        Result<std::string> url = resolve_url(collection.url, href);
        if (!url) continue;
        Result<std::string> path = decoded_path(*url);
        if (!path || asked.erase(*path) == 0) continue;
        const DavProperty* data = item.property(kAddressData);
        if (data == nullptr || item.status == 404) {
          fetched.missing.push_back(*path);
        } else {
          fetched.cards.push_back({*path, item.text_of(kGetEtag), data->text});
        }
      }
    }
    // What the server did not answer for is not there.
    for (const std::string& href : asked) fetched.missing.push_back(href);
  }
  return fetched;
}

Result<WriteAnswer> CardDavClient::put(const AddressBookCollection& collection,
                                       const std::string& href, const std::string& text,
                                       const WriteCondition& condition) {
  Result<std::string> url = url_of(collection, href);
  if (!url) return url.status();
  HttpRequest request;
  request.method = "PUT";
  request.url = *url;
  request.headers = {"Content-Type: text/vcard; charset=utf-8"};
  if (condition.create) request.headers.push_back("If-None-Match: *");
  if (!condition.etag.empty()) request.headers.push_back("If-Match: " + condition.etag);
  request.body = text;
  Result<HttpResponse> response = http_.send(request);
  if (!response) return response.status();
  if (response->status == 412) return WriteAnswer{WriteOutcome::kChanged, {}};
  if (response->status < 200 || response->status > 299) {
    return refused("PUT", *url, response->status);
  }
  return WriteAnswer{WriteOutcome::kDone, response->etag};
}

Result<WriteAnswer> CardDavClient::remove(const AddressBookCollection& collection,
                                          const std::string& href, const std::string& etag) {
  Result<std::string> url = url_of(collection, href);
  if (!url) return url.status();
  HttpRequest request;
  request.method = "DELETE";
  request.url = *url;
  if (!etag.empty()) request.headers.push_back("If-Match: " + etag);
  Result<HttpResponse> response = http_.send(request);
  if (!response) return response.status();
  if (response->status == 412) return WriteAnswer{WriteOutcome::kChanged, {}};
  if (response->status == 404) return WriteAnswer{WriteOutcome::kDone, {}};
  if (response->status < 200 || response->status > 299) {
    return refused("DELETE", *url, response->status);
  }
  return WriteAnswer{WriteOutcome::kDone, {}};
}

Result<CollectionLook> CardDavClient::look_at(const AddressBookCollection& collection, int depth) {
  Result<Multistatus> parsed = propfind_with(collection.url, depth, allprop_body(), false);
  if (!parsed) return parsed.status();
  Result<std::string> own_path = decoded_path(collection.url);
  if (!own_path) return own_path.status();
  CollectionLook look;
  for (const DavResponse& item : parsed->responses) {
    if (item.hrefs.empty()) continue;
    Result<std::string> url = resolve_url(collection.url, item.hrefs.front());
    if (!url) continue;
    Result<std::string> path = decoded_path(*url);
    if (!path) continue;
    if (with_slash(*path) != with_slash(*own_path)) {
      ++look.members;
      continue;
    }
    for (const DavProperty& property : item.properties) {
      if (property.name == kGetEtag) look.etag = property.text;
      if (is_live_property(property.name)) continue;
      if (!property.elements.empty()) {
        look.structured.push_back(property.name);
      } else if (!property.text.empty()) {
        look.settable[property.name] = property.text;
      }
    }
  }
  return look;
}

Result<WriteAnswer> CardDavClient::put_collection(const AddressBookCollection& collection,
                                                  const std::string& cards, const std::string& etag,
                                                  long stall_seconds) {
  HttpRequest request;
  request.method = "PUT";
  request.url = collection.url;
  request.headers = {"Content-Type: text/vcard; charset=utf-8", "If-Match: " + etag};
  request.body = cards;
  request.stall_timeout_seconds = stall_seconds;
  Result<HttpResponse> response = http_.send(request);
  if (!response) return response.status();
  if (response->status == 412) return WriteAnswer{WriteOutcome::kChanged, {}};
  if (response->status < 200 || response->status > 299) {
    return refused("PUT", collection.url, response->status);
  }
  return WriteAnswer{WriteOutcome::kDone, response->etag};
}

Result<std::vector<std::string>> CardDavClient::set_properties(
    const AddressBookCollection& collection, const std::map<std::string, std::string>& values) {
  HttpRequest request;
  request.method = "PROPPATCH";
  request.url = collection.url;
  request.headers = {"Content-Type: application/xml; charset=utf-8"};
  request.body = set_properties_body(
      std::vector<std::pair<std::string, std::string>>(values.begin(), values.end()));
  Result<HttpResponse> response = http_.send(request);
  if (!response) return response.status();
  std::vector<std::string> set;
  if (response->status == 200 || response->status == 204) {
    // An answer without a multistatus: everything was set.
    for (const auto& [name, text] : values) set.push_back(name);
    return set;
  }
  if (response->status != 207) return refused("PROPPATCH", collection.url, response->status);
  Result<Multistatus> parsed = parse_multistatus(response->body);
  if (!parsed) {
    return Status::error("PROPPATCH " + collection.url + ": " + parsed.message(), parsed.kind());
  }
  // Only what a propstat of 2xx names was set.
  for (const DavResponse& item : parsed->responses) {
    for (const DavProperty& property : item.properties) {
      if (values.count(property.name) != 0) set.push_back(property.name);
    }
  }
  return set;
}

Status CardDavClient::make_address_book(const std::string& url, const std::string& display_name) {
  HttpRequest request;
  request.method = "MKCOL";
  request.url = url;
  request.headers = {"Content-Type: application/xml; charset=utf-8"};
  request.body = make_address_book_body(display_name);
  Result<HttpResponse> response = http_.send(request);
  if (!response) return response.status();
  if (response->status != 201) return refused("MKCOL", url, response->status);
  return Status::ok();
}

}  // namespace plova::rt
