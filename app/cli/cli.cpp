// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "app/cli/cli.h"

#include "app/cli/batch.h"
#include "app/cli/inputs.h"
#include "app/cli/options.h"
#include "platform/text.h"

namespace nemivar::cli {

namespace {

constexpr std::u16string_view kProgram = u"nemivar-cli";

}  // namespace

std::u16string FileNameOf(const std::u16string& path, std::u16string_view separators) {
  const auto cut = path.find_last_of(separators);
  return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

int Run(const std::vector<std::u16string>& arguments, Platform& platform, const Resume& resume) {
  std::u16string problem;
  const std::optional<Options> options = ParseOptions(arguments, &problem);
  if (!options) {
    platform.WriteErr(std::u16string(kProgram) + u": " + problem + u"\n" + std::u16string(kUsageLine));
    return kExitBadUsage;
  }
  if (options->help || options->version) {
    const std::u16string text = options->help ? std::u16string(UsageText())
                                              : u"nemivar-cli " + Utf8ToUtf16(NEMIVAR_VERSION) + u"\n";
    if (platform.WriteOut(text) && platform.FlushOut()) return kExitAllWritten;
    platform.WriteErr(std::u16string(kProgram) + u": cannot write to standard output: " +
                      platform.LastWriteProblem() + u"\n");
    return kExitSomethingFailed;
  }
  Inputs inputs(*options, platform);
  if (!inputs.Open()) return kExitBadUsage;
  return Batch(*options, inputs, platform, resume).Run();
}

}  // namespace nemivar::cli
