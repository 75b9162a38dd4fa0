// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The one way the readers say "this file is bad": a value or an error with a
// short lowercase reason that says what was wrong and where, and NEMIVAR_TRY
// to pass the error on.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace nemivar::resource {

struct FormatError {
  std::string reason;
};

// An offset or value as reasons write it: "0x" and lowercase hex digits.
inline std::string HexText(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return "0x" + out;
}

// Shorthand for a failed result: `return Fail("icon group: no entries");`
inline FormatError Fail(std::string reason) { return FormatError{std::move(reason)}; }

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}   // NOLINT: implicit by design
  Result(FormatError error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const FormatError& error() const { return std::get<1>(state_); }
  FormatError&& take_error() { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, FormatError> state_;
};

// The result with `context` put before its reason, if it failed:
// `WithContext(ReadImage(7), "group 3")` fails with "group 3: ...".
template <typename T>
Result<T> WithContext(Result<T> result, const std::string& context) {
  if (result.ok()) return result;
  return Fail(context + ": " + result.error().reason);
}

// The value of a step that has no value of its own.
struct Done {};
using Status = Result<Done>;

}  // namespace nemivar::resource

#define NEMIVAR_CONCAT_INNER(a, b) a##b
#define NEMIVAR_CONCAT(a, b) NEMIVAR_CONCAT_INNER(a, b)

// NEMIVAR_TRY(auto x, expression): `x` gets the value, or the enclosing
// function returns the error.
#define NEMIVAR_TRY(declaration, expression) \
  NEMIVAR_TRY_IMPL(NEMIVAR_CONCAT(nemivar_try_, __LINE__), declaration, expression)
#define NEMIVAR_TRY_IMPL(temporary, declaration, expression) \
  auto temporary = (expression);                             \
  if (!temporary.ok()) return temporary.take_error();        \
  declaration = std::move(temporary).value()

// NEMIVAR_CHECK(status expression): returns the error, if any.
#define NEMIVAR_CHECK(expression)                                        \
  do {                                                                   \
    auto nemivar_check_result = (expression);                            \
    if (!nemivar_check_result.ok()) return nemivar_check_result.take_error(); \
  } while (false)
