// The process-wide settings record of an interposer library.
//
// Each library builds one record, once, on its first use at process attach
// (LibrarySettings in interposer/library_main.h), from
// "CloudProperties.json" beside the host executable, or from the file named
// by ZORVA_CONFIG, and read-only afterwards. Nothing here reports a failure:
// an unreadable file means System mode, a missing key an empty path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorva {

/// Which back end the graphics entry points go to; the value indexes modeNames.
enum RuntimeMode : int32_t {
  System = 0,
  Logging = 1,
  Cloud = 2,
  Local = 3,
  Zorva = 4,
};

/// "System", "Logging", "Cloud", "Local", "Zorva", indexed by RuntimeMode.
extern const char* const modeNames[5];

/// How Logging mode writes its log ("Cloud/Log/Writer").
enum class LogWriter : int32_t {
  Direct = 0,  ///< one WriteFile per line: nothing held back, a system call per line
  Mapped = 1,  ///< the file mapped into memory, each line copied into its place
};

/// "Direct", "Mapped", indexed by LogWriter; the file names the second.
extern const char* const logWriterNames[2];

/// How Logging mode writes the draws and dispatches ("Cloud/Log/Draws").
enum class LogDraws : int32_t {
  Lines = 0,   ///< a line per call, as always
  Counts = 1,  ///< at each present, a line per context of how many of each kind it made
};

/// "Lines", "Counts", indexed by LogDraws; the file names the second.
extern const char* const logDrawsNames[2];

/// Frames written line by line when the trigger is pulled while counting
/// ("Cloud/Log/FullFrames"): the default, and the bounds of a number the
/// file gives.
inline constexpr int32_t kFullFramesDefault = 3;
inline constexpr int32_t kFullFramesMax = 10000;
/// What "Cloud/Log/Keep" held, as the record took it (logKeepMiB).
enum class LogKeepInput : int32_t {
  Absent = 0,       ///< no key: the log is not kept
  Size = 1,         ///< a whole number of MiB from 1 to kMaxLogKeepMiB
  NotASize = 2,     ///< a text, a truth value, a list, an object, null: kept at the default
  NotPositive = 3,  ///< zero or less: kept at the default
  TooLarge = 4,     ///< over kMaxLogKeepMiB: kept at that
};

/// Keep's default (for a key whose value is no size) and its largest, in MiB.
constexpr int64_t kDefaultLogKeepMiB = 64;
constexpr int64_t kMaxLogKeepMiB = 65536;

/// Name of the environment variable that names the settings file.
constexpr const char* kConfigVariable = "ZORVA_CONFIG";
/// Name of the settings file beside the host executable.
constexpr const char* kSettingsFileName = "CloudProperties.json";

/// What the platform tells the settings loader: the host executable's path
/// and the value of ZORVA_CONFIG. No path means the platform could not report
/// it (or reported it cut short at the buffer's size), so there is no
/// directory to look in; no variable means it is not defined.
struct HostFacts {
  std::optional<std::string> exePath;
  std::optional<std::string> configVariable;

  /// The host executable's path as GetModuleFileNameW reports it, in UTF-8
  /// if that fits a 1024-byte buffer; `raw` receives the buffer's text in
  /// any case.
  static std::optional<std::string> exePathFromPlatform(std::string& raw);
  /// ZORVA_CONFIG from the process environment.
  static std::optional<std::string> configFromPlatform();
};

/// How a settings member was found in the file.
enum class MemberKind { Absent, String, OtherType };

/// Where the settings path came from.
enum class SettingsSource { Environment, BesideHost, None };

/// What decided the mode.
enum class ModeReason {
  FileMode,        // "Cloud/Mode" named a mode
  DefaultCloud,    // the file was read but its mode name matched nothing
  FallbackSystem,  // no settings file could be read
  Override,        // "Cloud/Vessor/D3D11" starts with '<'
};

/// An account of how the record was built, for tools that explain it. The
/// libraries do not ask for one.
struct SettingsReport {
  SettingsSource source = SettingsSource::None;
  std::string settingsPath;  // empty when no file was looked for
  bool opened = false;
  bool tooLarge = false;  // opened, but its size cannot be read safely
  bool parsed = false;
  bool byteOrderMark = false;  // the text starts with a UTF-8 byte-order mark
  MemberKind modeMember = MemberKind::Absent;
  std::string modeText;  // the "Cloud/Mode" text as written
  bool modeMatched = false;
  MemberKind d3d11Member = MemberKind::Absent;
  MemberKind d3d9Member = MemberKind::Absent;
  MemberKind logWriterMember = MemberKind::Absent;
  std::string logWriterText;  // the "Cloud/Log/Writer" text as written
  MemberKind logFolderMember = MemberKind::Absent;
  MemberKind logTimesMember = MemberKind::Absent;
  bool logTimesBoolean = false;  // "Cloud/Log/Times" is a truth value
  MemberKind logDrawsMember = MemberKind::Absent;
  std::string logDrawsText;  // the "Cloud/Log/Draws" text as written
  MemberKind logFullFramesMember = MemberKind::Absent;
  bool logFullFramesValid = false;  // "Cloud/Log/FullFrames" is a number from 1 to the bound
  MemberKind logCallsMember = MemberKind::Absent;
  bool logCallsList = false;      // "Cloud/Log/Calls" is a list
  size_t logCallsNonStrings = 0;  // its elements that are not strings, left aside
  /// "Cloud/Log/Keep" as written: its number (saturated at 32 bits, as the
  /// parser reads numbers), when it is one.
  int64_t logKeepValue = 0;
  ModeReason reason = ModeReason::FallbackSystem;
};

