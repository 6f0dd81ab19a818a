#pragma once
// File access for the tool: whole-file reads, an archive sink that writes to a temporary
// file renamed into place, and extraction writes that stay inside the output folder.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "rar_writer.h"

namespace kelvo::archive_cli {

// Reads a whole file; on failure *error says why.
bool ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& out,
                   std::string* error);

// Writes to a temporary file beside the target; Commit() renames it into place, and the
// destructor removes it unless committed, so a failed run leaves no partial archive.
class AtomicFileSink : public kelvo::rarpack::ByteSink {
 public:
  explicit AtomicFileSink(std::filesystem::path target);
  ~AtomicFileSink() override;
  AtomicFileSink(const AtomicFileSink&) = delete;
  AtomicFileSink& operator=(const AtomicFileSink&) = delete;

  bool Open(std::string* error);
  bool Write(std::span<const uint8_t> bytes) override;
  bool Commit(std::string* error);
  const std::filesystem::path& TempPath() const { return tempPath_; }
  const std::string& WriteError() const { return writeError_; }

 private:
  std::filesystem::path target_;
  std::filesystem::path tempPath_;
  int fd_ = -1;
  bool committed_ = false;
  std::string writeError_;
};

// Creates the folders of `relative` ("/" separated, already checked to stay inside)
// below root, refusing to pass through symbolic links.
bool MakeFoldersUnder(const std::filesystem::path& root, const std::string& relative,
                      std::string* error);

// Writes a file at root/relative (folders created as above), never following a symbolic
// link; an existing file is replaced only when overwrite is set. Sets its modification
// time from dosTime (local time).
enum class WriteResult { kOk, kExists, kFailed };
WriteResult WriteFileUnder(const std::filesystem::path& root, const std::string& relative,
                           std::span<const uint8_t> data, uint32_t dosTime, bool overwrite,
                           std::string* error);

}  // namespace kelvo::archive_cli
