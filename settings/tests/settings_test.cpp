// The settings loader's decisions, from real files on disk: where the file
// is looked for, how it is read, and what its members decide.
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "failing_alloc.h"

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace zorva {
namespace {

namespace fs = std::filesystem;

int processId() {
#ifdef _WIN32
  return _getpid();
#else
  return getpid();
#endif
}

// A fresh folder of the system's temporary folder, of this test alone (two
// runs at once never share one), made the current directory while the test
// runs and removed after it. Paths in the cases are relative to the current
// directory, so that they work natively and under Wine alike.
class SettingsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::random_device random;
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100 && folder_.empty(); ++attempt) {
      fs::path candidate = base / ("zorva-settings-test-" + std::to_string(processId()) + "-" +
                                   std::to_string(random()));
      if (fs::create_directory(candidate)) folder_ = candidate;  // false: it was there already
    }
    ASSERT_FALSE(folder_.empty()) << "no fresh folder in " << base;
    previous_ = fs::current_path();
    fs::current_path(folder_);
    root_ = info->name();
    fs::create_directories(root_ / "game");
  }

  void TearDown() override {
    if (folder_.empty()) return;
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  std::string path(const std::string& relative) const {
    return (root_ / relative).generic_string();
  }

  void write(const std::string& relative, const std::string& bytes) const {
    fs::create_directories(fs::path(path(relative)).parent_path());
    std::ofstream(path(relative), std::ios::binary) << bytes;
  }

  std::set<std::string> listing() const {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      names.insert(entry.path().generic_string() + ":" +
                   std::to_string(entry.is_regular_file() ? entry.file_size() : 0));
    }
    return names;
  }

  fs::path folder_, previous_;
  fs::path root_;  // relative to folder_
};

struct Case {
  const char* name;
  std::optional<std::string> beside;      // CloudProperties.json beside the host
  std::optional<std::string> config;      // ZORVA_CONFIG's value, relative to root_ ...
  std::optional<std::string> configText;  // ... and the file it names, if any
  RuntimeMode mode;
  const char* d3d11;
  const char* d3d9;
};

const std::string kLoggingFile = R"({"Cloud":{"Mode":"Logging"}})";

std::string withMode(const std::string& mode) { return R"({"Cloud":{"Mode":)" + mode + "}}"; }
std::string withD3D11(const std::string& value, const std::string& mode = "\"Cloud\"") {
  return R"({"Cloud":{"Mode":)" + mode + R"(,"Vessor":{"D3D11":)" + value + "}}}";
}

