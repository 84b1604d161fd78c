#pragma once
// Files that appear whole or not at all: everything the renderer writes
// (audio, plot pictures, JSON reports) goes to a hidden temporary file in the
// destination's folder and is renamed over the destination only once it is
// complete, so a failed or interrupted run never leaves a half-written or
// misnamed file behind.
//
// Offline tool code: allocates and does I/O; errors come back as one line of
// text naming the destination.
#include <cstdio>
#include <string>

// True when a file could be written at destination: its folder exists and
// is a folder, and destination itself is not a folder. Otherwise *error
// names what is wrong, as the writers would.
bool destinationFolderExists(const std::string& destination, std::string* error);

// Checks destinationFolderExists, then creates
// a new, empty temporary file beside it: the destination's name, shortened
// so that names up to the file system's 255-byte limit work, hidden, with
// ".partial-" and a process-unique stamp. Returns its path, or an empty
// string with *error set.
std::string createTemporaryFileBeside(const std::string& destination, std::string* error);

// Moves a finished temporary file onto the destination (one rename on one
// file system); removes the temporary file when that fails.
bool moveIntoPlace(const std::string& temporaryPath, const std::string& destination, std::string* error);

// A byte stream written through a temporary file. Destroyed without
// commit(), it removes the temporary file.
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  bool open(const std::string& destination, std::string* error);
  // False (with *error set) once any write has failed.
  bool write(const void* data, size_t sizeBytes, std::string* error);
  bool commit(std::string* error);
  const std::string& temporaryPath() const { return temporaryPath_; }

 private:
  void discard();

  std::FILE* file_ = nullptr;
  std::string destination_;
  std::string temporaryPath_;
};
