#include "network/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string_view>

namespace plova::rt {
namespace {

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return std::string(text);
}

// A URL split by libcurl's own parser, freed on every way out.
class ParsedUrl {
 public:
  ParsedUrl() : url_(curl_url()) {}
  ~ParsedUrl() { curl_url_cleanup(url_); }
  ParsedUrl(const ParsedUrl&) = delete;
  ParsedUrl& operator=(const ParsedUrl&) = delete;

  bool set(const std::string& url) {
    return url_ != nullptr && curl_url_set(url_, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  }
  bool set_part(CURLUPart part, const std::string& value, unsigned flags = 0) {
    return url_ != nullptr && curl_url_set(url_, part, value.c_str(), flags) == CURLUE_OK;
  }
  void clear_part(CURLUPart part) {
    if (url_ != nullptr) curl_url_set(url_, part, nullptr, 0);
  }
  // The part, or nothing when the URL lacks it.
  bool get(CURLUPart part, std::string& out, unsigned flags = 0) const {
    char* text = nullptr;
    if (url_ == nullptr || curl_url_get(url_, part, &text, flags) != CURLUE_OK) return false;
    out = text;
    curl_free(text);
    return true;
  }

 private:
  CURLU* url_;
};

bool is_loopback(const std::string& host) {
  const std::string name = lower(host);
  return name == "localhost" || name.starts_with("127.") || name == "[::1]" || name == "::1";
}

// What a server answered, gathered by libcurl's callbacks.
struct Answer {
  HttpResponse response;
  std::size_t limit = 0;
  bool too_large = false;
};

std::size_t take_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* answer = static_cast<Answer*>(user);
  const std::size_t bytes = size * count;
  if (answer->response.body.size() + bytes > answer->limit) {
    answer->too_large = true;
    return 0;  // ends the transfer
  }
  answer->response.body.append(data, bytes);
  return bytes;
}

std::size_t take_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* answer = static_cast<Answer*>(user);
  const std::size_t bytes = size * count;
  const std::string_view line(data, bytes);
  if (line.starts_with("HTTP/")) {
    // A new answer begins (after a redirect or a 100 Continue): only the last one counts.
    answer->response.etag.clear();
    answer->response.location.clear();
    answer->response.content_type.clear();
    answer->response.body.clear();
    return bytes;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return bytes;
  const std::string name = lower(trimmed(line.substr(0, colon)));
  const std::string value = trimmed(line.substr(colon + 1));
  if (name == "etag") answer->response.etag = value;
  if (name == "location") answer->response.location = value;
  if (name == "content-type") answer->response.content_type = value;
  return bytes;
}

// The URL as shown in messages: without any user name in it.
std::string shown_url(const std::string& url) {
  ParsedUrl parsed;
  if (!parsed.set(url)) return url;
  parsed.clear_part(CURLUPART_USER);
  parsed.clear_part(CURLUPART_PASSWORD);
  std::string out;
  return parsed.get(CURLUPART_URL, out) ? out : url;
}

std::string url_with_user(const std::string& url, const std::string& user) {
  ParsedUrl parsed;
  std::string out;
  if (!parsed.set(url) || !parsed.set_part(CURLUPART_USER, user, CURLU_URLENCODE) ||
      !parsed.get(CURLUPART_URL, out)) {
    return url;
  }
  return out;
}

}  // namespace

struct HttpClient::Handle {
  CURL* curl = nullptr;
  ~Handle() {
    if (curl != nullptr) curl_easy_cleanup(curl);
  }
};

HttpClient::HttpClient(HttpSettings settings)
    : settings_(std::move(settings)), handle_(std::make_unique<Handle>()) {
  init_curl_once();
  handle_->curl = curl_easy_init();
}

HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

