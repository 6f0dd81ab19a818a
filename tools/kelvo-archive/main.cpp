// kelvo-archive: packs a folder into the RAR 2.0 media archive, and lists, extracts and
// tests such archives.

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"

namespace {

using namespace kelvo::archive_cli;

constexpr const char* kVersion = "kelvo-archive 1.0 (RAR 2.0 archives)";

// A raw string, so quotes and backslashes stand as typed. The text must not contain a closing
// parenthesis directly followed by a double quote, which would end the literal.
constexpr const char* kHelp = R"(Usage:
  kelvo-archive pack [--store] [--solid] [--fast] [--quiet] <folder> <archive.rar>
  kelvo-archive list [--quiet] <archive.rar>
  kelvo-archive extract [--quiet] [--overwrite] <archive.rar> [names...] [-o <folder>]
  kelvo-archive test [--quiet] <archive.rar>
  kelvo-archive --help | --version

Commands:
  pack     Packs every regular file below <folder> into a RAR 2.0 archive. Names are
           relative to <folder> with "\" separators ("Data\cfg\settings.txt"), sorted
           by name; folders get no entries of their own; symbolic links to files are
           packed as files, links to folders are not followed. Entries are compressed
           with the RAR 2.0 method (1 MiB window), several at a time unless the
           archive is solid; empty files, and files that do not get smaller, are
           stored. Names beyond ASCII are written in UTF-8 and also as the Unicode
           name RAR software on Windows reads. File times come from the files, or all equal
           SOURCE_DATE_EPOCH (taken as UTC, not before 1980) when that is set. Files of
           4 GiB or more cannot be packed. The archive is written to a temporary file
           and renamed into place, so a failed run leaves no partial archive.
  list     Shows every entry: size, packed size, ratio, method, time, CRC-32, flags
           (S continues a solid stream, E encrypted, D folder) and name. Names are
           shown in UTF-8: the entry's Unicode name where it has one, else its 8-bit
           name (read as Latin-1 when it is not UTF-8); a damaged Unicode name gives
           a warning and the 8-bit name.
  extract  Extracts the named entries, or every entry when no name is given, below
           the output folder (default: the current folder), creating folders as
           needed and using "/" separators. Names compare as the saver compares them:
           case does not matter and "/", "\" and "_" are alike (the shown name
           and the 8-bit name both count). Entries with absolute names, drive letters
           or ".." components are refused, and symbolic links already in the output
           folder are never followed. An existing file, or a path an earlier entry of
           the same run was written to, is not overwritten without --overwrite: the
           entry fails with a message instead.
  test     Decodes every entry and checks its CRC-32.

Options:
  --store        pack: store entries without compression
  --solid        pack: one compression stream across all entries (smaller archives,
                 but reading any entry decodes the ones before it)
  --fast         pack: about twice as fast, archives a few percent larger
  -q, --quiet    no summary line (errors and warnings are still shown)
  -o, --output <folder>
                 extract: folder to extract into
  --overwrite    extract: replace existing files (and earlier entries of the same
                 path)
  -h, --help     this text
  --version      program version

Exit codes:
  0  success
  1  some entries failed (CRC mismatch, unsupported or damaged data, name not found,
     unsafe name, a file that would be overwritten), the file is not a RAR
     archive, or a file cannot be packed
  2  usage error (unknown command or option, missing arguments, bad SOURCE_DATE_EPOCH)
  3  I/O error (a file or folder could not be read, created or written)

Environment:
  SOURCE_DATE_EPOCH   seconds since 1970 used for every file time when packing
)";

// Returns the usage exit code after printing, so a caller can report a mistake and leave in a
// single return statement.
int Usage(const std::string& message) {
  std::fprintf(stderr, "kelvo-archive: %s\nTry 'kelvo-archive --help'.\n", message.c_str());
  return kExitUsage;
}

// Holds the options of all commands together. ParseOptions accepts an option only for the command
// it belongs to, so store, solid and fast stay false unless the command is pack, and Dispatch need
// not check them again.
struct Parsed {
  std::vector<std::string> positional;
  bool store = false;
  bool solid = false;
  bool fast = false;
  bool quiet = false;
  // Kept apart from output to tell an empty folder name, which is a usage error, from no -o at
  // all, which leaves the default of ExtractArgs in place.
  bool haveOutput = false;
  bool overwrite = false;
  std::string output;
};

