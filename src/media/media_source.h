#pragma once
// Where media comes from besides the embedded archive, for scene authors and tests: a
// RAR file that stands in for the embedded archive, and a folder whose files replace the
// archive entries of the same path (matched as archive names are: case ignored, "/" and
// "\" alike). Set once by the host at start-up, before anything is read.

#include <cstdint>
#include <string>
#include <vector>

namespace kelvo::media {

// Reads the file; LoadArchive then gives its bytes for every id. False (nothing changes)
// when it cannot be read or is larger than an archive can be.
bool UseArchiveFile(const std::string& path, std::string* error);
// Indexes the files under dir (recursively); ExtractFile then gives a file found there
// instead of the archive's entry. False when dir is not a readable folder.
bool UseDataDirectory(const std::string& dir, std::string* error);
// Forgets both (tests).
void ResetMediaSources();

// The archive file's bytes, empty when none is used.
const std::vector<uint8_t>& OverrideArchive();
// Reads the data-directory file for an archive name into a new buffer (std::malloc) like
// ExtractFile does; false when the name has no file there.
bool ReadOverrideFile(const char* name, uint8_t** data, uint32_t* size);
// The size of that file, without reading it; false when the name has no file there.
bool OverrideFileSize(const char* name, uint64_t* size);

}  // namespace kelvo::media
