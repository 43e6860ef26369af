// network/ speaks to servers: HTTP through libcurl with certificate checks on, WebDAV's XML
// through libxml2, and the CardDAV protocol of address book servers on top of them. It stands on
// base alone and never reaches a screen, a printer or a table.
//
// One HTTP connection to a server, reused from request to request: a request goes out with its
// method, headers and body and comes back with the status, the few headers callers look at and a
// body of bounded size. Certificates are always checked (a server with a certificate of its own
// needs its CA file); a password is never part of a URL, a message or a log, and is sent only
// over TLS or to this machine.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

namespace plova::rt {

// The largest answer read from a server; a larger one ends the request as a failure.
inline constexpr std::size_t kHttpResponseLimit = 64u * 1024u * 1024u;

struct HttpSettings {
  std::string user;        // empty: the login ~/.netrc gives for the host, if any
  std::string password;    // empty: the password ~/.netrc gives for the host and login, if any
  std::string ca_file;     // a CA certificate file trusted besides the system's; empty: none
  std::string netrc_file;  // empty: ~/.netrc
  long connect_timeout_seconds = 20;  // to reach the server
  long stall_timeout_seconds = 60;    // an answer that stops coming for this long fails
  std::size_t response_limit = kHttpResponseLimit;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
  bool follow_redirects = false;
  long stall_timeout_seconds = 0;  // 0: the client's own
};

struct HttpResponse {
  long status = 0;
  std::string url;  // where the answer came from, after any redirects
  std::string etag;
  std::string location;
  std::string content_type;
  std::string body;
};

class HttpClient {
 public:
  explicit HttpClient(HttpSettings settings);
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;
  ~HttpClient();

  // Sends the request and reads the whole answer. A failure to reach the server, a broken
  // connection, a certificate refused or an answer past the limit is an error naming the URL;
  // any HTTP status is an answer for the caller to judge.
  Result<HttpResponse> send(const HttpRequest& request);

  // How many requests were sent (redirects followed count as one).
  std::size_t requests_sent() const { return requests_; }

 private:
  struct Handle;
  HttpSettings settings_;
  std::unique_ptr<Handle> handle_;
  std::size_t requests_ = 0;
};

// What is wrong with a server URL for us, or empty: it must be http or https, must not hold a
// password, and plain http is only for a server on this machine (the password would cross the
// network readable by anyone on the way).
std::string url_problem(const std::string& url);

// href (a path or a full URL, as a server writes it) resolved against base, as a full URL.
Result<std::string> resolve_url(const std::string& base, const std::string& href);
// The path of a URL with its percent escapes decoded ("/alice/book/a%20b.vcf" gives
// "/alice/book/a b.vcf"), which names the same resource however a server chose to escape it.
Result<std::string> decoded_path(const std::string& url);
// The path of a URL as it stands in it, escapes and all.
Result<std::string> encoded_path(const std::string& url);
// url with its path replaced by `path` (decoded text, escaped here as a URL needs).
Result<std::string> with_path(const std::string& url, const std::string& path);

}  // namespace plova::rt
