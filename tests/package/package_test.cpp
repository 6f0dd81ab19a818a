// The Debian package as a user gets it: what it holds, what its control file promises, and
// what its program and files do once unpacked.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <tinyxml2.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "package_support.h"

namespace kelvo::package::testing {
namespace {

constexpr const char* kProgram = "usr/bin/kelvo-3d-saver";
constexpr const char* kXml = "usr/share/xscreensaver/config/kelvo-3d-saver.xml";
constexpr const char* kDesktop = "usr/share/applications/kelvo-3d-saver-settings.desktop";

std::string Field(const std::string& deb, const std::string& name) {
  const Result r = RunCommand("dpkg-deb -f " + Quote(deb) + " " + name);
  std::string value = r.output;
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return r.status == 0 ? value : "(dpkg-deb failed: " + r.output + ")";
}

// Names of the packages a Depends line allows, alternatives and versions aside.
std::set<std::string> DependedOn(const std::string& depends) {
  std::set<std::string> names;
  std::stringstream in(std::regex_replace(depends, std::regex("[,|]"), "\n"));
  std::string item;
  while (std::getline(in, item)) {
    std::stringstream words(item);
    std::string name;
    if (words >> name) names.insert(name.substr(0, name.find(':')));
  }
  return names;
}

// The same file's other name, /lib and /usr/lib being one folder.
std::string UsrMerged(const std::string& path) {
  return path.rfind("/usr/", 0) == 0 ? path.substr(4) : "/usr" + path;
}

class Package : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { root_ = new Unpacked(kDeb); }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(root_->ok()) << root_->error(); }

  // The unpacked program with a private home and state folder (so that neither the user's
  // settings nor a crash log of ours leaks in or out), without a display.
  Result RunProgram(const std::string& args) {
    const std::string& home = scratch_.path();
    return RunCommand(
        "cd " + Quote(home) + " && env -u DISPLAY -u WAYLAND_DISPLAY HOME=" + Quote(home) +
            " XDG_CONFIG_HOME=" + Quote(home + "/config") +
            " XDG_STATE_HOME=" + Quote(home + "/state") + " XDG_RUNTIME_DIR=" + Quote(home) +
            " KELVO_NO_DIALOGS=1 " + Quote(*root_ / kProgram) + " " + args,
        60);
  }

  static Unpacked* root_;
  ScratchDir scratch_;
};

Unpacked* Package::root_ = nullptr;

TEST_F(Package, HoldsExactlyTheSaversFilesOwnedByRoot) {
  const Result list = RunCommand("dpkg-deb -c " + Quote(kDeb));
  ASSERT_EQ(list.status, 0) << list.output;
  // "-rw-r--r-- root/root  1234 2026-12-16 04:15 ./usr/bin/x" (" -> target" for links).
  std::stringstream lines(list.output);
  std::string line;
  std::vector<std::string> files;
  while (std::getline(lines, line)) {
    std::stringstream words(line);
    std::string mode, owner, size, date, time;
    words >> mode >> owner >> size >> date >> time;
    std::string path;
    std::getline(words >> std::ws, path);
    EXPECT_EQ(owner, "root/root") << line;
    if (mode[0] == 'd') {
      EXPECT_EQ(mode, "drwxr-xr-x") << line;
    } else {
      files.push_back(mode + " " + path);
    }
  }
  std::sort(files.begin(), files.end());
  const std::vector<std::string> expected = {
      "-rw-r--r-- ./usr/share/applications/kelvo-3d-saver-settings.desktop",
      "-rw-r--r-- ./usr/share/doc/kelvo-3d-saver/changelog.Debian.gz",
      "-rw-r--r-- ./usr/share/doc/kelvo-3d-saver/copyright",
      "-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/kelvo-3d-saver.svg",
      "-rw-r--r-- ./usr/share/lintian/overrides/kelvo-3d-saver",
      "-rw-r--r-- ./usr/share/man/man6/kelvo-3d-saver.6.gz",
      "-rw-r--r-- ./usr/share/xscreensaver/config/kelvo-3d-saver.xml",
      "-rwxr-xr-x ./usr/bin/kelvo-3d-saver",
      "lrwxrwxrwx ./usr/libexec/xscreensaver/kelvo-3d-saver -> ../../bin/kelvo-3d-saver",
  };
  EXPECT_EQ(files, expected);
  // The hack link resolves to the program in the unpacked tree.
  EXPECT_TRUE(std::filesystem::equivalent(*root_ / "usr/libexec/xscreensaver/kelvo-3d-saver",
                                          *root_ / kProgram));
}

