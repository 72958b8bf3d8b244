// How the settings record is built: where the file is, how it is read, and
// what its members decide.
#include "settings/settings.h"

#include <climits>
#include <cstdio>
#include <memory>
#include <new>

#include "json/json.h"
#include "settings/platform.h"

namespace zorva {

const char* const modeNames[5] = {"System", "Logging", "Cloud", "Local", "Zorva"};
const char* const logWriterNames[2] = {"Direct", "Mapped"};
const char* const logDrawsNames[2] = {"Lines", "Counts"};

namespace {

constexpr uint32_t kHostPathBuffer = 1024;

MemberKind kindOf(json::Value& root, const char* path) {
  json::Value* found = root.find(path);
  if (!found) return MemberKind::Absent;
  return found->asString() ? MemberKind::String : MemberKind::OtherType;
}

}  // namespace

std::optional<std::string> HostFacts::exePathFromPlatform(std::string& raw) {
  char buffer[kHostPathBuffer];
  const uint32_t length = platform::HostExecutablePath(buffer, kHostPathBuffer);
  raw = buffer;
  if (length == 0 || length >= kHostPathBuffer) return std::nullopt;
  return raw;
}

std::optional<std::string> HostFacts::configFromPlatform() {
  std::string value;
  if (!platform::ReadEnvironment(kConfigVariable, value)) return std::nullopt;
  return value;
}

Settings::Settings() {
  platform::LoadCompanionLibraries();
  try {
    HostFacts facts;
    std::string reported;
    facts.exePath = HostFacts::exePathFromPlatform(reported);
    platform::DebugOutput(reported.c_str());
    facts.configVariable = HostFacts::configFromPlatform();
    build(facts, nullptr);
  } catch (...) {
    fallBack();
  }
}

Settings::Settings(const HostFacts& facts, SettingsReport* report) { build(facts, report); }

void Settings::build(const HostFacts& facts, SettingsReport* report) noexcept {
  // Only allocation failure can throw here. An exception out of the
  // library's load would end the game; a record that is not what the file
  // asked for is the lesser harm, and System mode is the mode of a file that
  // cannot be read.
  try {
    decide(facts, report);
  } catch (...) {
    fallBack();
  }
}

void Settings::fallBack() noexcept {
  d3d9Path.clear();
  d3d11Path.clear();
  mode = System;
  exePath.clear();
  exeDir.clear();
  exeDir.push_back('/');  // fits the string's own storage: no allocation
  logWriter = LogWriter::Direct;
  logFolder.clear();
  logTimes = false;
  logDraws = LogDraws::Lines;
  logFullFrames = kFullFramesDefault;
  logDrawsUnrecognised = false;
  logFullFramesUnrecognised = false;
  logCalls.reset();
  logKeepMiB = 0;
  logKeepInput = LogKeepInput::Absent;
}

void Settings::decide(const HostFacts& facts, SettingsReport* report) {
  SettingsReport ignored;
  SettingsReport& r = report ? *report : ignored;
  mode = Cloud;

  exePath = facts.exePath.value_or(std::string());
  for (char& c : exePath) {
    if (c == '\\') c = '/';
  }
  const size_t slash = exePath.rfind('/');
  exeDir = slash == std::string::npos ? exePath : exePath.substr(0, slash);
  if (exeDir.empty() || exeDir.back() != '/') exeDir += '/';

  // A host whose path is unknown has no directory to look in: reading
  // "/CloudProperties.json" would pick a file at the root of the drive.
  std::string path;
  if (facts.configVariable) {
    r.source = SettingsSource::Environment;
    path = *facts.configVariable;
  } else if (facts.exePath) {
    r.source = SettingsSource::BesideHost;
    path = exeDir + kSettingsFileName;
  } else {
    r.source = SettingsSource::None;
  }

  if (r.source == SettingsSource::None || !loadFile(path.c_str(), &r)) {
    mode = System;
    r.reason = ModeReason::FallbackSystem;
  }

  // Comes last, so that it beats both the file's mode and the fallback.
  if (!d3d11Path.empty() && d3d11Path[0] == '<') {
    mode = d3d11Path[1] == 'L' ? Logging : System;
    r.reason = ModeReason::Override;
  }
}

bool Settings::loadFile(const char* path, SettingsReport* report) {
  SettingsReport ignored;
  SettingsReport& r = report ? *report : ignored;
  r.settingsPath = path;

  std::FILE* file = platform::OpenFile(path, "r");  // text mode: CR LF reads as LF
  if (!file) return false;
  r.opened = true;

  // A size that does not fit a 32-bit count (or that the stream cannot
  // report) cannot be read into a buffer of that count plus one.
  const int64_t size = platform::StreamSize(file);
  if (size < 0 || size >= INT32_MAX) {
    r.tooLarge = true;
    std::fclose(file);
    return false;
  }
  const size_t n = static_cast<size_t>(size);
  // Zero-filled, so that text-mode reading, which can deliver fewer than n
  // bytes, still leaves a terminated text. Allocation failure must not throw
  // into the host's library load: it counts as an unreadable file.
  std::unique_ptr<char[]> text(new (std::nothrow) char[n + 1]());
  if (!text) {
    r.tooLarge = true;
    std::fclose(file);
    return false;
  }
  (void)std::fread(text.get(), 1, n, file);
  text[n] = '\0';
  std::fclose(file);
  r.byteOrderMark = text[0] == '\xEF' && text[1] == '\xBB' && text[2] == '\xBF';

  json::Value* parsed = nullptr;
  if (!json::parseValue(text.get(), parsed, 0) || !parsed) return false;
  std::unique_ptr<json::Value> root(parsed);
  r.parsed = true;

  d3d9Path = root->getString("Cloud/Vessor/D3D9");
  d3d11Path = root->getString("Cloud/Vessor/D3D11");
  collapseBackslashes(d3d9Path);
  collapseBackslashes(d3d11Path);

  r.modeText = root->getString("Cloud/Mode");
  const std::string wanted = toLower(r.modeText);
  for (int32_t i = 0; i < 5; ++i) {
    if (toLower(modeNames[i]) == wanted) {
      mode = static_cast<RuntimeMode>(i);
      r.modeMatched = true;
      break;
    }
  }

  // The writer's name matches as the mode's does: any letter case, nothing
  // trimmed.
  r.logWriterText = root->getString("Cloud/Log/Writer");
  if (toLower(r.logWriterText) == toLower(logWriterNames[1])) logWriter = LogWriter::Mapped;
  logFolder = root->getString("Cloud/Log/Folder");
  collapseBackslashes(logFolder);
  // A truth value only: the text "true" is not one, and turning the
  // prefix on changes every line a reader sees.
  json::Value* times = root->find("Cloud/Log/Times");
  logTimes = times && times->asBoolean() && times->asBoolean()->value;
  r.logTimesBoolean = times && times->asBoolean();
  // Counting matches as the writer does; anything else keeps a line per
  // draw, so that a misspelt value loses nothing of the log.
  r.logDrawsText = root->getString("Cloud/Log/Draws");
  if (toLower(r.logDrawsText) == toLower(logDrawsNames[1])) logDraws = LogDraws::Counts;
  logDrawsUnrecognised = root->find("Cloud/Log/Draws") && logDraws != LogDraws::Counts &&
                         toLower(r.logDrawsText) != toLower(logDrawsNames[0]);
  json::Value* fullFrames = root->find("Cloud/Log/FullFrames");
  if (fullFrames && fullFrames->asInteger() && fullFrames->asInteger()->value >= 1 &&
      fullFrames->asInteger()->value <= kFullFramesMax) {
    logFullFrames = fullFrames->asInteger()->value;
    r.logFullFramesValid = true;
  }
  logFullFramesUnrecognised = fullFrames && !r.logFullFramesValid;
  // A list only: a lone string is not taken for one, so that a file that
  // says "Draws" where it means ["Draws"] is told of it by the inspector
  // rather than half obeyed.
  json::Value* calls = root->find("Cloud/Log/Calls");
  r.logCallsList = calls && calls->asArray();
  if (r.logCallsList) {
    std::vector<std::string> names;
    for (json::Value* element : calls->asArray()->elements) {
      if (element && element->asString()) {
        names.push_back(element->asString()->text);
      } else {
        ++r.logCallsNonStrings;
      }
    }
    logCalls = std::move(names);
  }
  // A bound asked for is a bound kept: a value that is no size still keeps
  // the log (at the default), so that a slip in the file never lets the
  // log fill the disk.
  if (json::Value* keep = root->find("Cloud/Log/Keep")) {
    // The parser reads the literal null as the number 0: not positive.
    json::Integer* number = keep->asInteger();
    if (!number) {
      logKeepInput = LogKeepInput::NotASize;
      logKeepMiB = kDefaultLogKeepMiB;
    } else {
      r.logKeepValue = number->value;
      if (number->value <= 0) {
        logKeepInput = LogKeepInput::NotPositive;
        logKeepMiB = kDefaultLogKeepMiB;
      } else if (number->value > kMaxLogKeepMiB) {
        logKeepInput = LogKeepInput::TooLarge;
        logKeepMiB = kMaxLogKeepMiB;
      } else {
        logKeepInput = LogKeepInput::Size;
        logKeepMiB = number->value;
      }
    }
  }

  r.modeMember = kindOf(*root, "Cloud/Mode");
  r.logWriterMember = kindOf(*root, "Cloud/Log/Writer");
  r.logFolderMember = kindOf(*root, "Cloud/Log/Folder");
  r.logTimesMember = kindOf(*root, "Cloud/Log/Times");
  r.logDrawsMember = kindOf(*root, "Cloud/Log/Draws");
  r.logFullFramesMember = kindOf(*root, "Cloud/Log/FullFrames");
  r.logCallsMember = kindOf(*root, "Cloud/Log/Calls");
  r.d3d11Member = kindOf(*root, "Cloud/Vessor/D3D11");
  r.d3d9Member = kindOf(*root, "Cloud/Vessor/D3D9");
  r.reason = r.modeMatched ? ModeReason::FileMode : ModeReason::DefaultCloud;
  return true;
}

std::string toLower(const std::string& text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  }
  return lowered;
}

void collapseBackslashes(std::string& text) {
  // Each pair becomes one and the search goes on after it, so a run of k
  // backslashes keeps ceil(k / 2). Done in one pass: a long run in a hostile
  // file must not cost quadratic time at the host's start.
  size_t out = 0;
  for (size_t in = 0; in < text.size();) {
    text[out++] = text[in];
    in += text[in] == '\\' && in + 1 < text.size() && text[in + 1] == '\\' ? 2 : 1;
  }
  text.resize(out);
}

}  // namespace zorva