Result<HttpResponse> HttpClient::send(const HttpRequest& request) {
  CURL* curl = handle_ ? handle_->curl : nullptr;
  if (curl == nullptr) return Result<HttpResponse>::error("cannot start an HTTP connection");
  if (const std::string problem = url_problem(request.url); !problem.empty()) {
    return Result<HttpResponse>::error(problem, ErrorKind::kInvalid);
  }
  ++requests_;
  // A reset keeps the open connection and forgets the last request's options.
  curl_easy_reset(curl);
  Answer answer;
  answer.limit = settings_.response_limit;
  char error_text[CURL_ERROR_SIZE] = {};

  // A login without a password is looked up in ~/.netrc, which libcurl does for the user a URL
  // names (not for one given apart from it).
  const std::string url = settings_.password.empty() && !settings_.user.empty()
                              ? url_with_user(request.url, settings_.user)
                              : request.url;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  const bool secure = request.url.starts_with("https:") || request.url.starts_with("HTTPS:");
  // A redirect never leads from TLS to plain text.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings_.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, settings_.ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, settings_.connect_timeout_seconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                   request.stall_timeout_seconds > 0 ? request.stall_timeout_seconds
                                                     : settings_.stall_timeout_seconds);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "plova-sync");
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, take_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, take_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer);

  // Credentials: those given, else ~/.netrc's for the host. Basic authentication is sent with the
  // first request, so that no request goes out twice; the URL check above keeps it off plain
  // connections to other machines, and libcurl never sends it on to another host.
  curl_easy_setopt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
  if (!settings_.netrc_file.empty()) {
    curl_easy_setopt(curl, CURLOPT_NETRC_FILE, settings_.netrc_file.c_str());
  }
  if (!settings_.password.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, settings_.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, settings_.password.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));

  if (request.follow_redirects) {
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
  }
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (!request.body.empty() || request.method == "PUT") {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
  }
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  for (const std::string& header : request.headers) {
    if (curl_slist* more = curl_slist_append(headers, header.c_str())) headers = more;
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

  const CURLcode code = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  // The password is not left in the handle's options between requests.
  curl_easy_setopt(curl, CURLOPT_PASSWORD, nullptr);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);

  const std::string shown = shown_url(request.url);
  if (answer.too_large) {
    return Result<HttpResponse>::error(request.method + " " + shown + ": the server's answer is " +
                                           "larger than " +
                                           std::to_string(settings_.response_limit >> 20) + " MiB",
                                       ErrorKind::kDamaged);
  }
  if (code != CURLE_OK) {
    const std::string reason = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
    return Result<HttpResponse>::error(request.method + " " + shown + ": " + reason,
                                       ErrorKind::kUnreadable);
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.response.status);
  char* effective = nullptr;
  curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
  answer.response.url = shown_url(effective != nullptr ? effective : request.url);
  return std::move(answer.response);
}

std::string url_problem(const std::string& url) {
  ParsedUrl parsed;
  if (!parsed.set(url)) return "not a URL: " + shown_url(url);
  std::string scheme, host, password;
  parsed.get(CURLUPART_SCHEME, scheme);
  parsed.get(CURLUPART_HOST, host);
  scheme = lower(scheme);
  if (scheme != "http" && scheme != "https") return "not an http or https URL: " + shown_url(url);
  if (parsed.get(CURLUPART_PASSWORD, password) && !password.empty()) {
    return "a URL must not hold a password: put it in ~/.netrc or give a password-command";
  }
  if (scheme == "http" && !is_loopback(host)) {
    return "plain http is only for a server on this machine; use https for " + host;
  }
  return {};
}

Result<std::string> resolve_url(const std::string& base, const std::string& href) {
  ParsedUrl parsed;
  if (!parsed.set(base)) return Result<std::string>::error("not a URL: " + shown_url(base));
  // Setting a URL on a parsed one resolves it as a relative reference.
  if (!parsed.set(href)) return Result<std::string>::error("not a URL: " + href);
  std::string out;
  if (!parsed.get(CURLUPART_URL, out)) return Result<std::string>::error("not a URL: " + href);
  return out;
}

Result<std::string> decoded_path(const std::string& url) {
  ParsedUrl parsed;
  std::string path;
  if (!parsed.set(url) || !parsed.get(CURLUPART_PATH, path, CURLU_URLDECODE)) {
    return Result<std::string>::error("not a URL: " + shown_url(url));
  }
  return path;
}

Result<std::string> encoded_path(const std::string& url) {
  ParsedUrl parsed;
  std::string path;
  if (!parsed.set(url) || !parsed.get(CURLUPART_PATH, path)) {
    return Result<std::string>::error("not a URL: " + shown_url(url));
  }
  return path;
}

Result<std::string> with_path(const std::string& url, const std::string& path) {
  ParsedUrl parsed;
  std::string out;
  if (!parsed.set(url) || !parsed.set_part(CURLUPART_PATH, path, CURLU_URLENCODE) ||
      !parsed.get(CURLUPART_URL, out)) {
    return Result<std::string>::error("not a URL: " + shown_url(url));
  }
  return out;
}

}  // namespace plova::rt
