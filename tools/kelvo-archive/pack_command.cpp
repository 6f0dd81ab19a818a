// The pack command: a folder tree into a RAR 2.0 archive, files sorted by archive name.

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "archive_names.h"
#include "commands.h"
#include "file_io.h"
#include "media/archive.h"
#include "parallel_pack.h"
#include "rar_writer.h"

namespace kelvo::archive_cli {
namespace fs = std::filesystem;
namespace {

// The size and time are those seen while listing. The size serves only the 4 GiB check; the totals
// count the bytes really read later.
struct SourceFile {
  std::string name;  // archive name, "\" separated
  fs::path path;
  uint64_t size = 0;
  int64_t mtime = 0;
};

// Resolves links in the part of the path that exists, so it also works for an archive not yet
// created. If that fails, the absolute path is used instead.
fs::path Canonical(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::weakly_canonical(p, ec);
  return ec ? fs::absolute(p, ec) : c;
}

// Regular files below `folder` (symbolic links to files count, links to folders are not
// followed), without `skip` (the archive being written may live inside the folder).
int CollectFiles(const fs::path& folder, const fs::path& skip, std::vector<SourceFile>& out) {
  std::error_code ec;
  // Without the option to follow them, linked folders are not entered, so a link back to a parent
  // cannot cause an endless walk.
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
  if (ec) {
    ReportError(folder.string(), ec.message());
    return kExitIo;
  }
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // A failed step is reported after the loop and ends the run, so an unreadable folder does not
    // lead to an archive that silently lacks its files.
    if (ec) break;
    const fs::path& path = it->path();
    struct stat st {};
    // stat follows links, so a linked file gets the size and time of its target, and a link that
    // leads nowhere fails here and is skipped with a warning.
    if (::stat(path.c_str(), &st) != 0) {
      ReportWarning(path.string(), std::string(std::strerror(errno)) + "; skipped");
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      if (it->is_symlink()) ReportWarning(path.string(), "link to a folder; not followed");
      continue;
    }
    if (!S_ISREG(st.st_mode)) {
      ReportWarning(path.string(), "not a regular file; skipped");
      continue;
    }
    // Both sides are canonical, so an archive left by an earlier run is recognized even when it
    // was given by a relative path or through a link.
    if (Canonical(path) == skip) continue;
    SourceFile f;
    // Compares the paths as text, which works because the iterator's paths begin with folder:
    // "media/cfg/a.txt" below "media" gives "cfg/a.txt" before the separators change.
    f.name = ToArchiveName(path.lexically_relative(folder));
    f.path = path;
    f.size = static_cast<uint64_t>(st.st_size);
    f.mtime = st.st_mtime;
    out.push_back(std::move(f));
  }
  if (ec) {
    ReportError(folder.string(), "cannot list the folder: " + ec.message());
    return kExitIo;
  }
  // Folder iteration has no fixed order; sorting gives the same entry order on each run. Names
  // compare byte by byte, so "B" comes before "a".
  std::sort(out.begin(), out.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.name < b.name; });
  return kExitOk;
}

// Names the reader cannot tell apart (it ignores case and treats "\", "/" and "_" alike).
void WarnAboutLookalikes(const std::vector<SourceFile>& files) {
  std::unordered_map<std::string, const std::string*> seen;
  for (const SourceFile& f : files) {
    // emplace leaves an existing key alone, so the map keeps the first file of each group. Three
    // lookalikes give two warnings, both naming the first. The stored pointers refer to names in
    // files, which must not change meanwhile.
    auto [it, fresh] = seen.emplace(kelvo::media::NormalizeArchiveName(f.name.c_str()), &f.name);
    if (!fresh) {
      ReportWarning(f.name, "looks the same as " + *it->second +
                                " to the archive reader; lookups by name find only the first");
    }
  }
}

// SOURCE_DATE_EPOCH, when set, fixes every timestamp. nullopt when unset; sets *bad when
// it is not a number.
std::optional<int64_t> SourceDateEpoch(bool* bad) {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  if (text == nullptr || *text == '\0') return std::nullopt;
  int64_t value = 0;
  const char* end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, value);
  // Parsing has to use up the whole text: "12x" stops at the "x" and is refused, as is a number
  // that does not fit in 64 bits.
  if (ec != std::errc() || ptr != end) {
    *bad = true;
    return std::nullopt;
  }
  return value;
}

uint32_t EntryTime(const SourceFile& f, std::optional<int64_t> epoch) {
  return epoch ? kelvo::rarpack::DosTime(*epoch, true) : kelvo::rarpack::DosTime(f.mtime, false);
}