const Case kCases[] = {
    {"nothing anywhere", {}, {}, {}, System, "", ""},
    {"empty object", "{}", {}, {}, Cloud, "", ""},
    {"beside host", kLoggingFile, {}, {}, Logging, "", ""},
    {"both paths",
     R"({"Cloud":{"Mode":"Local","Vessor":{"D3D11":"C:\\v\\v11.dll","D3D9":"v9.dll"}}})",
     {},
     {},
     Local,
     "C:\\v\\v11.dll",
     "v9.dll"},
    {"config wins over beside", withMode("\"Zorva\""), "cfg/settings.json", kLoggingFile, Logging,
     "", ""},
    {"config names a missing file", kLoggingFile, "cfg/missing.json", {}, System, "", ""},
    {"config empty", kLoggingFile, "", {}, System, "", ""},
    // Mode names: any letter case, but no trimming, no abbreviations, no numbers.
    {"mode lower", withMode("\"cloud\""), {}, {}, Cloud, "", ""},
    {"mode upper", withMode("\"SYSTEM\""), {}, {}, System, "", ""},
    {"mode mixed", withMode("\"lOgGiNg\""), {}, {}, Logging, "", ""},
    {"mode local", withMode("\"local\""), {}, {}, Local, "", ""},
    {"mode zorva", withMode("\"zorva\""), {}, {}, Zorva, "", ""},
    {"mode leading space", withMode("\" System\""), {}, {}, Cloud, "", ""},
    {"mode trailing space", withMode("\"System \""), {}, {}, Cloud, "", ""},
    {"mode abbreviation", withMode("\"Sys\""), {}, {}, Cloud, "", ""},
    {"mode number", withMode("1"), {}, {}, Cloud, "", ""},
    {"mode empty", withMode("\"\""), {}, {}, Cloud, "", ""},
    {"mode case-sensitive key", R"({"cloud":{"mode":"System"}})", {}, {}, Cloud, "", ""},
    // Roots that are not objects.
    {"root string", R"("Logging")", {}, {}, Cloud, "", ""},
    {"root number", "42", {}, {}, Cloud, "", ""},
    {"root boolean", "true", {}, {}, Cloud, "", ""},
    {"root array",
     R"([{"Mode":"Zorva","Vessor":{"D3D11":"a.dll","D3D9":"b.dll"}}])",
     {},
     {},
     Zorva,
     "a.dll",
     "b.dll"},
    // The '<' override in the Direct3D 11 path.
    {"override L", withD3D11("\"<L\""), {}, {}, Logging, "<L", ""},
    {"override L beats Zorva", withD3D11("\"<Log\"", "\"Zorva\""), {}, {}, Logging, "<Log", ""},
    {"override l is System", withD3D11("\"<l\""), {}, {}, System, "<l", ""},
    {"override bare", withD3D11("\"<\"", "\"Logging\""), {}, {}, System, "<", ""},
    {"override other", withD3D11("\"<X\""), {}, {}, System, "<X", ""},
    {"no override later", withD3D11("\"x<L\""), {}, {}, Cloud, "x<L", ""},
    {"override not in D3D9", R"({"Cloud":{"Vessor":{"D3D9":"<L"}}})", {}, {}, Cloud, "", "<L"},
    {"path not a string", withD3D11("7", "\"Logging\""), {}, {}, Logging, "", ""},
    // Backslashes: JSON unescaping first, then every pair becomes one.
    {"four backslashes", withD3D11(R"("a\\\\\\\\b")"), {}, {}, Cloud, "a\\\\b", ""},
    {"network path",
     withD3D11(R"("\\\\server\\share\\v.dll")"),
     {},
     {},
     Cloud,
     "\\server\\share\\v.dll",
     ""},
    {"single escaped", withD3D11(R"("C:\\v\\x.dll")"), {}, {}, Cloud, "C:\\v\\x.dll", ""},
    {"doubled escaped", withD3D11(R"("C:\\\\v\\\\x.dll")"), {}, {}, Cloud, "C:\\v\\x.dll", ""},
    {"three backslashes", withD3D11(R"("a\\\\\\b")"), {}, {}, Cloud, "a\\\\b", ""},
    {"mode not collapsed", withMode(R"("Log\\\\ging")"), {}, {}, Cloud, "", ""},
    // Line ends, marks and damage.
    {"CR LF", "{\r\n\"Cloud\": {\r\n\"Mode\": \"Logging\"\r\n}\r\n}\r\n", {}, {}, Logging, "", ""},
    {"byte-order mark", "\xEF\xBB\xBF" + kLoggingFile, {}, {}, System, "", ""},
    {"empty file", "", {}, {}, System, "", ""},
    {"whitespace only", " \r\n\t", {}, {}, System, "", ""},
    {"malformed", R"({"Cloud":{"Mode":"Logging")", {}, {}, System, "", ""},
    {"binary", std::string("\x00\x01{\xFF\xFE", 5), {}, {}, System, "", ""},
    {"too deep", "[[[[[[[[[[[" + kLoggingFile + "]]]]]]]]]]]", {}, {}, System, "", ""},
    {"trailing text ignored", kLoggingFile + " garbage {", {}, {}, Logging, "", ""},
};

