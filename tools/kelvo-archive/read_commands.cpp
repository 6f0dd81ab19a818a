// The list, extract and test commands, over the archive read into memory.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "archive_names.h"
#include "commands.h"
#include "file_io.h"
#include "media/archive.h"

namespace kelvo::archive_cli {
namespace fs = std::filesystem;
using kelvo::media::ArchiveEntryInfo;
using kelvo::media::ArchiveReader;
using kelvo::media::ExtractStatus;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The archive file in memory, checked to be one.
struct LoadedArchive {
  std::vector<uint8_t> bytes;
  TArchiveBlock block;
};

int LoadArchiveFile(const std::string& path, LoadedArchive& out) {
  std::string error;
  if (!ReadWholeFile(path, out.bytes, &error)) {
    ReportError(path, "cannot read: " + error);
    return kExitIo;
  }
  if (out.bytes.size() > 0xFFFFFFFFu) {
    ReportError(path, "4 GiB or larger; not a RAR 2.0 media archive");
    return kExitFailed;
  }
  out.block.data = out.bytes.data();
  out.block.size = static_cast<uint32_t>(out.bytes.size());
  ArchiveReader probe(out.block);
  if (!probe.HasMarker()) {
    ReportError(path, "not a RAR archive (no RAR marker at the start)");
    return kExitFailed;
  }
  if (!probe.HeaderOk()) {
    ReportError(path, "damaged archive: truncated before the end of the main header");
    return kExitFailed;
  }
  return kExitOk;
}

const char* MethodName(uint8_t method) {
  switch (method) {
    case 0x30:
      return "store";
    case 0x31:
      return "fastest";
    case 0x32:
      return "fast";
    case 0x33:
      return "normal";
    case 0x34:
      return "good";
    case 0x35:
      return "best";
    default:
      return "?";
  }
}

double Percent(uint64_t part, uint64_t whole) {
  return whole == 0 ? 100.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

std::string Flags(uint16_t flags, bool directory) {
  std::string f;
  if (directory) f += 'D';
  if (flags & kelvo::media::kEntrySolid) f += 'S';
  if (flags & kelvo::media::kEntryEncrypted) f += 'E';
  return f.empty() ? "-" : f;
}

std::string StatusText(const ArchiveEntryInfo& entry, ExtractStatus status) {
  std::string text = kelvo::media::ExtractStatusText(status);
  if (entry.IsEncrypted()) text += " (the entry is encrypted, which is not supported)";
  if (entry.dataAvailable < entry.packedSize) text += " (the archive ends inside its data)";
  return text;
}

// Archive scan stopped because an entry the reader had to decode on its way failed.
bool ReportScanEnd(const std::string& archive, const ArchiveReader& reader) {
  if (reader.LastStatus() == ExtractStatus::kOk) return true;
  ReportError(archive, std::string("damaged archive: stopped at an entry that could not be "
                                   "decoded: ") +
                           kelvo::media::ExtractStatusText(reader.LastStatus()));
  return false;
}

}  // namespace

int RunList(const std::string& archive, bool quiet) {
  LoadedArchive a;
  if (int rc = LoadArchiveFile(archive, a); rc != kExitOk) return rc;
  // Headers only: listing never needs to decode anything, not even in a solid archive.
  TArchiveEntry* first = nullptr;
  int count = ListEntries(a.block, &first);
  ArchiveReader probe(a.block);
  std::printf("%10s %10s %6s %-7s %-19s %-8s %-5s %s\n", "Size", "Packed", "Ratio", "Method",
              "Modified", "CRC32", "Flags", "Name");
  uint64_t unpacked = 0;
  uint64_t packed = 0;
  for (TArchiveEntry* e = first; e != nullptr; e = e->next) {
    bool dir = (e->flags & kelvo::media::kEntryDictMask) == kelvo::media::kEntryDirectory;
    std::printf("%10u %10u %5.1f%% %-7s %-19s %08X %-5s %s\n", e->unpackedSize, e->packedSize,
                Percent(e->packedSize, e->unpackedSize), MethodName(e->method),
                FormatDosTime(e->fileTime).c_str(), e->fileChecksum, Flags(e->flags, dir).c_str(),
                e->name != nullptr ? e->name : "");
    unpacked += e->unpackedSize;
    packed += e->packedSize;
  }
  FreeEntries(first);
  if (!quiet) {
    std::printf("%d entries, %llu bytes, %llu packed (%.1f%%)%s\n", count,
                static_cast<unsigned long long>(unpacked), static_cast<unsigned long long>(packed),
                Percent(packed, unpacked), probe.Solid() ? ", solid archive" : "");
  }
  return kExitOk;
}

int RunTest(const std::string& archive, bool quiet) {
  auto start = Clock::now();
  LoadedArchive a;
  if (int rc = LoadArchiveFile(archive, a); rc != kExitOk) return rc;
  ArchiveReader reader(a.block);
  ArchiveEntryInfo entry;
  std::vector<uint8_t> data;
  size_t files = 0;
  size_t failed = 0;
  uint64_t unpacked = 0;
  uint64_t packed = 0;
  while (reader.Next(entry)) {
    if (entry.IsDirectory()) continue;
    ++files;
    ExtractStatus status = reader.Extract(data);
    if (status != ExtractStatus::kOk) {
      ReportError(archive + ": " + entry.name, StatusText(entry, status));
      ++failed;
      continue;
    }
    unpacked += entry.unpackedSize;
    packed += entry.packedSize;
  }
  bool scanOk = ReportScanEnd(archive, reader);
  if (!quiet) {
    std::printf("tested %s: %zu OK, %zu failed\n",
                Summary(files, unpacked, packed, SecondsSince(start)).c_str(), files - failed,
                failed);
  }
  return failed == 0 && scanOk ? kExitOk : kExitFailed;
}

namespace {

struct ExtractTotals {
  size_t files = 0;
  size_t failed = 0;
  uint64_t unpacked = 0;
  uint64_t packed = 0;
};

// Whether the entry is asked for (every entry when no names were given); marks the
// requested names it answers.
bool Selects(const std::vector<std::string>& wanted, const std::string& entryName,
             std::vector<bool>& found) {
  bool any = wanted.empty();
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (wanted[i] == entryName) {
      found[i] = true;
      any = true;
    }
  }
  return any;
}

// Writes the reader's current entry below the output folder. Returns an exit code.
int ExtractOne(ArchiveReader& reader, const ArchiveEntryInfo& entry, const ExtractArgs& args,
               std::vector<uint8_t>& data, ExtractTotals& totals) {
  std::string where = args.archive + ": " + entry.name;
  std::string why;
  std::optional<std::string> rel = SafeOutputPath(entry.name, &why);
  if (!rel) {
    ReportError(where, "refusing to extract: " + why);
    ++totals.failed;
    return kExitFailed;
  }
  if (entry.IsDirectory()) {
    if (MakeFoldersUnder(args.outFolder, *rel, &why)) return kExitOk;
    ReportError(where, why);
    return kExitIo;
  }
  ++totals.files;
  ExtractStatus status = reader.Extract(data);
  if (status != ExtractStatus::kOk) {
    ReportError(where, StatusText(entry, status));
    ++totals.failed;
    return kExitFailed;
  }
  if (!WriteFileUnder(args.outFolder, *rel, data, entry.fileTime, &why)) {
    ReportError(where, why);
    ++totals.failed;
    return kExitIo;
  }
  totals.unpacked += entry.unpackedSize;
  totals.packed += entry.packedSize;
  return kExitOk;
}

}  // namespace

