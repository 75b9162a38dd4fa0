// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Icon files for the corners of "has alpha" that the fixture icons do not
// reach: 32 bpp images whose alpha the scaling or the bit fields hide, top-down
// rows, PNG images whose alpha values are all 0. The differential test writes
// them beside its dumps and runs both dumps over them.

#include <filesystem>
#include <string>
#include <vector>

namespace nemivar::differential {

// Writes the probe icon files into `folder`; returns their paths.
std::vector<std::string> WriteProbeIcons(const std::filesystem::path& folder);

}  // namespace nemivar::differential
