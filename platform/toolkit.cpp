// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/toolkit.h"

#include "platform/failure.h"

namespace nemivar {

void Services::CopyImageToClipboard(const ClipboardImage& /*image*/) {
  throw Failure(FailureKind::DeviceUnavailable, u"clipboard");
}

}  // namespace nemivar