int RunExtract(const ExtractArgs& args) {
  auto start = Clock::now();
  LoadedArchive a;
  if (int rc = LoadArchiveFile(args.archive, a); rc != kExitOk) return rc;
  std::string error;
  std::error_code ec;
  fs::create_directories(args.outFolder, ec);
  if (ec || !fs::is_directory(args.outFolder, ec)) {
    ReportError(args.outFolder, "cannot create the output folder: " + ec.message());
    return kExitIo;
  }
  std::vector<std::string> wanted;
  for (const std::string& n : args.names) {
    wanted.push_back(kelvo::media::NormalizeArchiveName(n.c_str()));
  }
  std::vector<bool> found(wanted.size(), false);
  ArchiveReader reader(a.block);
  ArchiveEntryInfo entry;
  std::vector<uint8_t> data;
  ExtractTotals totals;
  int rc = kExitOk;
  while (reader.Next(entry)) {
    // An entry left out is still decoded by the reader when a solid stream needs it.
    if (!Selects(wanted, kelvo::media::NormalizeArchiveName(entry.name.c_str()), found)) continue;
    rc = std::max(rc, ExtractOne(reader, entry, args, data, totals));
  }
  if (!ReportScanEnd(args.archive, reader)) rc = std::max<int>(rc, kExitFailed);
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (!found[i]) {
      ReportError(args.archive, "no entry named " + args.names[i]);
      rc = std::max<int>(rc, kExitFailed);
    }
  }
  if (!args.quiet) {
    std::printf(
        "extracted %s%s\n",
        Summary(totals.files - totals.failed, totals.unpacked, totals.packed, SecondsSince(start))
            .c_str(),
        totals.failed != 0 ? (", " + std::to_string(totals.failed) + " failed").c_str() : "");
  }
  return rc;
}

}  // namespace kelvo::archive_cli