// Options may come anywhere after the command; "--" ends them. Returns an exit code or -1.
int ParseOptions(const std::string& command, int argc, char** argv, Parsed& p) {
  bool optionsDone = false;
  // Starts at 2 because argv[1] is the command, which main has already taken.
  for (int i = 2; i < argc; ++i) {
    std::string_view arg = argv[i];
    // The empty test must come before arg[0], which an empty view does not have. Empty arguments
    // and a lone "-" count as positional. After "--" so does everything else: "pack -- -x a.rar"
    // packs the folder "-x".
    if (optionsDone || arg.empty() || arg[0] != '-' || arg == "-") {
      p.positional.emplace_back(arg);
    } else if (arg == "--") {
      optionsDone = true;
    } else if (arg == "-q" || arg == "--quiet") {
      p.quiet = true;
    } else if (command == "pack" && arg == "--store") {
      p.store = true;
    } else if (command == "pack" && arg == "--solid") {
      p.solid = true;
    } else if (command == "pack" && arg == "--fast") {
      p.fast = true;
    } else if (command == "extract" && arg == "--overwrite") {
      p.overwrite = true;
    } else if (command == "extract" && (arg == "-o" || arg == "--output")) {
      // Only a missing argument is refused here. The next one is taken whatever it looks like, so
      // "-o --quiet" extracts into a folder called "--quiet".
      if (i + 1 >= argc) return Usage(std::string(arg) + " needs a folder");
      p.output = argv[++i];
      p.haveOutput = true;
    } else if (command == "extract" && arg.starts_with("--output=")) {
      // 9 is the length of "--output=", so "--output=out" gives "out". A bare "--output=" gives an
      // empty name, which the check after the loop refuses.
      p.output = arg.substr(9);
      p.haveOutput = true;
    } else {
      // Also reached by an option that belongs to another command, such as --solid with list. An
      // unknown command followed by an option is reported here too, before Dispatch sees the
      // command.
      return Usage("unknown option '" + std::string(arg) + "' for " + command);
    }
  }
  // Checked after the loop, so when -o is given more than once only the last folder counts.
  if (p.haveOutput && p.output.empty()) return Usage("the output folder name is empty");
  return -1;
}

// Checks the number of positional arguments for each command and passes the options on in the form
// its Run function takes. The result is the exit code of the program.
int Dispatch(const std::string& command, Parsed& p) {
  if (command == "pack") {
    if (p.positional.size() != 2) return Usage("pack needs <folder> and <archive.rar>");
    // The values go in by position. The last four are all bool, so swapping two of them would
    // still compile and silently change what pack does.
    return RunPack({p.positional[0], p.positional[1], p.store, p.solid, p.fast, p.quiet});
  }
  if (command == "list" || command == "test") {
    if (p.positional.size() != 1) return Usage(command + " needs exactly one <archive.rar>");
    return command == "list" ? RunList(p.positional[0], p.quiet)
                             : RunTest(p.positional[0], p.quiet);
  }
  if (command == "extract") {
    if (p.positional.empty()) return Usage("extract needs <archive.rar>");
    ExtractArgs args;
    args.archive = p.positional[0];
    // The first positional is the archive and the rest are entry names. The check for an empty
    // list above makes begin() + 1 valid; with the archive alone the range is empty, which asks
    // for every entry.
    args.names.assign(p.positional.begin() + 1, p.positional.end());
    if (p.haveOutput) args.outFolder = p.output;
    args.quiet = p.quiet;
    args.overwrite = p.overwrite;
    return RunExtract(args);
  }
  return Usage("unknown command '" + command + "'");
}

}  // namespace

int main(int argc, char** argv) {
  // Help and version are looked for ahead of all other parsing, so "pack --bogus --help" prints
  // the help instead of complaining about --bogus.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // After "--" an argument such as "-h" is a name, in line with ParseOptions.
    if (arg == "--") break;
    if (arg == "-h" || arg == "--help") {
      std::fputs(kHelp, stdout);
      return kExitOk;
    }
    if (arg == "--version") {
      std::puts(kVersion);
      return kExitOk;
    }
  }
  // Guards the argv[1] below. It comes after the loop, which finds nothing when there are no
  // arguments.
  if (argc < 2) return Usage("no command given");
  std::string command = argv[1];
  Parsed parsed;
  // Exit codes are zero or more, so -1 is free to mean that parsing went well and the command can
  // run.
  if (int rc = ParseOptions(command, argc, argv, parsed); rc >= 0) return rc;
  return Dispatch(command, parsed);
}
