#pragma once

#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

namespace cf {

// The outcome of an operation that can fail: a value, or the std::error_code saying why not. An error
// is either a cf::errc or, for the file system, an errno in std::system_category.
//
// value() on an error throws std::system_error carrying the code; operator* and operator-> expect a
// value and must not be used on an error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : _Outcome(std::in_place_index<0>, std::move(value)) {}
  Result(std::error_code error) : _Outcome(std::in_place_index<1>, error) {}
  template <class E, class = std::enable_if_t<std::is_error_code_enum<E>::value>>
  Result(E error) : Result(std::error_code(make_error_code(error))) {}

  bool has_value() const noexcept { return _Outcome.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  T& value() & { return Checked(), *std::get_if<0>(&_Outcome); }
  const T& value() const& { return Checked(), *std::get_if<0>(&_Outcome); }
  // From a temporary the value is moved out, so that it outlives the Result (as in a range-for).
  T value() && { return Checked(), std::move(*std::get_if<0>(&_Outcome)); }

  T& operator*() & noexcept { return *std::get_if<0>(&_Outcome); }
  const T& operator*() const& noexcept { return *std::get_if<0>(&_Outcome); }
  T operator*() && { return std::move(*std::get_if<0>(&_Outcome)); }
  T* operator->() noexcept { return std::get_if<0>(&_Outcome); }
  const T* operator->() const noexcept { return std::get_if<0>(&_Outcome); }

  // The failure, or an empty error_code when there is a value.
  std::error_code error() const noexcept {
    const std::error_code* failure = std::get_if<1>(&_Outcome);
    return failure != nullptr ? *failure : std::error_code();
  }

 private:
  void Checked() const {
    if (!has_value()) throw std::system_error(error());
  }

  std::variant<T, std::error_code> _Outcome;
};

// The outcome of an operation that gives nothing but can fail.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(std::error_code error) : _Error(error) {}
  template <class E, class = std::enable_if_t<std::is_error_code_enum<E>::value>>
  Result(E error) : _Error(make_error_code(error)) {}

  bool has_value() const noexcept { return !_Error; }
  explicit operator bool() const noexcept { return has_value(); }
  // Throws std::system_error carrying the code on an error.
  void value() const {
    if (_Error) throw std::system_error(_Error);
  }
  std::error_code error() const noexcept { return _Error; }

 private:
  std::error_code _Error;
};

}  // namespace cf
