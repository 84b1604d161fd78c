#include "tools/render/atomic_file.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Longest name of one folder entry on the file systems the tool writes to
// (ext4, XFS, Btrfs, APFS, NTFS: 255 bytes or UTF-16 units).
constexpr size_t kMaxNameBytes = 255;

// The first `maxBytes` bytes of a UTF-8 name, cut before a character that
// would not fit whole.
std::string utf8Prefix(const std::string& name, size_t maxBytes) {
  if (name.size() <= maxBytes) return name;
  size_t cut = maxBytes;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

// A new, empty file in the destination's folder (so the final rename stays
// on one file system and replaces the destination in one step) whose name no
// other run of this tool picks at the same time: the destination's name,
// shortened as needed, hidden, with ".partial-" and a process-unique stamp.
// Empty when the folder refuses new files.
std::string createTemporaryFileFor(const fs::path& destination) {
  static std::atomic<uint32_t> counter{0};
  const auto stamp = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  const fs::path folder = destination.parent_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".partial-%llx-%x-%x", stamp, static_cast<unsigned>(getpid()),
                  static_cast<unsigned>(counter.fetch_add(1)));
    const size_t room = kMaxNameBytes - 1 - std::strlen(suffix);
    const std::string name = "." + utf8Prefix(destination.filename().string(), room) + suffix;
    const fs::path candidate = folder / name;
    // "x": fails if the name exists, so two runs never share one file.
    if (std::FILE* file = std::fopen(candidate.c_str(), "wbx")) {
      std::fclose(file);
      return candidate.string();
    }
    if (errno != EEXIST) return std::string();
  }
  return std::string();
}

}  // namespace

bool destinationFolderExists(const std::string& destination, std::string* error) {
  const fs::path folder = fs::path(destination).parent_path();
  std::error_code ignored;
  if (!folder.empty() && !fs::exists(folder, ignored)) {
    *error = destination + ": the folder " + folder.string() + " does not exist (create it first)";
    return false;
  }
  if (!folder.empty() && !fs::is_directory(folder, ignored)) {
    *error = destination + ": " + folder.string() + " is not a folder";
    return false;
  }
  std::error_code code;
  if (fs::is_directory(destination, code)) {
    *error = destination + ": is a folder";
    return false;
  }
  return true;
}

std::string createTemporaryFileBeside(const std::string& destination, std::string* error) {
  if (!destinationFolderExists(destination, error)) return std::string();
  const std::string temporary = createTemporaryFileFor(fs::path(destination));
  if (temporary.empty()) {
    const int code = errno;
    *error = destination + ": cannot write (" + std::strerror(code) + ")";
  }
  return temporary;
}

bool moveIntoPlace(const std::string& temporaryPath, const std::string& destination, std::string* error) {
  std::error_code code;
  fs::rename(temporaryPath, destination, code);
  if (!code) return true;
  *error = destination + ": cannot move the finished file into place (" + code.message() + ")";
  std::error_code ignored;
  fs::remove(temporaryPath, ignored);
  return false;
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temporaryPath_.empty()) {
    std::error_code ignored;
    fs::remove(temporaryPath_, ignored);
    temporaryPath_.clear();
  }
}

bool AtomicFile::open(const std::string& destination, std::string* error) {
  discard();
  destination_ = destination;
  temporaryPath_ = createTemporaryFileBeside(destination, error);
  if (temporaryPath_.empty()) return false;
  file_ = std::fopen(temporaryPath_.c_str(), "wb");
  if (file_ == nullptr) {
    const int code = errno;
    *error = destination + ": cannot write (" + std::strerror(code) + ")";
    discard();
    return false;
  }
  return true;
}

bool AtomicFile::write(const void* data, size_t sizeBytes, std::string* error) {
  if (sizeBytes == 0) return true;
  if (file_ == nullptr || std::fwrite(data, 1, sizeBytes, file_) != sizeBytes) {
    *error = destination_ + ": write failed";
    return false;
  }
  return true;
}

bool AtomicFile::commit(std::string* error) {
  if (file_ == nullptr) {
    *error = destination_ + ": nothing to commit";
    return false;
  }
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!closed) {
    *error = destination_ + ": write failed";
    discard();
    return false;
  }
  const bool moved = moveIntoPlace(temporaryPath_, destination_, error);
  temporaryPath_.clear();
  return moved;
}
