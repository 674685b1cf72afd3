#pragma once

#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

#include "cf/Error.h"

namespace cf {

// The outcome of an operation that can fail: a value, or the std::error_code saying why not. An error
// is either a cf::errc or, for the file system, an errno in std::system_category. A failure in stored
// data also says where and why (detail()); message() is the one line that the tool and the Python
// module print for it too.
//
// value() on an error throws std::system_error carrying the code; operator* and operator-> expect a
// value and must not be used on an error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : outcome_(std::in_place_index<0>, std::move(value)) {}
  Result(std::error_code error, std::string detail = {})
      : outcome_(std::in_place_index<1>, error), detail_(std::move(detail)) {}
  template <class E, class = std::enable_if_t<std::is_error_code_enum<E>::value>>
  Result(E error) : Result(std::error_code(make_error_code(error))) {}

  bool has_value() const noexcept { return outcome_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  T& value() & { return Checked(), *std::get_if<0>(&outcome_); }
  const T& value() const& { return Checked(), *std::get_if<0>(&outcome_); }
  // From a temporary the value is moved out, so that it outlives the Result (as in a range-for).
  T value() && { return Checked(), std::move(*std::get_if<0>(&outcome_)); }

  T& operator*() & noexcept { return *std::get_if<0>(&outcome_); }
  const T& operator*() const& noexcept { return *std::get_if<0>(&outcome_); }
  T operator*() && { return std::move(*std::get_if<0>(&outcome_)); }
  T* operator->() noexcept { return std::get_if<0>(&outcome_); }
  const T* operator->() const noexcept { return std::get_if<0>(&outcome_); }

  // The failure, or an empty error_code when there is a value.
  std::error_code error() const noexcept {
    const std::error_code* failure = std::get_if<1>(&outcome_);
    return failure != nullptr ? *failure : std::error_code();
  }
  // Where and why, when the failure has more to say than its code (a position in damaged data).
  const std::string& detail() const noexcept { return detail_; }
  // The line people read for the failure (cf::failure_message); empty when there is a value.
  std::string message() const { return has_value() ? std::string() : failure_message(error(), detail_); }

 private:
  void Checked() const {
    if (!has_value()) throw std::system_error(error());
  }

  std::variant<T, std::error_code> outcome_;
  std::string detail_;
};

// The outcome of an operation that gives nothing but can fail.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(std::error_code error, std::string detail = {}) : error_(error), detail_(std::move(detail)) {}
  template <class E, class = std::enable_if_t<std::is_error_code_enum<E>::value>>
  Result(E error) : error_(make_error_code(error)) {}

  bool has_value() const noexcept { return !error_; }
  explicit operator bool() const noexcept { return has_value(); }
  // Throws std::system_error carrying the code on an error.
  void value() const {
    if (error_) throw std::system_error(error_);
  }
  std::error_code error() const noexcept { return error_; }
  const std::string& detail() const noexcept { return detail_; }
  std::string message() const { return has_value() ? std::string() : failure_message(error_, detail_); }

 private:
  std::error_code error_;
  std::string detail_;
};

}  // namespace cf
