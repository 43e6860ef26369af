// base/ is the ground floor of the run-time: results, the clock, DOS paths, file services and
// locks, host files, character sets (code page 437, UTF-8 and the others through iconv), text
// wrap and helper threads. Every other floor stands on it; it stands on the system alone.
//
// Error values for the run-time: a Status is success or a message fit to show the user; a
// Result<T> is a value or such a message. Nothing in the run-time throws for a bad or damaged
// file: every fallible call returns one of these, and callers must look at it.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace plova::rt {

// What went wrong, in broad strokes, so that callers can react to a few cases (a missing index is
// rebuilt or reported; everything else is shown) without parsing the message.
enum class ErrorKind { kNone, kMissing, kUnreadable, kDamaged, kWrite, kInvalid, kExists, kOther };

class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status ok() { return Status(); }
  static Status error(std::string message, ErrorKind kind = ErrorKind::kOther) {
    return Status(kind == ErrorKind::kNone ? ErrorKind::kOther : kind, std::move(message));
  }

  bool is_ok() const { return kind_ == ErrorKind::kNone; }
  explicit operator bool() const { return is_ok(); }
  ErrorKind kind() const { return kind_; }
  // Empty when ok.
  const std::string& message() const { return message_; }

 private:
  Status(ErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  ErrorKind kind_ = ErrorKind::kNone;
  std::string message_;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  // A value converts implicitly so that `return value;` works in a function returning Result.
  Result(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  // Only a failed Status may become a Result; an ok Status carries no value.
  Result(Status error) : error_(std::move(error)) {  // NOLINT(google-explicit-constructor)
    assert(!error_.is_ok());
    if (error_.is_ok()) error_ = Status::error("no value");
  }
  static Result error(std::string message, ErrorKind kind = ErrorKind::kOther) {
    return Result(Status::error(std::move(message), kind));
  }

  bool is_ok() const { return value_.has_value(); }
  explicit operator bool() const { return is_ok(); }
  // The failure; ok when there is a value.
  const Status& status() const { return error_; }
  ErrorKind kind() const { return error_.kind(); }
  const std::string& message() const { return error_.message(); }

  // Callers check is_ok() first; reaching for a value that is not there is a programming fault.
  T& value() & {
    assert(is_ok());
    return *value_;
  }
  const T& value() const& {
    assert(is_ok());
    return *value_;
  }
  T&& value() && {
    assert(is_ok());
    return std::move(*value_);
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::optional<T> value_;
  Status error_;
};

}  // namespace plova::rt
