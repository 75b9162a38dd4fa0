#include "platform/portable/portable_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/failure.h"
#include "platform/text.h"
#include "resource/icon_extract.h"
#include "resource/resource_file.h"

namespace nemivar::portable {

namespace {

// The failure that an errno of a file operation stands for.
FailureKind FileFailure(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return FailureKind::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return FailureKind::PermissionDenied;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG:
      return FailureKind::DiskFull;
    default:
      return FailureKind::FileAccess;
  }
}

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

// The bytes are written to a temporary file in the target's folder (so the
// rename stays on one file system) and renamed over the target at Commit:
// the target is replaced in one step or not at all, and never keeps the tail
// of an older, longer file. Without a Commit the temporary file is removed.
// There is no fsync: a save is a convenience copy of an icon, and the rename
// alone already keeps the old file whole when anything fails.
class PortableOutputFile final : public OutputFile {
 public:
  explicit PortableOutputFile(std::string target) : target_(std::move(target)) {
    const SplitPath parts = Split(target_);
    if (parts.name.empty() || parts.name == "." || parts.name == "..")
      throw Failure(FailureKind::FileAccess);
    static std::atomic<unsigned> counter{0};
    static const std::string process = std::to_string(::getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string candidate =
          parts.folder + "/.nemivar-" + process + "-" + std::to_string(counter++) + ".tmp";
      const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        fd_ = fd;
        temporary_ = std::move(candidate);
        return;
      }
      if (errno != EEXIST) throw Failure(FileFailure(errno));
    }
    throw Failure(FailureKind::FileAccess);
  }

  ~PortableOutputFile() override {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
  }

  // The pieces are gathered and written in one go at Commit: one system call
  // per file instead of one per piece.
  void Write(std::span<const std::byte> bytes) override {
    if (fd_ < 0) throw Failure(FailureKind::FileAccess);
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  }

  void Commit() override {
    if (fd_ < 0) throw Failure(FailureKind::FileAccess);
    const std::byte* next = pending_.data();
    std::size_t left = pending_.size();
    while (left > 0) {
      const ssize_t written = ::write(fd_, next, left);
      if (written < 0) {
        if (errno == EINTR) continue;
        throw Failure(FileFailure(errno));
      }
      next += written;
      left -= static_cast<std::size_t>(written);
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw Failure(FileFailure(errno));
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) throw Failure(FileFailure(errno));
    temporary_.clear();
  }

 private:
  std::string target_;
  std::string temporary_;
  std::vector<std::byte> pending_;
  int fd_ = -1;
};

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
  return std::make_unique<PortableOutputFile>(Utf16ToUtf8(path));
}

std::u16string PortableServices::FindNormalFile(const std::u16string& path) {
  const std::string utf8 = Utf16ToUtf8(path);
  const SplitPath parts = Split(utf8);
  if (parts.name.empty() || parts.name.front() == '.') return {};
  struct stat info{};
  if (::stat(utf8.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  return Utf8ToUtf16(parts.name);
}

void PortableServices::RemoveFile(const std::u16string& path) {
  const std::string utf8 = Utf16ToUtf8(path);
  if (::unlink(utf8.c_str()) == 0) return;
  if (errno == ENOENT) throw Failure(FailureKind::FileNotFound);
  throw Failure(FileFailure(errno));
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
  auto file = resource::ResourceFile::OpenPath(Utf16ToUtf8(path));
  if (!file || file->source().size() > kMaxPictureFileBytes) throw Failure(FailureKind::BadPicture);
  auto icon = resource::DecodeIcon(*file, 0);
  if (!icon) throw Failure(FailureKind::BadPicture);
  return std::make_shared<IconPicture>(std::move(icon).value());
}

}  // namespace nemivar::portable