TEST_F(SettingsFiles, Cases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_);
    fs::create_directories(root_ / "game");
    if (c.beside) write("game/CloudProperties.json", *c.beside);
    if (c.configText) write(*c.config, *c.configText);
    HostFacts facts;
    facts.exePath = path("game/game.exe");
    if (c.config) facts.configVariable = c.config->empty() ? "" : path(*c.config);
    const auto before = listing();

    const Settings settings(facts);
    EXPECT_EQ(settings.mode, c.mode);
    EXPECT_EQ(settings.d3d11Path, c.d3d11);
    EXPECT_EQ(settings.d3d9Path, c.d3d9);
    EXPECT_EQ(listing(), before);  // nothing is written anywhere
  }
}

// The log's writer and folder: the writer's name in any letter case as the
// mode's, anything else today's writer; the folder as written, its doubled
// backslashes collapsed as the paths' are.
TEST_F(SettingsFiles, LogWriterAndFolder) {
  const struct {
    const char* name;
    std::string log;  // the "Log" member's JSON, or empty for none
    LogWriter writer;
    const char* folder;
  } cases[] = {
      {"no Log member", "", LogWriter::Direct, ""},
      {"mapped", R"({"Writer":"Mapped"})", LogWriter::Mapped, ""},
      {"lower case", R"({"Writer":"mapped"})", LogWriter::Mapped, ""},
      {"upper case", R"({"Writer":"MAPPED"})", LogWriter::Mapped, ""},
      {"direct", R"({"Writer":"Direct"})", LogWriter::Direct, ""},
      {"unknown", R"({"Writer":"Buffered"})", LogWriter::Direct, ""},
      {"padded", R"({"Writer":" Mapped"})", LogWriter::Direct, ""},
      {"not a string", R"({"Writer":1})", LogWriter::Direct, ""},
      {"key case", R"({"writer":"Mapped","folder":"x"})", LogWriter::Direct, ""},
      {"folder", R"({"Folder":"logs"})", LogWriter::Direct, "logs"},
      {"folder collapsed", R"({"Folder":"C:\\\\Logs\\x","Writer":"Mapped"})", LogWriter::Mapped,
       "C:\\Logs\\x"},
      {"folder not a string", R"({"Folder":[]})", LogWriter::Direct, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = c.log.empty() ? "" : R"(,"Log":)" + c.log;
    write("game/CloudProperties.json", R"({"Cloud":{"Mode":"Logging")" + log + "}}");
    HostFacts facts;
    facts.exePath = path("game/game.exe");
    SettingsReport report;
    const Settings settings(facts, &report);
    EXPECT_EQ(settings.mode, Logging);
    EXPECT_EQ(settings.logWriter, c.writer);
    EXPECT_EQ(settings.logFolder, c.folder);
  }
}

// The time prefix: on for the truth value true alone (any first letter the
// parser takes for it), off for anything else or nothing, and the writer's
// keys beside it unchanged.
TEST_F(SettingsFiles, LogTimes) {
  const struct {
    const char* name;
    const char* log;  // the "Log" member's JSON, or null for none
    bool times;
    bool boolean;
  } cases[] = {
      {"no Log member", nullptr, false, false},
      {"true", R"({"Times":true})", true, true},
      {"false", R"({"Times":false})", false, true},
      {"beside the writer", R"({"Writer":"Mapped","Times":true,"Folder":"x"})", true, true},
      {"a string", R"({"Times":"true"})", false, false},
      {"a number", R"({"Times":1})", false, false},
      {"key case", R"({"times":true})", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = c.log ? std::string(R"(,"Log":)") + c.log : "";
    write("game/CloudProperties.json", R"({"Cloud":{"Mode":"Logging")" + log + "}}");
    HostFacts facts;
    facts.exePath = path("game/game.exe");
    SettingsReport report;
    const Settings settings(facts, &report);
    EXPECT_EQ(settings.mode, Logging);
    EXPECT_EQ(settings.logTimes, c.times);
    EXPECT_EQ(report.logTimesBoolean, c.boolean);
  }
  // Without a readable file the option is off.
  HostFacts none;
  EXPECT_FALSE(Settings(none).logTimes);
}

// Counting draws: on for "Counts" in any letter case, lines for anything
// else; the window of full frames a number from 1 to its bound, else the
// default, and a value out of place said in the report.
TEST_F(SettingsFiles, LogDrawsAndFullFrames) {
  const struct {
    const char* name;
    const char* log;
    LogDraws draws;
    int32_t frames;
    bool framesValid;
    MemberKind drawsMember;
  } cases[] = {
      {"no Log member", nullptr, LogDraws::Lines, kFullFramesDefault, false, MemberKind::Absent},
      {"counts", R"({"Draws":"Counts"})", LogDraws::Counts, kFullFramesDefault, false,
       MemberKind::String},
      {"any case", R"({"Draws":"cOUNTS","FullFrames":10})", LogDraws::Counts, 10, true,
       MemberKind::String},
      {"lines", R"({"Draws":"Lines","FullFrames":1})", LogDraws::Lines, 1, true,
       MemberKind::String},
      {"misspelt", R"({"Draws":"Count"})", LogDraws::Lines, kFullFramesDefault, false,
       MemberKind::String},
      {"padded", R"({"Draws":" Counts"})", LogDraws::Lines, kFullFramesDefault, false,
       MemberKind::String},
      {"not a text", R"({"Draws":1})", LogDraws::Lines, kFullFramesDefault, false,
       MemberKind::OtherType},
      {"no frames", R"({"Draws":"Counts","FullFrames":0})", LogDraws::Counts, kFullFramesDefault,
       false, MemberKind::String},
      {"negative frames", R"({"FullFrames":-3})", LogDraws::Lines, kFullFramesDefault, false,
       MemberKind::Absent},
      {"too many frames", R"({"FullFrames":10001})", LogDraws::Lines, kFullFramesDefault, false,
       MemberKind::Absent},
      {"the most frames", R"({"FullFrames":10000})", LogDraws::Lines, 10000, true,
       MemberKind::Absent},
      {"frames as text", R"({"FullFrames":"5"})", LogDraws::Lines, kFullFramesDefault, false,
       MemberKind::Absent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = c.log ? std::string(R"(,"Log":)") + c.log : "";
    write("game/CloudProperties.json", R"({"Cloud":{"Mode":"Logging")" + log + "}}");
    HostFacts facts;
    facts.exePath = path("game/game.exe");
    SettingsReport report;
    const Settings settings(facts, &report);
    EXPECT_EQ(settings.logDraws, c.draws);
    EXPECT_EQ(settings.logFullFrames, c.frames);
    EXPECT_EQ(report.logFullFramesValid, c.framesValid);
    EXPECT_EQ(report.logDrawsMember, c.drawsMember);
    // A member there that names nothing taken is told.
    const bool drawsTaken = !c.log || !std::strstr(c.log, "Draws") || c.draws == LogDraws::Counts ||
                            std::string(c.name) == "lines";
    EXPECT_EQ(settings.logDrawsUnrecognised, !drawsTaken);
    EXPECT_EQ(settings.logFullFramesUnrecognised,
              c.log && std::strstr(c.log, "FullFrames") && !c.framesValid);
  }
}

// The selection of calls: present only as a list, whose strings are kept
// in order as written and whose other elements are counted and left aside;
// an empty list is present (it selects nothing), anything else absent.
TEST_F(SettingsFiles, LogCalls) {
  const struct {
    const char* name;
    const char* log;  // the "Log" member's JSON, or null for none
    bool present;
    std::vector<std::string> calls;
    size_t nonStrings;
    MemberKind member;
  } cases[] = {
      {"no Log member", nullptr, false, {}, 0, MemberKind::Absent},
      {"no Calls", R"({"Times":true})", false, {}, 0, MemberKind::Absent},
      {"all", R"({"Calls":["All"]})", true, {"All"}, 0, MemberKind::OtherType},
      {"empty list", R"({"Calls":[]})", true, {}, 0, MemberKind::OtherType},
      {"in order, as written",
       R"({"Calls":["draws","IDirect3DDevice9::Present","Draws","draws"]})",
       true,
       {"draws", "IDirect3DDevice9::Present", "Draws", "draws"},
       0,
       MemberKind::OtherType},
      {"other elements",
       R"({"Calls":[1,"Draws",[],{"a":"b"},true]})",
       true,
       {"Draws"},
       4,
       MemberKind::OtherType},
      {"a string", R"({"Calls":"Draws"})", false, {}, 0, MemberKind::String},
      {"an object", R"({"Calls":{"0":"Draws"}})", false, {}, 0, MemberKind::OtherType},
      {"key case", R"({"calls":["All"]})", false, {}, 0, MemberKind::Absent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = c.log ? std::string(R"(,"Log":)") + c.log : "";
    write("game/CloudProperties.json", R"({"Cloud":{"Mode":"Logging")" + log + "}}");
    HostFacts facts;
    facts.exePath = path("game/game.exe");
    SettingsReport report;
    const Settings settings(facts, &report);
    EXPECT_EQ(settings.mode, Logging);
    ASSERT_EQ(settings.logCalls.has_value(), c.present);
    if (c.present) {
      EXPECT_EQ(*settings.logCalls, c.calls);
    }
    EXPECT_EQ(report.logCallsList, c.present);
    EXPECT_EQ(report.logCallsNonStrings, c.nonStrings);
    EXPECT_EQ(report.logCallsMember, c.member);
  }
  HostFacts none;
  EXPECT_FALSE(Settings(none).logCalls);
}

// Keep: absent, the log is not kept; present, it is kept whatever the value
// says, at the value when it is a size, at the default when it is none, at
// the largest when it is over it; the other keys beside it unchanged.
TEST_F(SettingsFiles, LogKeep) {
  const struct {
    const char* name;
    const char* log;  // the "Log" member's JSON, or null for none
    int64_t keep;
    LogKeepInput input;
  } cases[] = {
      {"no Log member", nullptr, 0, LogKeepInput::Absent},
      {"no Keep", R"({"Writer":"Mapped"})", 0, LogKeepInput::Absent},
      {"a size", R"({"Keep":64})", 64, LogKeepInput::Size},
      {"the smallest", R"({"Keep":1})", 1, LogKeepInput::Size},
      {"the largest", R"({"Keep":65536})", 65536, LogKeepInput::Size},
      {"over the largest", R"({"Keep":65537})", 65536, LogKeepInput::TooLarge},
      {"over 32 bits", R"({"Keep":99999999999})", 65536, LogKeepInput::TooLarge},
      {"zero", R"({"Keep":0})", 64, LogKeepInput::NotPositive},
      {"negative", R"({"Keep":-16})", 64, LogKeepInput::NotPositive},
      {"null", R"({"Keep":null})", 64, LogKeepInput::NotPositive},
      {"a text", R"({"Keep":"16"})", 64, LogKeepInput::NotASize},
      {"a truth value", R"({"Keep":true})", 64, LogKeepInput::NotASize},
      {"a list", R"({"Keep":[16]})", 64, LogKeepInput::NotASize},
      {"key case", R"({"keep":16})", 0, LogKeepInput::Absent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = c.log ? std::string(R"(,"Log":)") + c.log : "";
    write("game/CloudProperties.json", R"({"Cloud":{"Mode":"Logging")" + log + "}}");
    HostFacts facts;
    facts.exePath = path("game/game.exe");
    const Settings settings(facts);
    EXPECT_EQ(settings.mode, Logging);
    EXPECT_EQ(settings.logKeepMiB, c.keep);
    EXPECT_EQ(settings.logKeepInput, c.input);
  }
  HostFacts none;
  EXPECT_EQ(Settings(none).logKeepMiB, 0);
}

TEST_F(SettingsFiles, HostPaths) {
  const struct {
    const char* host;
    const char* exePath;
    const char* exeDir;
  } cases[] = {
      {"D:\\Games\\App\\game.exe", "D:/Games/App/game.exe", "D:/Games/App/"},
      {"D:\\game.exe", "D:/game.exe", "D:/"},
      {"/games/game", "/games/game", "/games/"},
      {"/game", "/game", "/"},
      {"game.exe", "game.exe", "game.exe/"},
      {"\\\\server\\share\\g.exe", "//server/share/g.exe", "//server/share/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    HostFacts facts;
    facts.exePath = c.host;
    SettingsReport report;
    const Settings settings(facts, &report);
    EXPECT_EQ(settings.exePath, c.exePath);
    EXPECT_EQ(settings.exeDir, c.exeDir);
    EXPECT_EQ(report.source, SettingsSource::BesideHost);
    EXPECT_EQ(report.settingsPath, std::string(c.exeDir) + "CloudProperties.json");
  }
}

TEST_F(SettingsFiles, UnknownHostPathReadsNoDefaultFile) {
  write("game/CloudProperties.json", kLoggingFile);
  write("cfg.json", kLoggingFile);
  HostFacts facts;  // the platform could not report the path
  SettingsReport report;
  EXPECT_EQ(Settings(facts, &report).mode, System);
  EXPECT_EQ(report.source, SettingsSource::None);
  EXPECT_EQ(report.settingsPath, "");

  facts.configVariable = path("cfg.json");
  const Settings configured(facts);
  EXPECT_EQ(configured.mode, Logging);
  EXPECT_EQ(configured.exePath, "");
  EXPECT_EQ(configured.exeDir, "/");
}

TEST_F(SettingsFiles, RelativeConfigIsResolvedAgainstTheCurrentDirectory) {
  // The same relative name below the host's folder holds another mode.
  write("rel/cfg.json", kLoggingFile);
  write("game/" + path("rel/cfg.json"), withMode("\"Zorva\""));
  HostFacts facts;
  facts.exePath = path("game/game.exe");
  facts.configVariable = path("rel/cfg.json");
  ASSERT_TRUE(fs::path(*facts.configVariable).is_relative());
  EXPECT_EQ(Settings(facts).mode, Logging);
}

TEST_F(SettingsFiles, DirectoryNamedLikeTheFile) {
  fs::create_directories(root_ / "game" / "CloudProperties.json");
  HostFacts facts;
  facts.exePath = path("game/game.exe");
  const Settings settings(facts);
  EXPECT_EQ(settings.mode, System);
  EXPECT_EQ(settings.d3d11Path, "");
}

TEST_F(SettingsFiles, HugeFileIsReadWhole) {
  // 100 MB of padding before the members that matter.
  std::string text =
      R"({"pad":")" + std::string(100u << 20, 'x') + R"(","Cloud":{"Mode":"Zorva"}})";
  write("game/CloudProperties.json", text);
  text.clear();
  HostFacts facts;
  facts.exePath = path("game/game.exe");
  EXPECT_EQ(Settings(facts).mode, Zorva);

  write("game/CloudProperties.json", std::string(100u << 20, '['));
  EXPECT_EQ(Settings(facts).mode, System);
}

// A file of more than 2 GiB, sparse, that begins with a valid document: its
// size does not fit the 32-bit count, so it must count as unreadable rather
// than be read through a wrong or negative size.
TEST_F(SettingsFiles, FilesOver2GiBAreUnreadable) {
  for (int64_t size : {int64_t{3} << 30, int64_t{5} << 30, (int64_t{1} << 31) - 1}) {
    SCOPED_TRACE(size);
    write("game/CloudProperties.json", kLoggingFile);
    const std::string name = path("game/CloudProperties.json");
#ifdef _WIN32
    std::FILE* file = std::fopen(name.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(_chsize_s(_fileno(file), size), 0);
    std::fclose(file);
#else
    ASSERT_EQ(truncate(name.c_str(), size), 0);
#endif
    HostFacts facts;
    facts.exePath = path("game/game.exe");
    SettingsReport report;
    const Settings settings(facts, &report);
    EXPECT_EQ(settings.mode, System);
    EXPECT_TRUE(report.opened);
    EXPECT_TRUE(report.tooLarge);
    fs::remove(name);
  }
}

TEST_F(SettingsFiles, LoadFileChangesNothingOnFailure) {
  write("bad.json", "{");
  write("good.json", withD3D11("\"v.dll\"", "\"Local\""));
  HostFacts facts;
  facts.exePath = path("game/game.exe");
  Settings settings(facts);
  settings.mode = Zorva;
  settings.d3d11Path = "keep";
  EXPECT_FALSE(settings.loadFile(path("bad.json").c_str()));
  EXPECT_FALSE(settings.loadFile(path("none.json").c_str()));
  EXPECT_EQ(settings.mode, Zorva);
  EXPECT_EQ(settings.d3d11Path, "keep");
  EXPECT_TRUE(settings.loadFile(path("good.json").c_str()));
  EXPECT_EQ(settings.mode, Local);
  EXPECT_EQ(settings.d3d11Path, "v.dll");
}

TEST_F(SettingsFiles, AnAllocationFailureGivesSystemModeInsteadOfAThrow) {
  // Paths too long for a string's own storage, so that each takes the heap.
  write("game/CloudProperties.json",
        R"({"Cloud":{"Mode":"Cloud","Vessor":{"D3D11":"C:\\Vessor\\vessor11-runtime.dll",)"
        R"("D3D9":"C:\\Vessor\\vessor9-runtime.dll"}}})");
  HostFacts facts;
  facts.exePath = path("game/game.exe");
  // Fail the first allocation, then the second, and so on, until a whole
  // build needs no more than it is allowed.
  for (long allowed = 0; allowed < 10000; ++allowed) {
    SCOPED_TRACE(allowed);
    std::optional<Settings> settings;
    bool threw = false;
    testing::FailAllocationsAfter(allowed);
    try {
      settings.emplace(facts);
    } catch (...) {
      threw = true;
    }
    const bool failed = testing::StopFailingAllocations();
    ASSERT_FALSE(threw);
    if (!failed) {
      EXPECT_GT(allowed, 3);  // the build did allocate, so failures were tried
      EXPECT_EQ(settings->mode, Cloud);
      EXPECT_EQ(settings->d3d11Path, "C:\\Vessor\\vessor11-runtime.dll");
      return;
    }
    EXPECT_EQ(settings->mode, System);
    EXPECT_EQ(settings->d3d11Path, "");
    EXPECT_EQ(settings->d3d9Path, "");
    // The host's path may have been kept (a failed file buffer is an
    // unreadable file), but the record keeps its shape.
    ASSERT_FALSE(settings->exeDir.empty());
    EXPECT_EQ(settings->exeDir.back(), '/');
  }
  FAIL() << "the build never completed";
}

TEST(SettingsText, ToLower) {
  EXPECT_EQ(toLower("AZaz@[`{09"), "azaz@[`{09");
  EXPECT_EQ(toLower("\xC4\xD6\x80\xFF"), "\xC4\xD6\x80\xFF");  // bytes above 0x7F unchanged
  EXPECT_EQ(toLower(std::string("A\0B", 3)), std::string("a\0b", 3));
}

TEST(SettingsText, CollapseBackslashes) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"\\", "\\"},
      {"\\\\", "\\"},
      {"\\\\\\", "\\\\"},
      {"\\\\\\\\", "\\\\"},
      {"\\\\\\\\\\", "\\\\\\"},
      {"a\\\\b\\c\\\\\\d", "a\\b\\c\\\\d"},
      {"no backslash", "no backslash"},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    collapseBackslashes(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
  std::string longRun(1000000, '\\');
  collapseBackslashes(longRun);
  EXPECT_EQ(longRun.size(), 500000u);
}

TEST(SettingsText, ModeNames) {
  const char* expected[] = {"System", "Logging", "Cloud", "Local", "Zorva"};
  for (int i = System; i <= Zorva; ++i) EXPECT_STREQ(modeNames[i], expected[i]);
  EXPECT_STREQ(logWriterNames[static_cast<int>(LogWriter::Direct)], "Direct");
  EXPECT_STREQ(logWriterNames[static_cast<int>(LogWriter::Mapped)], "Mapped");
}

}  // namespace
}  // namespace zorva
