#include "src/qr_save/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>

#include "shell/commands/os_error.h"

namespace qr_save {
namespace {

// Closes the descriptor on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  // Closes now; some file systems report a failed write only here. 0 or the errno.
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// 0 or the errno.
int write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const auto written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return 0;
}

// Truncates (or creates) the file and writes it where it is.
shell::Result<void> write_in_place(const std::string& path, std::span<const std::uint8_t> bytes) {
  Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.get() < 0)
    return shell::fail(shell::os_error_text(errno));
  if (const int error = write_all(file.get(), bytes))
    return shell::fail(shell::os_error_text(error));
  if (const int error = file.close())
    return shell::fail(shell::os_error_text(error));
  return {};
}

// A regular file, or a place where none exists yet, can be replaced by a new file. Anything else
// (a device, a pipe, a dangling link, a path that cannot be examined) is written in place.
struct Replaceable {
  std::filesystem::path path;         // links followed, so that a link keeps pointing at the file
  std::optional<mode_t> permissions;  // of the file being replaced
};

std::optional<Replaceable> replaceable(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT)
      return Replaceable{path, std::nullopt};
    return std::nullopt;
  }
  std::filesystem::path target = path;
  if (S_ISLNK(status.st_mode)) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved || ::stat(resolved.get(), &status) != 0)
      return std::nullopt;
    target = resolved.get();
  }
  if (!S_ISREG(status.st_mode))
    return std::nullopt;
  return Replaceable{target, status.st_mode & 07777};
}

struct Temporary {
  std::filesystem::path path;
  int fd = -1;
};

// A new, empty, hidden file beside `target`, created as an ordinary new file would be (0666 less
// the umask). Nothing when the folder takes no new file.
std::optional<Temporary> create_beside(const std::filesystem::path& target) {
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
    // Built by appending: GCC 12 at -O3 misreads "." + string&& as an overlapping copy.
    std::string name = ".";
    name += target.filename().string();
    name += suffix;
    auto path = target;
    path.replace_filename(name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
      return Temporary{path, fd};
    if (errno != EEXIST)
      return std::nullopt;
  }
  return std::nullopt;
}

// Writes the new file in full and makes it durable before it takes the old one's place; on any
// failure the new file goes and the old one stays as it was.
shell::Result<void> write_and_rename(const Replaceable& target, Temporary temporary,
                                     std::span<const std::uint8_t> bytes) {
  Descriptor file(temporary.fd);
  const auto abandon = [&](int error) {
    ::unlink(temporary.path.c_str());
    return shell::fail(shell::os_error_text(error));
  };
  // A file system without permission bits may refuse this; the file then has what it gives.
  if (target.permissions)
    ::fchmod(file.get(), *target.permissions);
  if (const int error = write_all(file.get(), bytes))
    return abandon(error);
  // EINVAL: this kind of file cannot be synchronised at all, which is no failure of the write.
  if (::fsync(file.get()) != 0 && errno != EINVAL)
    return abandon(errno);
  if (const int error = file.close())
    return abandon(error);
  if (::rename(temporary.path.c_str(), target.path.c_str()) != 0)
    return abandon(errno);
  return {};
}

}  // namespace

shell::Result<void> replace_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  const auto target = replaceable(path);
  if (!target)
    return write_in_place(path, bytes);
  auto temporary = create_beside(target->path);
  if (!temporary)
    return write_in_place(path, bytes);
  return write_and_rename(*target, std::move(*temporary), bytes);
}

}  // namespace qr_save