// Reads, packs and writes every file; entries of an archive that is not solid are packed
// on several threads. Returns an exit code.
int WriteEntries(const PackArgs& args, const std::vector<SourceFile>& files,
                 std::optional<int64_t> epoch, const AtomicFileSink& sink,
                 kelvo::rarpack::RarWriter& writer, uint64_t& total) {
  // In the same order as files, so that each call of Next() below yields the data of the current
  // f.
  std::vector<fs::path> paths;
  for (const SourceFile& f : files) paths.push_back(f.path);
  // hardware_concurrency may return 0 when the count is unknown, which becomes 1; 16 cores become
  // 4. A solid archive gets no parallel packer, because each entry continues the stream of the one
  // before.
  unsigned jobs = args.solid ? 0 : std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  kelvo::rarpack::PackerOptions packerOptions;
  // RunPack gives the writer the same setting. The two must stay alike, since entries packed here
  // bypass the writer's own options.
  packerOptions.optimal = !args.fast;
  std::optional<ParallelPacker> parallel;
  if (jobs > 0) parallel.emplace(paths, jobs, packerOptions, args.store);
  std::vector<uint8_t> data;
  std::string error;
  for (const SourceFile& f : files) {
    kelvo::rarpack::EntryResult r;
    if (parallel) {
      ParallelPacker::Item item = parallel->Next();
      if (!item.error.empty()) {
        ReportError(f.path.string(), item.error);
        return kExitIo;
      }
      r = writer.AddPacked(f.name, item.data, item.packed, EntryTime(f, epoch));
      total += item.data.size();
    } else {
      if (!ReadWholeFile(f.path, data, &error)) {
        ReportError(f.path.string(), "cannot read: " + error);
        return kExitIo;
      }
      r = writer.Add(f.name, data, EntryTime(f, epoch));
      total += data.size();
    }
    if (!r.ok) {
      // The sink is asked first, to tell a failed write, an I/O error, from an entry the writer
      // refused.
      if (!sink.WriteError().empty()) {
        ReportError(args.archive, "cannot write: " + sink.WriteError());
        return kExitIo;
      }
      ReportError(f.path.string(), r.error);
      return kExitFailed;
    }
  }
  return kExitOk;
}

}  // namespace

int RunPack(const PackArgs& args) {
  auto start = std::chrono::steady_clock::now();
  bool badEpoch = false;
  std::optional<int64_t> epoch = SourceDateEpoch(&badEpoch);
  if (badEpoch) {
    ReportError("SOURCE_DATE_EPOCH", "not a whole number of seconds");
    return kExitUsage;
  }
  std::error_code ec;
  if (!fs::is_directory(args.folder, ec)) {
    ReportError(args.folder, ec ? ec.message() : "not a folder");
    return kExitIo;
  }
  std::vector<SourceFile> files;
  // The folder is listed before the sink opens, so the temporary file cannot be picked up as an
  // input when the archive lives inside the folder.
  if (int rc = CollectFiles(args.folder, Canonical(args.archive), files); rc != kExitOk) {
    return rc;
  }
  WarnAboutLookalikes(files);

  AtomicFileSink sink(args.archive);
  std::string error;
  if (!sink.Open(&error)) {
    ReportError(args.archive, "cannot create: " + error);
    return kExitIo;
  }
  kelvo::rarpack::WriterOptions options;
  options.solid = args.solid;
  options.store = args.store;
  options.packer.optimal = !args.fast;
  kelvo::rarpack::RarWriter writer(sink, options);
  if (!writer.Begin()) {
    ReportError(args.archive, "cannot write: " + sink.WriteError());
    return kExitIo;
  }
  for (const SourceFile& f : files) {
    // 4294967295 bytes still pass, one more does not. All files are checked before the first is
    // packed, so no long run is wasted on a file that cannot be held.
    if (f.size > 0xFFFFFFFFu) {
      ReportError(f.path.string(), "4 GiB or larger; RAR 2.0 cannot hold it");
      return kExitFailed;
    }
  }
  uint64_t total = 0;
  if (int rc = WriteEntries(args, files, epoch, sink, writer, total); rc != kExitOk) return rc;
  // Commit runs only if Finish succeeded, so an incomplete archive is not put in place. If Finish
  // fails, error is still empty and the message comes from the sink.
  if (!writer.Finish() || !sink.Commit(&error)) {
    ReportError(args.archive, "cannot write: " + (error.empty() ? sink.WriteError() : error));
    return kExitIo;
  }
  if (!args.quiet) {
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("packed %s%s\n",
                Summary(files.size(), total, writer.BytesWritten(), seconds).c_str(),
                args.solid ? " (solid)" : "");
  }
  return kExitOk;
}

}  // namespace kelvo::archive_cli
