// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The failure that an errno of a file operation stands for, on every POSIX
// path of the program (saving, listing, the thumbnailer's output).

#include "platform/failure.h"

namespace nemivar::posix {

// ENOENT, ENOTDIR: PathNotFound; EACCES, EPERM, EROFS, ETXTBSY:
// PermissionDenied; ENOSPC, EDQUOT, EFBIG: DiskFull; any other: `otherwise`.
FailureKind FailureOfErrno(int error, FailureKind otherwise = FailureKind::FileAccess);

}  // namespace nemivar::posix