TEST_F(Package, ControlFileNamesEveryLibraryPackageAndSuggestsXScreenSaver) {
  EXPECT_EQ(Field(kDeb, "Package"), "kelvo-3d-saver");
  EXPECT_EQ(Field(kDeb, "Version"), KELVO_DEB_VERSION);
  std::string arch = RunCommand("dpkg --print-architecture").output;
  arch.erase(arch.find_last_not_of('\n') + 1);
  EXPECT_EQ(Field(kDeb, "Architecture"), arch);
  EXPECT_EQ(Field(kDeb, "Section"), "x11");
  EXPECT_EQ(Field(kDeb, "Suggests"), "xscreensaver");
  EXPECT_TRUE(std::regex_match(Field(kDeb, "Maintainer"), std::regex(".+ <[^ @]+@[^ @]+>")))
      << Field(kDeb, "Maintainer");
  // A synopsis, then a long description of its own.
  const std::string description = Field(kDeb, "Description");
  EXPECT_GE(std::count(description.begin(), description.end(), '\n'), 4) << description;

  const std::string depends = Field(kDeb, "Depends");
  const std::set<std::string> allowed = DependedOn(depends);
  // Every library the program names, by the package that holds the file the loader picks
  // for it here (dpkg knows each file under one of its two names).
  const Result needed = RunCommand("readelf -dW " + Quote(*root_ / kProgram));
  const Result loaded = RunCommand("ldd " + Quote(*root_ / kProgram));
  ASSERT_EQ(needed.status, 0) << needed.output;
  ASSERT_EQ(loaded.status, 0) << loaded.output;
  std::map<std::string, std::string> paths;
  std::smatch m;
  for (std::string rest = loaded.output;
       std::regex_search(rest, m, std::regex(R"((\S+) => (/\S+))")); rest = m.suffix()) {
    paths[m[1]] = m[2];
  }
  std::vector<std::string> sonames;
  std::string query = "dpkg-query -S";
  for (std::string rest = needed.output;
       std::regex_search(rest, m, std::regex(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])"));
       rest = m.suffix()) {
    sonames.push_back(m[1]);
    const std::string& path = paths[m[1]];
    ASSERT_FALSE(path.empty()) << m[1] << " is not found:\n" << loaded.output;
    query += " " + Quote(path) + " " + Quote(UsrMerged(path));
  }
  // "package:arch: path" for each path dpkg knows; it names the others on stderr.
  std::map<std::string, std::string> owners;
  const std::string answer = RunCommand(query + " 2> /dev/null").output;
  for (std::string rest = answer;
       std::regex_search(rest, m, std::regex(R"(([^:\n]+)(:[^:\n]+)?: (/\S+))"));
       rest = m.suffix()) {
    owners[m[3]] = m[1];
    owners[UsrMerged(m[3])] = m[1];
  }
  for (const std::string& soname : sonames) {
    const std::string& package = owners[paths[soname]];
    EXPECT_TRUE(!package.empty() && allowed.count(package))
        << soname << " comes with " << (package.empty() ? "no package" : package)
        << ", which Depends does not name: " << depends;
  }
  EXPECT_GT(sonames.size(), 5u) << needed.output;
  // Opened at run time, out of dpkg-shlibdeps' sight: SDL loads libGL for GLX contexts.
  EXPECT_TRUE(allowed.count("libgl1")) << depends;
}

// Installed-Size counts what the package installs as dpkg-gencontrol counts it: each file
// and link rounded up to a KiB, a KiB for each folder.
TEST_F(Package, InstalledSizeIsWhatItInstalls) {
  const Result list = RunCommand("dpkg-deb -c " + Quote(kDeb));
  ASSERT_EQ(list.status, 0) << list.output;
  std::stringstream lines(list.output);
  std::string line;
  long kib = 0;
  while (std::getline(lines, line)) {
    std::stringstream words(line);
    std::string mode, owner;
    long size = 0;
    words >> mode >> owner >> size;
    if (mode[0] == 'd') {
      kib += 1;
    } else if (mode[0] == 'l') {
      std::string target = line.substr(line.find(" -> ") + 4);
      kib += (static_cast<long>(target.size()) + 1023) / 1024;
    } else {
      kib += (size + 1023) / 1024;
    }
  }
  EXPECT_GT(kib, 1000);
  EXPECT_EQ(Field(kDeb, "Installed-Size"), std::to_string(kib));
}

