// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/posix/errno_failure.h"

#include <cerrno>

namespace nemivar::posix {

// Maps an errno to one of the failure kinds by a single switch without state; the caller names the
// kind for codes outside the listed groups, because the right fallback depends on the operation.
FailureKind FailureOfErrno(int error, FailureKind otherwise) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return FailureKind::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return FailureKind::PermissionDenied;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG:
      return FailureKind::DiskFull;
    default:
      return otherwise;
  }
}

}  // namespace nemivar::posix
