#include "inspect.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "d3d11/description.h"
#include "d3d9/description.h"
#include "json/json.h"
#include "pe_image.h"
#include "strict_json.h"
#include "tracing/call_selection.h"

namespace zorva::inspector {
namespace {

const char* sourceText(SettingsSource source) {
  switch (source) {
    case SettingsSource::Environment: return "named by ZORVA_CONFIG";
    case SettingsSource::BesideHost: return "beside the host executable";
    case SettingsSource::None: return "none";
  }
  return "";
}

std::string reasonText(const Inspection& in) {
  const SettingsReport& r = in.report;
  switch (r.reason) {
    case ModeReason::FileMode: return "\"Cloud/Mode\" is \"" + r.modeText + "\"";
    case ModeReason::DefaultCloud: return "the file names no known mode, so Cloud is used";
    case ModeReason::FallbackSystem: return "no settings file could be read, so System is used";
    case ModeReason::Override:
      return std::string("\"Cloud/Vessor/D3D11\" starts with '<'") +
             (in.settings.mode == Logging ? " followed by 'L'" : " not followed by 'L'") +
             ", which overrides the mode";
  }
  return "";
}

LibraryPlan planFor(const LibraryDescription& library, const Settings& settings, uint16_t machine) {
  LibraryPlan plan{&library, library.backendFor(settings.mode), {}, {}, {}, {}, false};
  const std::string system = std::string("the system ") + library.systemLibrary;
  switch (plan.backend) {
    case Backend::System: plan.action = "passes every call straight through to " + system; break;
    case Backend::Logging:
      plan.action = std::string(library.loggingSummary) + " into " + library.logNamePattern +
                    " (the process id) in the current directory, and passes every call on to " +
                    system;
      break;
    case Backend::CloudLibrary:
      plan.cloudLibrary = library.cloudLibraryPath(settings);
      plan.cloudFullPath = library.cloudLibraryFullPath(settings);
      plan.cloudCheck = CheckCloudLibrary(library, plan.cloudFullPath, machine);
      plan.stopsTheGame = plan.cloudCheck.status != CloudCheck::Ready;
      plan.action = std::string("sends ") + library.cloudSummary + " to the cloud library \"" +
                    plan.cloudLibrary + "\"";
      break;
    case Backend::None:
      plan.action = "binds no back end: its entry points fail without calling anything";
      break;
  }
  return plan;
}

// After the library's sentence: found and usable, not found, or found but
// not usable, and why.
const char* foundText(CloudCheck check) {
  switch (check) {
    case CloudCheck::NotFound: return " (NOT FOUND)";
    case CloudCheck::Unreadable: return " (found, CANNOT BE READ)";
    case CloudCheck::NotImage: return " (found, NOT A PE IMAGE)";
    case CloudCheck::NotDll: return " (found, NOT A DLL)";
    case CloudCheck::WrongMachine: return " (found, WRONG MACHINE)";
    case CloudCheck::MissingEntries: return " (found, MISSING ENTRIES)";
    case CloudCheck::Ready: return " (found)";
  }
  return "";
}

// The log's folder as the libraries resolve it: empty when there is none.
std::string logFolderFullPath(const Settings& settings) {
  if (settings.logFolder.empty()) return {};
  return ResolveCloudLibraryPath(settings.exePath.empty() ? std::string() : settings.exeDir,
                                 settings.logFolder);
}

std::string logWriterText(const Inspection& in) {
  const SettingsReport& r = in.report;
  const bool mapped = in.settings.logWriter == LogWriter::Mapped;
  std::string text = mapped ? "Mapped: the file mapped into memory, a memory copy per line"
                            : "Direct: one write to the file per line";
  if (r.logWriterMember == MemberKind::String)
    text += " (\"Cloud/Log/Writer\" is \"" + r.logWriterText + "\")";
  return text;
}

std::string logFolderText(const Inspection& in) {
  if (in.settings.logFolder.empty()) return "the game's current directory";
  const std::string full = logFolderFullPath(in.settings);
  return "\"" + in.settings.logFolder + "\"" +
         (full.empty() ? std::string(": names no place, so no log is written")
                       : " (full path: \"" + full + "\", made if missing)");
}

std::string logTimesText(const Inspection& in) {
  return in.settings.logTimes
             ? "on: each line after the attach line starts with \"[MICROSECONDS THREAD] \", "
               "and the log with the session's header (\"Cloud/Log/Times\" is true)"
             : "off: the lines as they always were";
}

// The names of a selection that neither library can trace: a file both
// read names the calls of both.
std::vector<std::string> UnmatchedOfEither(const std::vector<std::string>& calls) {
  std::vector<KnownCall> both(std::begin(d3d11::kKnownCalls), std::end(d3d11::kKnownCalls));
  both.insert(both.end(), std::begin(d3d9::kKnownCalls), std::end(d3d9::kKnownCalls));
  return UnmatchedCalls(calls, both.data(), both.size());
}

std::string logDrawsText(const Inspection& in) {
  if (in.settings.logDraws != LogDraws::Counts) return "Lines: a line per draw and dispatch";
  return "Counts: at each present a line per context of its draws and dispatches since the "
         "last; a file named as the log with \".lines\" for \".log\" writes the next " +
         std::to_string(in.settings.logFullFrames) + " frame" +
         (in.settings.logFullFrames == 1 ? "" : "s") + " line by line";
}

// The selection of calls, shown only when the file gives one: without it
// each library writes the lines it always has.
std::string logCallsText(const Inspection& in) {
  std::string text;
  for (const std::string& name : *in.settings.logCalls) {
    text += (text.empty() ? "\"" : ", \"") + name + "\"";
  }
  return text.empty() ? "an empty list: the calls are traced, but none writes a line"
                      : text + ": the calls these name write their lines";
}

// Keep's full effect: the bound, what the head and the ring hold, the
// file's largest size.
std::string logKeepText(const Inspection& in) {
  const int64_t keep = in.settings.logKeepMiB;
  if (keep == 0) return "not kept: the log grows with every line (\"Cloud/Log/Keep\" is absent)";
  // The kept writer's layout (log/kept_format.h): a head of 256 KiB, a
  // control region of 64 KiB, the ring's 512 KiB of slack.
  return std::to_string(keep) +
         " MiB: the head (the attach line, the session's header, the lines after them up to "
         "256 KiB), then a ring of " +
         std::to_string(keep) + " MiB and 512 KiB that keeps the newest lines; the file grows to " +
         std::to_string(keep) +
         " MiB and 832 KiB at most, and is a plain log again when the game "
         "ends normally";
}

void collectWarnings(Inspection& in) {
  const SettingsReport& r = in.report;
  auto warn = [&](std::string text) { in.warnings.push_back(std::move(text)); };
  if (r.source == SettingsSource::None) {
    warn(
        "the host executable's path is unknown and ZORVA_CONFIG is not set: no settings file is "
        "read");
  } else if (!r.opened) {
    if (r.source == SettingsSource::Environment) {
      warn(r.settingsPath.empty() ? "ZORVA_CONFIG is set but empty: no settings file is read"
                                  : "ZORVA_CONFIG names a file that cannot be opened; the file "
                                    "beside the host executable is not used instead");
    }
  } else if (r.tooLarge) {
    warn("the settings file is too large to be read");
  } else if (!r.parsed) {
    warn(r.byteOrderMark
             ? "the settings file starts with a UTF-8 byte-order mark and does not parse"
             : "the settings file is not valid JSON for the loader");
  }
  if (r.parsed) {
    if (r.modeMember == MemberKind::Absent) warn("\"Cloud/Mode\" is missing: Cloud is used");
    if (r.modeMember == MemberKind::OtherType)
      warn("\"Cloud/Mode\" is not a string: Cloud is used");
    if (r.modeMember == MemberKind::String && !r.modeMatched) {
      warn("\"Cloud/Mode\" \"" + r.modeText +
           "\" matches no mode (System, Logging, Cloud, Local, Zorva; any letter case, no spaces): "
           "Cloud is used");
    }
    if (r.d3d11Member == MemberKind::OtherType)
      warn("\"Cloud/Vessor/D3D11\" is not a string: it is ignored");
    if (r.d3d9Member == MemberKind::OtherType)
      warn("\"Cloud/Vessor/D3D9\" is not a string: it is ignored");
    if (r.logWriterMember == MemberKind::OtherType)
      warn("\"Cloud/Log/Writer\" is not a string: the Direct writer is used");
    if (r.logWriterMember == MemberKind::String && in.settings.logWriter != LogWriter::Mapped &&
        toLower(r.logWriterText) != toLower(logWriterNames[0])) {
      warn("\"Cloud/Log/Writer\" \"" + r.logWriterText +
           "\" names no writer (Direct, Mapped; any letter case, no spaces): the Direct writer is "
           "used");
    }
    if (r.logFolderMember == MemberKind::OtherType)
      warn("\"Cloud/Log/Folder\" is not a string: the log goes to the current directory");
    if (r.logTimesMember != MemberKind::Absent && !r.logTimesBoolean)
      warn("\"Cloud/Log/Times\" is not true or false: the lines have no times");
    if (in.settings.logDrawsUnrecognised) {
      warn(r.logDrawsMember == MemberKind::String
               ? "\"Cloud/Log/Draws\" \"" + r.logDrawsText +
                     "\" names no way (Lines, Counts; any letter case, no spaces): a line per draw"
               : "\"Cloud/Log/Draws\" is not a string: a line per draw");
    }
    if (in.settings.logFullFramesUnrecognised) {
      warn("\"Cloud/Log/FullFrames\" is not a whole number from 1 to " +
           std::to_string(kFullFramesMax) + ": " + std::to_string(kFullFramesDefault) + " frames");
    }
    if (r.logCallsMember != MemberKind::Absent && !r.logCallsList) {
      warn(
          "\"Cloud/Log/Calls\" is not a list of names (such as [\"Draws\"]): it counts as "
          "absent, and each library writes the lines it always has");
    }
    if (r.logCallsNonStrings > 0) {
      warn("\"Cloud/Log/Calls\" has " + std::to_string(r.logCallsNonStrings) +
           " element(s) that are not strings: they are left aside");
    }
    if (in.settings.logCalls) {
      for (const std::string& name : UnmatchedOfEither(*in.settings.logCalls)) {
        warn("\"Cloud/Log/Calls\" names \"" + name +
             "\", which is no group (All, Entries, Creation, Contexts, Draws, CommandLists, "
             "Presents, Window, Scenes, Resets, Markers) and no call either library traces: it "
             "selects nothing");
      }
    }
    switch (in.settings.logKeepInput) {
      case LogKeepInput::NotASize:
        warn("\"Cloud/Log/Keep\" is not a whole number of MiB: the log is kept at " +
             std::to_string(kDefaultLogKeepMiB) + " MiB");
        break;
      case LogKeepInput::NotPositive:
        warn("\"Cloud/Log/Keep\" is " + std::to_string(r.logKeepValue) +
             ", not above 0: the log is kept at " + std::to_string(kDefaultLogKeepMiB) + " MiB");
        break;
      case LogKeepInput::TooLarge:
        warn("\"Cloud/Log/Keep\" is over " + std::to_string(kMaxLogKeepMiB) +
             " MiB: the log is kept at that (and at half the disk's free room, if less)");
        break;
      default: break;
    }
    if (in.settings.mode == Logging && !in.settings.logFolder.empty() &&
        logFolderFullPath(in.settings).empty()) {
      warn("the log folder \"" + in.settings.logFolder +
           "\" names no place (a drive without a backslash after its colon, or a relative folder "
           "of an unknown game folder): no log is written");
    }
  }
  for (const LibraryPlan& plan : in.libraries) {
    if (plan.backend != Backend::CloudLibrary) continue;
    if (plan.cloudLibrary.empty()) {
      warn(std::string(plan.library->name) + " needs \"" + plan.library->cloudPathKey +
           "\" in this mode, but it is empty: the game will stop with a message box");
      continue;
    }
    const CloudLibraryCheck& check = plan.cloudCheck;
    const std::string subject =
        std::string(plan.library->name) + "'s cloud library \"" + plan.cloudLibrary + "\"";
    const std::string boxWithPath = ": the game will stop with a message box naming the path";
    if (plan.cloudFullPath.empty()) {
      const std::string& setting = plan.cloudLibrary;
      warn(subject +
           (setting.size() >= 2 && setting[1] == ':'
                ? " names a drive but no folder on it (a backslash after the colon is missing)"
                : " is relative, and the host executable's folder it counts from is unknown") +
           ": it is not loaded, and the game will stop with a message box naming it");
      continue;
    }
    switch (check.status) {
      case CloudCheck::NotFound:
        warn(subject + " does not exist (looked for at \"" + plan.cloudFullPath +
             "\"): the game will stop with a message box naming that path");
        break;
      case CloudCheck::Unreadable:
        warn(subject + " cannot be read (or is over " + std::to_string(kMaxImageSize >> 20) +
             " MiB), so it cannot be checked: counted as stopping the game");
        break;
      case CloudCheck::NotImage:
        warn(subject + " is not a DLL (not a PE image)" + boxWithPath);
        break;
      case CloudCheck::NotDll:
        warn(subject + " is not a DLL (a PE image without the DLL flag, such as a program)" +
             boxWithPath);
        break;
      case CloudCheck::WrongMachine:
        warn(subject + " is built for " + MachineName(check.machine) + ", but the game loads " +
             MachineName(in.machine.machine) + " libraries" + boxWithPath);
        break;
      case CloudCheck::MissingEntries:
        for (size_t i = 0; i < check.missingEntries.size(); ++i) {
          const std::string& name = check.missingEntries[i];
          warn(i == 0 ? subject + " lacks \"" + name +
                            "\": the game will stop with a message box naming it"
                      : subject + " also lacks \"" + name + "\" (the box names only the first)");
        }
        break;
      case CloudCheck::Ready: break;
    }
  }
}

std::string systemEntryText(const LibraryDescription& library, const Entry& entry) {
  return std::string("the system ") + library.systemLibrary + "'s " +
         (entry.name ? entry.name : "entry of ordinal " + std::to_string(entry.ordinal));
}

std::string cloudText(const LibraryDescription& library, const Entry& entry) {
  const std::string system = "the system " + std::string(library.systemLibrary) + "'s";
  switch (entry.cloud) {
    case CloudTwin::Required:
      return std::string("the cloud library's \"") + entry.cloudName +
             "\" (required: without it the game stops with the box)";
    case CloudTwin::Optional: {
      std::string text =
          std::string("the cloud library's \"") + entry.cloudName + "\" when it has it, else ";
      if (entry.fallback < 0) return text + system;
      return text + "its \"" + library.entries[entry.fallback].cloudName +
             "\" (the extra arguments left aside)";
    }
    case CloudTwin::None: break;
  }
  return system;
}

}  // namespace

std::string RenderExports() {
  std::string out;
  for (const LibraryDescription* library : {&d3d11::kTrevan11, &d3d9::kTrevan9}) {
    std::vector<const Entry*> entries;
    for (size_t i = 0; i < library->entryCount; ++i) entries.push_back(&library->entries[i]);
    std::sort(entries.begin(), entries.end(),
              [](const Entry* a, const Entry* b) { return a->ordinal < b->ordinal; });
    out += std::string(library->name) + " (" + library->systemLibrary + "), " +
           std::to_string(entries.size()) + " exports:\n";
    for (const Entry* entry : entries) {
      out += "  @" + std::to_string(entry->ordinal) + " " +
             (entry->name ? entry->name : "(no name)") + "\n";
      const std::string system = systemEntryText(*library, *entry);
      std::string line = entry->line;
      if (!line.empty() && line.back() == '\n') line.pop_back();
      const std::string cloud = cloudText(*library, *entry);
      const bool localIsCloud = library->localBackend == Backend::CloudLibrary;
      out += "      System" + std::string(localIsCloud ? "" : ", Local") + ": " + system + "\n";
      out += "      Logging: " +
             (entry->traced ? "writes \"" + line + "\", then " + system : system + ", no line") +
             "\n";
      out += "      Cloud" + std::string(localIsCloud ? ", Local" : "") + ": " + cloud + "\n";
      out += std::string("      Zorva: answers ") + entry->emptyText + "\n";
    }
  }
  return out;
}

int Inspection::exitStatus() const {
  for (const LibraryPlan& plan : libraries) {
    if (plan.stopsTheGame) return 1;
  }
  return 0;
}

Inspection Inspect(const HostFacts& facts, bool exeGiven) {
  Inspection in;
  in.facts = facts;
  in.exeGiven = exeGiven;
  in.settings = Settings(facts, &in.report);
  in.machine = ExpectedMachine(facts.exePath);
  for (const LibraryDescription* library : {&d3d11::kTrevan11, &d3d9::kTrevan9}) {
    in.libraries.push_back(planFor(*library, in.settings, in.machine.machine));
  }
  collectWarnings(in);
  return in;
}

std::string RenderText(const Inspection& in) {
  const SettingsReport& r = in.report;
  std::string out;
  auto line = [&](const std::string& label, const std::string& text) {
    out += label + std::string(label.size() < 17 ? 17 - label.size() : 1, ' ') + text + "\n";
  };
  line("Host executable:", in.facts.exePath
                               ? *in.facts.exePath + (in.exeGiven ? " (--exe)" : " (this tool)")
                               : "unknown");
  line("Machine:",
       MachineName(in.machine.machine) +
           (in.machine.fromHost ? " (the host executable's)"
                                : " (assumed: the host executable cannot be read as a PE image)"));
  if (r.source == SettingsSource::None) {
    line("Settings file:", "none");
  } else {
    line("Settings file:", "\"" + r.settingsPath + "\" (" + sourceText(r.source) + ")");
    line("", !r.opened    ? "cannot be opened"
             : r.tooLarge ? "opened, too large to read"
             : r.parsed   ? "opened and parsed"
                          : "opened, does not parse");
  }
  line("Mode:", std::string(modeNames[in.settings.mode]) + " (" +
                    std::to_string(static_cast<int>(in.settings.mode)) + "): " + reasonText(in));
  line("D3D11 library:", "\"" + in.settings.d3d11Path + "\"");
  line("D3D9 library:", "\"" + in.settings.d3d9Path + "\"");
  line("Log writer:", logWriterText(in));
  line("Log folder:", logFolderText(in));
  line("Log times:", logTimesText(in));
  line("Log draws:", logDrawsText(in));
  if (in.settings.logCalls) line("Log calls:", logCallsText(in));
  line("Log keep:", logKeepText(in));
  for (const LibraryPlan& plan : in.libraries) {
    std::string text = plan.action;
    if (plan.backend == Backend::CloudLibrary) text += foundText(plan.cloudCheck.status);
    line(std::string(plan.library->name) + ":", text);
    if (plan.backend == Backend::CloudLibrary && !plan.cloudLibrary.empty()) {
      line("", plan.cloudFullPath.empty() ? std::string("full path: none, so it is not loaded")
                                          : "full path: \"" + plan.cloudFullPath + "\"");
    }
  }
  for (const std::string& warning : in.warnings) out += "warning: " + warning + "\n";
  out += in.exitStatus() == 0 ? "Result: both libraries will start.\n"
                              : "Result: a library would stop the game.\n";
  return out;
}

std::string RenderJson(const Inspection& in) {
  const SettingsReport& r = in.report;
  json::Complex root;
  auto text = [&](const char* path, const std::string& value) {
    root.set(path, new json::String(value));
  };
  auto flag = [&](const char* path, bool value) {
    auto* b = new json::Boolean();
    b->value = value;
    root.set(path, b);
  };
  auto number = [&](const char* path, int value) {
    auto* i = new json::Integer();
    i->value = value;
    root.set(path, i);
  };
  if (in.facts.exePath) text("host/exePath", *in.facts.exePath);
  flag("host/fromOption", in.exeGiven);
  text("host/machine", MachineName(in.machine.machine));
  flag("host/machineFromHost", in.machine.fromHost);
  text("host/exeDir", in.settings.exeDir);
  text("settingsFile/source", r.source == SettingsSource::Environment  ? "ZORVA_CONFIG"
                              : r.source == SettingsSource::BesideHost ? "beside host"
                                                                       : "none");
  text("settingsFile/path", r.settingsPath);
  flag("settingsFile/opened", r.opened);
  flag("settingsFile/tooLarge", r.tooLarge);
  flag("settingsFile/parsed", r.parsed);
  flag("settingsFile/byteOrderMark", r.byteOrderMark);
  text("mode/name", modeNames[in.settings.mode]);
  number("mode/value", in.settings.mode);
  text("mode/decidedBy", reasonText(in));
  text("paths/D3D11", in.settings.d3d11Path);
  text("paths/D3D9", in.settings.d3d9Path);
  text("log/writer", logWriterNames[static_cast<int>(in.settings.logWriter)]);
  text("log/folder", in.settings.logFolder);
  text("log/folderFullPath", logFolderFullPath(in.settings));
  flag("log/times", in.settings.logTimes);
  text("log/draws", logDrawsNames[static_cast<int>(in.settings.logDraws)]);
  number("log/fullFrames", in.settings.logFullFrames);
  if (in.settings.logCalls) {
    auto* calls = new json::Array();
    for (const std::string& name : *in.settings.logCalls)
      calls->elements.push_back(new json::String(name));
    root.set("log/calls", calls);
    auto* unmatched = new json::Array();
    for (const std::string& name : UnmatchedOfEither(*in.settings.logCalls))
      unmatched->elements.push_back(new json::String(name));
    root.set("log/callsUnmatched", unmatched);
  }
  number("log/keepMiB", static_cast<int>(in.settings.logKeepMiB));
  for (const LibraryPlan& plan : in.libraries) {
    const std::string base = std::string("libraries/") + plan.library->name + "/";
    static const char* const kBackends[] = {"platform", "tracing", "cloud library", "none"};
    text((base + "backend").c_str(), kBackends[static_cast<int>(plan.backend)]);
    text((base + "action").c_str(), plan.action);
    if (plan.backend == Backend::CloudLibrary) {
      text((base + "cloudLibrary").c_str(), plan.cloudLibrary);
      text((base + "cloudLibraryFullPath").c_str(), plan.cloudFullPath);
      const CloudLibraryCheck& check = plan.cloudCheck;
      flag((base + "cloudLibraryFound").c_str(), check.found());
      text((base + "cloudLibraryFile").c_str(), check.file);
      text((base + "cloudLibraryCheck").c_str(), CheckText(check.status));
      text((base + "machine").c_str(), check.machineKnown() ? MachineName(check.machine) : "");
      auto* missing = new json::Array();
      for (const std::string& name : check.missingEntries)
        missing->elements.push_back(new json::String(name));
      root.set((base + "missingEntries").c_str(), missing);
    }
    flag((base + "stopsTheGame").c_str(), plan.stopsTheGame);
  }
  auto* warnings = new json::Array();
  for (const std::string& warning : in.warnings)
    warnings->elements.push_back(new json::String(warning));
  root.set("warnings", warnings);
  number("exitStatus", in.exitStatus());
  return StrictJson(root) + "\n";
}

}  // namespace zorva::inspector