// Debian's hardening: a position-independent program, its relocations read-only after
// start-up and bound at once, the stack protector and the fortified C library calls.
TEST_F(Package, ProgramIsBuiltWithTheHardeningFlags) {
  const std::string program = Quote(*root_ / kProgram);
  EXPECT_NE(RunCommand("readelf -hW " + program).output.find("DYN (Position-Independent"),
            std::string::npos);
  EXPECT_NE(RunCommand("readelf -lW " + program).output.find("GNU_RELRO"), std::string::npos);
  const std::string dynamic = RunCommand("readelf -dW " + program).output;
  EXPECT_TRUE(std::regex_search(dynamic, std::regex(R"(\(FLAGS(_1)?\).*\bNOW\b)"))) << dynamic;
  const std::string symbols = RunCommand("readelf --dyn-syms -W " + program).output;
  EXPECT_NE(symbols.find("__stack_chk_fail"), std::string::npos);
  EXPECT_TRUE(std::regex_search(symbols, std::regex(R"(__\w+_chk@)"))) << "no fortified calls";
  EXPECT_EQ(RunCommand("readelf -SW " + program).output.find(" .comment "), std::string::npos);
}

TEST_F(Package, ProgramIsStrippedAndItsDebugInformationIsInTheDbgsymPackage) {
  const Result sections = RunCommand("readelf -SW " + Quote(*root_ / kProgram));
  ASSERT_EQ(sections.status, 0) << sections.output;
  for (const char* gone : {".debug_info", ".debug_line", ".symtab"}) {
    EXPECT_EQ(sections.output.find(std::string(" ") + gone + " "), std::string::npos) << gone;
  }
  std::smatch id;
  const std::string notes = RunCommand("readelf -n " + Quote(*root_ / kProgram)).output;
  ASSERT_TRUE(std::regex_search(notes, id, std::regex("Build ID: ([0-9a-f]{2})([0-9a-f]+)")))
      << notes;

  EXPECT_EQ(Field(kDdeb, "Package"), "kelvo-3d-saver-dbgsym");
  EXPECT_EQ(Field(kDdeb, "Depends"), std::string("kelvo-3d-saver (= ") + KELVO_DEB_VERSION + ")");
  // Where the crash report (and gdb) look for it: by build ID under /usr/lib/debug.
  Unpacked debug(kDdeb);
  ASSERT_TRUE(debug.ok()) << debug.error();
  const std::string file =
      debug / ("usr/lib/debug/.build-id/" + id[1].str() + "/" + id[2].str() + ".debug");
  const Result debug_sections = RunCommand("readelf -SW " + Quote(file));
  ASSERT_EQ(debug_sections.status, 0) << debug_sections.output;
  EXPECT_NE(debug_sections.output.find(" .debug_info "), std::string::npos);
  EXPECT_NE(debug_sections.output.find(" .debug_line "), std::string::npos);
}

// gzip's header: no file name, no time stamp, best compression (gzip -9n).
std::string GzipHeaderProblems(const std::string& bytes) {
  if (bytes.size() < 10 || bytes[0] != '\x1f' || bytes[1] != '\x8b') return "not gzip";
  std::string problems;
  if (bytes[3] & 0x08) problems += " keeps the file name;";
  if (bytes.substr(4, 4) != std::string(4, '\0')) problems += " keeps a time stamp;";
  if (bytes[8] != 2) problems += " not compressed with -9;";
  return problems;
}

