#include "printing/cups_queue.h"

#include <cups/cups.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/file_ops.h"

namespace plova::rt {
namespace {

// What CUPS calls the model of a queue that passes jobs on unchanged.
constexpr std::string_view kRawModel = "Local Raw Printer";
constexpr std::size_t kSendPiece = 64 * 1024;

std::string cups_reason() {
  const char* text = cupsLastErrorString();
  return text != nullptr && *text != '\0' ? text : "CUPS gave no reason";
}

struct IppDeleter {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDeleter>;

std::string text_of(ipp_t* response, const char* name) {
  ipp_attribute_t* attr = ippFindAttribute(response, name, IPP_TAG_ZERO);
  const char* text = attr != nullptr ? ippGetString(attr, 0, nullptr) : nullptr;
  return text != nullptr ? text : "";
}

// The state reasons other than "none", joined by commas.
std::string reasons_of(ipp_t* response) {
  ipp_attribute_t* attr = ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD);
  std::string out;
  for (int i = 0; attr != nullptr && i < ippGetCount(attr); ++i) {
    const char* reason = ippGetString(attr, i, nullptr);
    if (reason == nullptr || std::strcmp(reason, "none") == 0) continue;
    if (!out.empty()) out += ", ";
    out += reason;
  }
  return out;
}

}  // namespace

Result<CupsQueue> find_cups_queue(std::string_view name) {
  const std::string wanted(name);
  cups_dest_t* dest =
      cupsGetNamedDest(CUPS_HTTP_DEFAULT, wanted.empty() ? nullptr : wanted.c_str(), nullptr);
  if (dest == nullptr) {
    const std::string missing = wanted.empty() ? "no default destination" : "no queue " + wanted;
    if (cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
      return Status::error(missing + ": " + cups_reason(), ErrorKind::kMissing);
    }
    return Status::error(missing, ErrorKind::kMissing);
  }
  CupsQueue queue;
  queue.name = dest->name;
  cupsFreeDests(1, dest);

  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                   "/printers/%s", queue.name.c_str());
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  static const char* const kWanted[] = {"printer-state", "printer-state-message",
                                        "printer-state-reasons", "printer-is-accepting-jobs",
                                        "printer-make-and-model"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  const Ipp response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
  if (!response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
    return Status::error(cups_reason());
  }
  ipp_attribute_t* accepting =
      ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  queue.accepting = accepting != nullptr && ippGetBoolean(accepting, 0) != 0;
  ipp_attribute_t* state = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM);
  queue.stopped = state != nullptr && ippGetInteger(state, 0) == IPP_PSTATE_STOPPED;
  queue.raw = text_of(response.get(), "printer-make-and-model") == kRawModel;
  queue.reason = text_of(response.get(), "printer-state-message");
  if (queue.reason.empty()) queue.reason = reasons_of(response.get());
  return queue;
}

Result<CupsSpool> CupsSpool::begin() {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) {
    return Status::error(std::string("spool the printout: ") + std::strerror(errno),
                         ErrorKind::kWrite);
  }
  return CupsSpool(file);
}

Status CupsSpool::append(std::string_view bytes) {
  if (!write_whole(fileno(file_.get()), bytes.data(), bytes.size())) {
    return Status::error(std::string("spool the printout: ") + std::strerror(errno),
                         ErrorKind::kWrite);
  }
  size_ += static_cast<long long>(bytes.size());
  return Status::ok();
}

Result<int> CupsSpool::send(const CupsQueue& queue, const std::string& title) {
  const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.name.c_str(), title.c_str(), 0, nullptr);
  if (job == 0) return Status::error(cups_reason());
  const char* format = queue.raw ? CUPS_FORMAT_RAW : CUPS_FORMAT_PDF;
  if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.name.c_str(), job, title.c_str(), format, 1) !=
      HTTP_STATUS_CONTINUE) {
    const std::string reason = cups_reason();
    cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.name.c_str(), job, 0);
    return Status::error(reason);
  }
  std::vector<char> piece(kSendPiece);
  const int fd = fileno(file_.get());
  bool sent = true;
  for (off_t at = 0; at < size_;) {
    const ssize_t n = read_whole_at(fd, piece.data(), piece.size(), at);
    if (n <= 0) {
      sent = false;
      break;
    }
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, piece.data(), static_cast<std::size_t>(n)) !=
        HTTP_STATUS_CONTINUE) {
      sent = false;
      break;
    }
    at += n;
  }
  const ipp_status_t finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.name.c_str());
  if (!sent || finished > IPP_STATUS_OK_EVENTS_COMPLETE) {
    const std::string reason = sent ? cups_reason() : "the printout could not be sent whole";
    cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.name.c_str(), job, 0);
    return Status::error(reason);
  }
  return job;
}

}  // namespace plova::rt