/// The settings record. Fields in declaration order, as the libraries read them.
struct Settings {
  /// Builds the record from the platform: loads pdh.dll and ole32.dll along
  /// with the library, asks for the host executable's path (and writes it to
  /// the debugger output), reads ZORVA_CONFIG, then follows HostFacts. Never
  /// throws: it runs inside the host's library load.
  Settings();

  /// Builds the record from given facts; the decisions are the same as for
  /// Settings(), without the platform calls. Fills `report` when given.
  explicit Settings(const HostFacts& facts, SettingsReport* report = nullptr);

  /// Reads and parses the settings file. True when the file was opened and
  /// parsed: the paths are then assigned and the mode set if its name
  /// matched. False when it could not be opened, read or parsed: nothing
  /// changed.
  bool loadFile(const char* path) { return loadFile(path, nullptr); }

  std::string d3d9Path;   // cloud runtime library for Direct3D 9
  std::string d3d11Path;  // cloud runtime library for Direct3D 11; '<' selects the mode
  RuntimeMode mode = Cloud;
  std::string exePath;  // host executable, with '/' for every backslash
  std::string exeDir;   // exePath up to its last '/', always ending in '/'
  /// "Cloud/Log/Writer": Mapped when it names that writer in any letter
  /// case, Direct (today's) for anything else or nothing.
  LogWriter logWriter = LogWriter::Direct;
  /// "Cloud/Log/Folder", after collapseBackslashes: where the log is
  /// created (relative to the game's folder); empty for the current
  /// directory.
  std::string logFolder;
  /// "Cloud/Log/Times": true only for the JSON value true. Then every line
  /// after the attach line starts with its time and thread, and the log
  /// begins with the session's header; otherwise today's lines exactly.
  bool logTimes = false;
  /// "Cloud/Log/Draws": Counts when it names counting in any letter case,
  /// Lines (today's) for anything else or nothing.
  LogDraws logDraws = LogDraws::Lines;
  /// "Cloud/Log/FullFrames": how many frames a pulled trigger writes line
  /// by line while counting; an integer from 1 to kFullFramesMax, else the
  /// default.
  int32_t logFullFrames = kFullFramesDefault;
  /// Either of the two members above is there but names nothing they
  /// take: the library says so on the debugger output.
  bool logDrawsUnrecognised = false;
  bool logFullFramesUnrecognised = false;
  /// "Cloud/Log/Calls": which calls the tracing writes lines for, as the
  /// list's strings ("All", a group's name, a method by its logged name);
  /// its other elements are left aside. Absent when the member is, or is
  /// not a list: then each library writes the lines it always has.
  std::optional<std::vector<std::string>> logCalls;
  /// "Cloud/Log/Keep": the kept log's bound in MiB, 0 when the key is
  /// absent (the log is not kept: today's bytes, either writer). Present,
  /// the log is kept whatever the value: a whole number from 1 to
  /// kMaxLogKeepMiB as it is, a larger one at kMaxLogKeepMiB, anything else
  /// (zero, negative, not a number) at kDefaultLogKeepMiB; logKeepInput
  /// says which, so that the library can say it on the debugger output.
  int64_t logKeepMiB = 0;
  LogKeepInput logKeepInput = LogKeepInput::Absent;

 private:
  /// The decisions; on an allocation failure anywhere in them the record
  /// falls back to System mode with empty paths instead of throwing.
  void build(const HostFacts& facts, SettingsReport* report) noexcept;
  void decide(const HostFacts& facts, SettingsReport* report);
  void fallBack() noexcept;
  bool loadFile(const char* path, SettingsReport* report);
};

/// A copy of `text` with 'A' to 'Z' lowered; every other byte unchanged.
std::string toLower(const std::string& text);

/// Makes every run of k consecutive backslashes a run of ceil(k / 2), in place.
void collapseBackslashes(std::string& text);

}  // namespace zorva