TEST_F(Package, FilesAreTheSourcesAndCompressedOnesCarryNoNameOrTime) {
  struct Case {
    const char* packaged;
    const char* source;
    bool gzip;
  };
  const Case cases[] = {
      {"usr/share/man/man6/kelvo-3d-saver.6.gz", "dist/kelvo-3d-saver.6", true},
      {"usr/share/doc/kelvo-3d-saver/changelog.Debian.gz", "dist/changelog.Debian", true},
      {"usr/share/doc/kelvo-3d-saver/copyright", "dist/copyright", false},
      {kXml, "dist/kelvo-3d-saver.xml", false},
      {kDesktop, "dist/kelvo-3d-saver-settings.desktop", false},
      {"usr/share/icons/hicolor/scalable/apps/kelvo-3d-saver.svg", "dist/kelvo-3d-saver.svg",
       false},
      {"usr/share/lintian/overrides/kelvo-3d-saver", "dist/lintian-overrides", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packaged);
    const std::string source = ReadFile(std::string(kSourceDir) + "/" + c.source);
    ASSERT_FALSE(source.empty());
    if (c.gzip) {
      EXPECT_EQ(GzipHeaderProblems(ReadFile(*root_ / c.packaged)), "");
      const Result plain = RunCommand("gzip -dc " + Quote(*root_ / c.packaged));
      EXPECT_EQ(plain.status, 0);
      EXPECT_TRUE(plain.output == source) << "differs from " << c.source;
    } else {
      EXPECT_TRUE(ReadFile(*root_ / c.packaged) == source) << "differs from " << c.source;
    }
  }
  // The changelog's newest entry is this package's version.
  EXPECT_EQ(ReadFile(std::string(kSourceDir) + "/dist/changelog.Debian")
                .rfind(std::string("kelvo-3d-saver (") + KELVO_DEB_VERSION + ") ", 0),
            0u);
}

TEST_F(Package, DesktopEntryIsValidItsCommandOpensTheSettingsAndItsIconDraws) {
  const Result valid = RunCommand("desktop-file-validate " + Quote(*root_ / kDesktop));
  EXPECT_EQ(valid.status, 0) << valid.output;
  EXPECT_EQ(valid.output, "");

  const std::string entry = ReadFile(*root_ / kDesktop);
  std::smatch exec, icon;
  ASSERT_TRUE(std::regex_search(entry, exec, std::regex("\nExec=kelvo-3d-saver( [^\n]*)\n")))
      << entry;
  ASSERT_TRUE(std::regex_search(entry, icon, std::regex("\nIcon=([^\n]+)\n"))) << entry;
  // Without a display the settings view prints the settings and where they are kept.
  const Result settings = RunProgram(exec[1]);
  EXPECT_EQ(settings.status, 0) << settings.output;
  EXPECT_NE(settings.output.find("settings.ini"), std::string::npos) << settings.output;

  // The icon, drawn at menu size: a picture, not an empty or one-colour square.
  const std::string svg =
      *root_ / ("usr/share/icons/hicolor/scalable/apps/" + icon[1].str() + ".svg");
  const std::string png = scratch_.path() + "/icon.png";
  const Result drawn = RunCommand("rsvg-convert -w 48 -h 48 -o " + Quote(png) + " " + Quote(svg));
  ASSERT_EQ(drawn.status, 0) << drawn.output;
  int width = 0, height = 0, channels = 0;
  stbi_uc* pixels = stbi_load(png.c_str(), &width, &height, &channels, 4);
  ASSERT_NE(pixels, nullptr);
  std::set<uint32_t> colours;
  int opaque = 0;
  for (int i = 0; i < width * height; ++i) {
    const stbi_uc* p = pixels + 4 * i;
    if (p[3] < 255) continue;
    ++opaque;
    colours.insert((p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4));
  }
  stbi_image_free(pixels);
  EXPECT_EQ(width, 48);
  EXPECT_GT(opaque, width * height / 2);
  EXPECT_GE(colours.size(), 8u);
}

// Every element and attribute XScreenSaver's settings dialog reads; it skips what else it
// finds, so a misspelt one would quietly lose an option.
const std::map<std::string, std::set<std::string>> kXScreenSaverSchema = {
    {"screensaver", {"name", "_label", "gl"}},
    {"command", {"arg"}},
    {"number",
     {"id", "type", "arg", "_label", "_low-label", "_high-label", "low", "high", "default",
      "convert"}},
    {"boolean", {"id", "_label", "arg-set", "arg-unset"}},
    {"select", {"id"}},
    {"option", {"id", "_label", "arg-set"}},
    {"hgroup", {}},
    {"vgroup", {}},
    {"_description", {}},
    {"video", {"href"}},
    {"xscreensaver-updater", {}},
    {"xscreensaver-image", {}},
    {"xscreensaver-text", {}},
};

