// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The failure number an action throws.

#include <cstdint>
#include <functional>

#include "platform/failure.h"

namespace nemivar::test {

// The number of the Failure that `action` throws; 0 when it throws none.
inline std::int32_t FailureNumber(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.number();
  }
  return 0;
}

}  // namespace nemivar::test
