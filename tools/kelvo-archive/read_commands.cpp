// The list, extract and test commands, over the archive read into memory.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>

#include "archive_names.h"
#include "commands.h"
#include "file_io.h"
#include "media/archive.h"
#include "media/rar_names.h"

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
  // Points into `bytes`, so `bytes` must not be resized or freed while the block or a reader on it
  // is in use; a copy of the struct would still point at the original's buffer.
  TArchiveBlock block;
};

// Returns kExitIo when the file cannot be read and kExitFailed when its content is wrong. Each
// failure is reported here, so callers only pass the code on.
int LoadArchiveFile(const std::string& path, LoadedArchive& out) {
  std::string error;
  if (!ReadWholeFile(path, out.bytes, &error)) {
    ReportError(path, "cannot read: " + error);
    return kExitIo;
  }
  // Checked before the cast below, which would otherwise cut a size such as 0x100000010 down to
  // 16.
  if (out.bytes.size() > 0xFFFFFFFFu) {
    ReportError(path, "4 GiB or larger; not a RAR 2.0 media archive");
    return kExitFailed;
  }
  out.block.data = out.bytes.data();
  out.block.size = static_cast<uint32_t>(out.bytes.size());
  // A throwaway reader, used only for the marker and the main header; each command makes its own
  // afterwards.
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

// The writer here produces 0x30 and 0x33; the other codes come from archives made elsewhere, and
// one not listed shows as "?".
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

// Share in percent: 25 of 200 gives 12.5. A whole of zero gives 100, which avoids a division by
// zero for empty files and folders.
double Percent(uint64_t part, uint64_t whole) {
  return whole == 0 ? 100.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

// The letters add up, so a solid encrypted entry shows "SE"; "-" keeps the column filled when none
// applies.
std::string Flags(uint16_t flags, bool directory) {
  std::string f;
  if (directory) f += 'D';
  if (flags & kelvo::media::kEntrySolid) f += 'S';
  if (flags & kelvo::media::kEntryEncrypted) f += 'E';
  return f.empty() ? "-" : f;
}

// The two notes are independent, so an encrypted entry whose data is also cut off gets both after
// the base text.
std::string StatusText(const ArchiveEntryInfo& entry, ExtractStatus status) {
  std::string text = kelvo::media::ExtractStatusText(status);
  if (entry.IsEncrypted()) text += " (the entry is encrypted, which is not supported)";
  if (entry.dataAvailable < entry.packedSize) text += " (the archive ends inside its data)";
  return text;
}

// The entry's name as shown and written (UTF-8); warns when its Unicode name is damaged.
std::string EntryName(const std::string& archive, const ArchiveEntryInfo& entry) {
  // The warning goes out on each call, so the commands call this once per entry and reuse the
  // result.
  if (!entry.unicodeNameProblem.empty()) {
    ReportWarning(archive + ": " + kelvo::media::EightBitNameAsUtf8(entry.name),
                  "damaged Unicode name (" + entry.unicodeNameProblem +
                      "); using the 8-bit name");
  }
  return entry.DisplayName();
}

// Archive scan stopped because an entry the reader had to decode on its way failed.
bool ReportScanEnd(const std::string& archive, const ArchiveReader& reader) {
  // Next returns false at the end of the archive and on a failed decode alike. The last status
  // tells the two apart, so this is asked once the loop is over.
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
  ArchiveReader reader(a.block);
  std::printf("%10s %10s %6s %-7s %-19s %-8s %-5s %s\n", "Size", "Packed", "Ratio", "Method",
              "Modified", "CRC32", "Flags", "Name");
  ArchiveEntryInfo e;
  int count = 0;
  uint64_t unpacked = 0;
  uint64_t packed = 0;
  while (reader.NextHeader(e)) {
    const std::string name = EntryName(archive, e);
    std::printf("%10u %10u %5.1f%% %-7s %-19s %08X %-5s %s\n", e.unpackedSize, e.packedSize,
                Percent(e.packedSize, e.unpackedSize), MethodName(e.method),
                FormatDosTime(e.fileTime).c_str(), e.crc, Flags(e.flags, e.IsDirectory()).c_str(),
                name.c_str());
    // Folders count as entries here, unlike in the test command.
    ++count;
    unpacked += e.unpackedSize;
    packed += e.packedSize;
  }
  if (!quiet) {
    std::printf("%d entries, %llu bytes, %llu packed (%.1f%%)%s\n", count,
                static_cast<unsigned long long>(unpacked), static_cast<unsigned long long>(packed),
                Percent(packed, unpacked), reader.Solid() ? ", solid archive" : "");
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
    const std::string name = EntryName(archive, entry);
    if (entry.IsDirectory()) continue;
    ++files;
    ExtractStatus status = reader.Extract(data);
    // A bad entry is counted and the run goes on, so one test covers each entry it can reach.
    // Sizes of failed entries stay out of the totals.
    if (status != ExtractStatus::kOk) {
      ReportError(archive + ": " + name, StatusText(entry, status));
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
  // Even with no failed entry the test fails when the scan stopped early, as whatever lies behind
  // that point was not tested.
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
// requested names it answers. Either of its names counts.
bool Selects(const std::vector<std::string>& wanted, const ArchiveEntryInfo& entry,
             const std::string& shown, std::vector<bool>& found) {
  // `wanted` must already be normalized, and `found` must have one element for each name in it.
  // Whole names are compared, so asking for a folder picks its own entry and not the files below
  // it.
  bool any = wanted.empty();
  const std::string eight = kelvo::media::NormalizeArchiveName(entry.name.c_str());
  const std::string display = kelvo::media::NormalizeArchiveName(shown.c_str());
  // No early exit: a name requested twice must have both places marked, or the second would be
  // reported as missing.
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (wanted[i] == eight || wanted[i] == display) {
      found[i] = true;
      any = true;
    }
  }
  return any;
}

// One extraction run: where each output path came from, so that no entry silently
// replaces another.
class Extraction {
 public:
  explicit Extraction(const ExtractArgs& args) : args_(args) {}

  // Writes the reader's current entry below the output folder. Returns an exit code.
  int One(ArchiveReader& reader, const ArchiveEntryInfo& entry, const std::string& name);
  const ExtractTotals& totals() const { return totals_; }

 private:
  int Fail(const std::string& where, const std::string& why, int code) {
    ReportError(where, why);
    ++totals_.failed;
    return code;
  }

  // Held by reference, so the arguments must outlive the run.
  const ExtractArgs& args_;
  ExtractTotals totals_;
  std::vector<uint8_t> data_;
  std::map<std::string, std::string> written_;  // output path -> the entry written there
};

int Extraction::One(ArchiveReader& reader, const ArchiveEntryInfo& entry,
                    const std::string& name) {
  const std::string where = args_.archive + ": " + name;
  std::string why;
  // The name comes from the archive, so it has to become an accepted relative path before any
  // folder is made or data decoded.
  std::optional<std::string> rel = SafeOutputPath(name, &why);
  if (!rel) return Fail(where, "refusing to extract: " + why, kExitFailed);
  if (entry.IsDirectory()) {
    if (MakeFoldersUnder(args_.outFolder, *rel, &why)) return kExitOk;
    ReportError(where, why);
    return kExitIo;
  }
  ++totals_.files;
  // Nothing changes the map until the write has succeeded, so this iterator stays valid for the
  // later test.
  const auto earlier = written_.find(*rel);
  if (earlier != written_.end() && !args_.overwrite) {
    return Fail(where,
                "not extracted: entry " + earlier->second + " was written to the same path " +
                    *rel + " (--overwrite lets the later entry replace it)",
                kExitFailed);
  }
  ExtractStatus status = reader.Extract(data_);
  if (status != ExtractStatus::kOk) return Fail(where, StatusText(entry, status), kExitFailed);
  // Overwriting an earlier entry of this run was allowed above; a file that was there
  // before the run needs --overwrite.
  const bool replace = args_.overwrite || earlier != written_.end();
  // A file in the way is a refusal of this entry (kExitFailed); a write that breaks is an I/O
  // error (kExitIo).
  switch (WriteFileUnder(args_.outFolder, *rel, data_, entry.fileTime, replace, &why)) {
    case WriteResult::kOk:
      break;
    case WriteResult::kExists:
      return Fail(where, why, kExitFailed);
    case WriteResult::kFailed:
      return Fail(where, why, kExitIo);
  }
  // Recorded only after a successful write, so an entry that failed does not block a later one
  // with the same path.
  written_[*rel] = name;
  totals_.unpacked += entry.unpackedSize;
  totals_.packed += entry.packedSize;
  return kExitOk;
}

}  // namespace

int RunExtract(const ExtractArgs& args) {
  auto start = Clock::now();
  LoadedArchive a;
  // The archive is checked before the output folder is made, so a bad one leaves no empty folder
  // behind.
  if (int rc = LoadArchiveFile(args.archive, a); rc != kExitOk) return rc;
  std::string error;
  std::error_code ec;
  fs::create_directories(args.outFolder, ec);
  if (ec || !fs::is_directory(args.outFolder, ec)) {
    ReportError(args.outFolder, "cannot create the output folder: " + ec.message());
    return kExitIo;
  }
  // Same order and count as args.names, so an index into one fits the other and a missing name can
  // be reported as it was typed.
  std::vector<std::string> wanted;
  for (const std::string& n : args.names) {
    wanted.push_back(kelvo::media::NormalizeArchiveName(n.c_str()));
  }
  std::vector<bool> found(wanted.size(), false);
  ArchiveReader reader(a.block);
  ArchiveEntryInfo entry;
  Extraction run(args);
  int rc = kExitOk;
  while (reader.Next(entry)) {
    const std::string name = EntryName(args.archive, entry);
    // An entry left out is still decoded by the reader when a solid stream needs it.
    if (!Selects(wanted, entry, name, found)) continue;
    // A failed entry does not end the run; the highest exit code seen is the one returned.
    rc = std::max(rc, run.One(reader, entry, name));
  }
  if (!ReportScanEnd(args.archive, reader)) rc = std::max<int>(rc, kExitFailed);
  // If the scan stopped early, requested names behind that point are reported here as well.
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (!found[i]) {
      ReportError(args.archive, "no entry named " + args.names[i]);
      rc = std::max<int>(rc, kExitFailed);
    }
  }
  if (!args.quiet) {
    const ExtractTotals& totals = run.totals();
    std::printf(
        "extracted %s%s\n",
        Summary(totals.files - totals.failed, totals.unpacked, totals.packed, SecondsSince(start))
            .c_str(),
        totals.failed != 0 ? (", " + std::to_string(totals.failed) + " failed").c_str() : "");
  }
  return rc;
}

}  // namespace kelvo::archive_cli