// The arguments the dialog can add to the command: each option on its own (sliders at both
// ends; at the default it adds nothing), and all of them at once (sliders at the top).
struct OptionRuns {
  std::vector<std::string> each;
  std::string together;
};

void CollectOptions(const tinyxml2::XMLElement* parent, OptionRuns* runs) {
  for (const auto* e = parent->FirstChildElement(); e; e = e->NextSiblingElement()) {
    const std::string name = e->Name();
    if (name == "hgroup" || name == "vgroup" || name == "select") {
      CollectOptions(e, runs);
    } else if (name == "number") {
      const std::string arg = e->Attribute("arg") ? e->Attribute("arg") : "";
      const size_t percent = arg.find('%');
      if (percent == std::string::npos || !e->Attribute("low") || !e->Attribute("high")) {
        ADD_FAILURE() << "number on line " << e->GetLineNum() << ": arg, low or high missing";
        continue;
      }
      for (const char* end : {"low", "high"}) {
        runs->each.push_back(std::string(arg).replace(percent, 1, e->Attribute(end)));
      }
      runs->together += " " + runs->each.back();
    } else {
      for (const char* set : {"arg-set", "arg-unset"}) {
        if (!e->Attribute(set)) continue;
        runs->each.push_back(e->Attribute(set));
        if (name != "option") runs->together += " " + runs->each.back();
      }
    }
  }
}

TEST_F(Package, SettingsFileIsWhatXScreenSaverReadsAndEveryOptionIsAProgramFlag) {
  tinyxml2::XMLDocument xml;
  ASSERT_EQ(xml.LoadFile((*root_ / kXml).c_str()), tinyxml2::XML_SUCCESS) << xml.ErrorStr();
  const tinyxml2::XMLElement* saver = xml.RootElement();
  ASSERT_STREQ(saver->Name(), "screensaver");
  EXPECT_STREQ(saver->Attribute("name"), "kelvo-3d-saver");
  EXPECT_STREQ(saver->Attribute("gl"), "yes");
  ASSERT_NE(saver->FirstChildElement("command"), nullptr);
  EXPECT_STREQ(saver->FirstChildElement("command")->Attribute("arg"), "-root");
  const auto* description = saver->FirstChildElement("_description");
  ASSERT_NE(description, nullptr);
  EXPECT_GT(std::string(description->GetText()).size(), 200u);

  std::set<std::string> ids;
  std::vector<const tinyxml2::XMLElement*> pending = {saver};
  while (!pending.empty()) {
    const tinyxml2::XMLElement* e = pending.back();
    pending.pop_back();
    const auto known = kXScreenSaverSchema.find(e->Name());
    if (known == kXScreenSaverSchema.end()) {
      ADD_FAILURE() << "element " << e->Name() << " on line " << e->GetLineNum();
      continue;
    }
    for (const auto* a = e->FirstAttribute(); a; a = a->Next()) {
      EXPECT_TRUE(known->second.count(a->Name()))
          << "attribute " << a->Name() << " of " << e->Name() << " on line " << e->GetLineNum();
    }
    if (e->Attribute("id") && std::string(e->Name()) != "option") {
      EXPECT_TRUE(ids.insert(e->Attribute("id")).second) << "id " << e->Attribute("id") << " twice";
    }
    if (std::string(e->Name()) == "number") {
      EXPECT_LE(e->IntAttribute("low"), e->IntAttribute("default")) << e->Attribute("id");
      EXPECT_LE(e->IntAttribute("default"), e->IntAttribute("high")) << e->Attribute("id");
    }
    for (const auto* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
      pending.push_back(c);
    }
  }

  // The program refuses what it does not know, so an accepted flag is a flag it has.
  const std::string run = "/s --headless --size 64x48 --frames 2 ";
  const Result unknown = RunProgram(run + "--no-such-option");
  EXPECT_NE(unknown.status, 0) << unknown.output;
  OptionRuns options;
  CollectOptions(saver, &options);
  EXPECT_GE(options.each.size(), 8u);
  for (const std::string& args : options.each) {
    const Result r = RunProgram(run + args);
    EXPECT_EQ(r.status, 0) << args << ":\n" << r.output;
  }
  const Result together = RunProgram(run + options.together);
  EXPECT_EQ(together.status, 0) << options.together << ":\n" << together.output;
}

}  // namespace
}  // namespace kelvo::package::testing
