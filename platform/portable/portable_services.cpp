#include "platform/portable/portable_services.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/failure.h"
#include "platform/portable/mapped_file.h"
#include "platform/portable/output_file.h"
#include "platform/text.h"

namespace nemivar::portable {

namespace {

// The folder part of a path ("." when there is none) and its last part.
struct SplitPath {
  std::string folder;
  std::string name;
};
SplitPath Split(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  if (slash == 0) return {"/", path.substr(1)};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

// Icon files are small; anything larger than this is not one we load.
constexpr std::size_t kMaxPictureFileBytes = 64u << 20;

}  // namespace

std::u16string MessageAsLine(const std::u16string& text) {
  std::u16string line;
  line.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
    line += (c == u'\r' || c == u'\n') ? u' ' : c;
  }
  return line;
}

PortableServices::PortableServices() = default;
PortableServices::~PortableServices() = default;

void PortableServices::ShowMessage(const std::u16string& text, std::int32_t style,
                                   const std::u16string& title) {
  if (sink_) {
    sink_(text, style, title);
    return;
  }
  const std::string line = Utf16ToUtf8(MessageAsLine(text)) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::unique_ptr<OutputFile> PortableServices::CreateOutputFile(const std::u16string& path) {
  return CreatePortableOutputFile(Utf16ToUtf8(path));
}

std::u16string PortableServices::FindNormalFile(const std::u16string& path) {
  const std::string utf8 = Utf16ToUtf8(path);
  const SplitPath parts = Split(utf8);
  if (parts.name.empty() || parts.name.front() == '.') return {};
  struct stat info{};
  if (::stat(utf8.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  return Utf8ToUtf16(parts.name);
}

bool PortableServices::EntryExists(const std::u16string& path) {
  struct stat info {};
  if (::lstat(Utf16ToUtf8(path).c_str(), &info) == 0) return true;
  return errno != ENOENT && errno != ENOTDIR;
}

void PortableServices::RemoveFile(const std::u16string& path) {
  const std::string utf8 = Utf16ToUtf8(path);
  if (::unlink(utf8.c_str()) == 0) return;
  if (errno == ENOENT) throw Failure(FailureKind::FileNotFound);
  throw Failure(FailureOfErrno(errno));
}

void PortableServices::SetCurrentFolder(const std::u16string& path) {
  const std::string utf8 = Utf16ToUtf8(path);
  if (::chdir(utf8.c_str()) == 0) return;
  const int error = errno;
  throw Failure(error == EACCES ? FailureKind::PermissionDenied : FailureKind::PathNotFound);
}

std::u16string PortableServices::ProgramFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return u"/";
  const std::string folder = Split(program.string()).folder;
  return Utf8ToUtf16(folder);
}

PictureRef PortableServices::LoadPicture(const std::u16string& path) {
  const std::optional<MappedFile> file = MappedFile::Open(Utf16ToUtf8(path));
  if (!file || file->bytes().size() > kMaxPictureFileBytes) throw Failure(FailureKind::BadPicture);
  std::optional<DecodedIcon> icon = ExtractIcon(file->bytes(), 0);
  if (!icon) throw Failure(FailureKind::BadPicture);
  return std::make_shared<IconPicture>(std::move(*icon));
}

}  // namespace nemivar::portable
