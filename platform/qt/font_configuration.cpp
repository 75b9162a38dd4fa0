// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/qt/font_configuration.h"

#include <fontconfig/fontconfig.h>

namespace nemivar::qt {

std::jthread ReadFontConfigurationAhead() {
  // FcInit may run beside any other fontconfig call; a second FcInit, Qt's,
  // returns at once once this one has loaded the configuration.
  return std::jthread([] { FcInit(); });
}

}  // namespace nemivar::qt
