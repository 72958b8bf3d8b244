// What makes one interposer library differ from the other, as data: one
// record per library, read by the library itself, by the settings inspector
// and by the tests. Portable: no platform header is needed to read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/cloud_path.h"
#include "settings/settings.h"
#include "tracing/call_selection.h"

namespace zorva {

/// Where a library's entry points lead in one runtime mode; each is named
/// after the mode it serves (the cloud modes share one).
enum class Backend {
  System,        // straight to the system library, through its SystemTable
  Logging,       // through the table of Logging mode, with a per-process log
  CloudLibrary,  // to the cloud runtime library named in the settings
  None,          // nothing bound: the exports answer as for empty slots
};

/// How the cloud modes serve an export (the entry lists' cloud column).
enum class CloudTwin {
  None,      // the system library's entry, always
  Required,  // the cloud library's twin; without it the process stops
  Optional,  // the cloud library's twin when it has one, else the fallback
};

/// One export, as the library's entry list describes it.
struct Entry {
  const char* name;       // platform name, looked up in the system library; null: by ordinal
  int ordinal;            // the export's ordinal (and, without a name, the system's)
  int argBytes;           // arguments on a 32-bit stack
  const char* emptyText;  // what an empty slot answers, for operators
  const char* cloudName;  // the twin looked up in the cloud library, or null
  CloudTwin cloud;
  int fallback;      // an absent optional twin: -1 the system's entry, else an adaptor
                     // onto the cloud library's entry of that slot
  bool traced;       // Logging mode writes `line` for each call
  const char* line;  // the line of Logging mode, with "\n"
};

/// The X-macro columns as C++ values (entries.h of each library).
#define ZORVA_EXPORTED_NAMED(name) #name
#define ZORVA_EXPORTED_NONAME(name) nullptr
#define ZORVA_CLOUD_NAME_REQUIRED(name) "Cloud" #name
#define ZORVA_CLOUD_NAME_OPTIONAL(name) "Cloud" #name
#define ZORVA_CLOUD_NAME_NONE(name) nullptr
#define ZORVA_CLOUD_REQUIRED ::zorva::CloudTwin::Required
#define ZORVA_CLOUD_OPTIONAL ::zorva::CloudTwin::Optional
#define ZORVA_CLOUD_NONE ::zorva::CloudTwin::None
#define ZORVA_TRACED_CPP true
#define ZORVA_TRACED_LAYERED true
#define ZORVA_TRACED_LINE true
#define ZORVA_TRACED_SILENT false
#define ZORVA_ENTRY(slot, name, ordinal, exported, argbytes, answer, answerText, cloud, fallback, \
                    tracer, line)                                                                 \
  {ZORVA_EXPORTED_##exported(name),                                                               \
   ordinal,                                                                                       \
   argbytes,                                                                                      \
   answerText,                                                                                    \
   ZORVA_CLOUD_NAME_##cloud(name),                                                                \
   ZORVA_CLOUD_##cloud,                                                                           \
   fallback,                                                                                      \
   ZORVA_TRACED_##tracer,                                                                         \
   line},

/// True when an entry list's slot numbers are its positions 0, 1, 2, ...
template <size_t N>
constexpr bool SlotsInOrder(const int (&slots)[N]) {
  for (size_t i = 0; i < N; ++i) {
    if (slots[i] != static_cast<int>(i)) return false;
  }
  return true;
}

/// True when no two entries of a list share an ordinal.
template <size_t N>
constexpr bool OrdinalsDistinct(const Entry (&entries)[N]) {
  for (size_t i = 0; i < N; ++i) {
    for (size_t j = i + 1; j < N; ++j) {
      if (entries[i].ordinal == entries[j].ordinal) return false;
    }
  }
  return true;
}

/// The entry list LIST (entries.h) of COUNT entries as the library's
/// kEntries, and the checks that make the list the one description of the
/// exports: its slot numbers are its positions, in order, its length is
/// the count that sizes the tables and the thunks, and no two entries
/// share an ordinal.
#define ZORVA_ENTRY_SLOT(slot, ...) slot,
#define ZORVA_ENTRY_LIST(LIST, COUNT)                                                       \
  inline constexpr Entry kEntries[] = {LIST(ZORVA_ENTRY)};                                  \
  inline constexpr int kEntrySlots[] = {LIST(ZORVA_ENTRY_SLOT)};                            \
  static_assert(sizeof kEntries / sizeof kEntries[0] == COUNT);                             \
  static_assert(SlotsInOrder(kEntrySlots), #LIST " must list slots 0, 1, 2, ... in order"); \
  static_assert(OrdinalsDistinct(kEntries), "two of " #LIST " share an ordinal")

/// An entry of a list (entries.h) as a call a selection can name, in the
/// group the library's EntryGroup gives its name.
#define ZORVA_KNOWN_ENTRY(slot, name, ordinal, exported, ...) \
  ::zorva::KnownCall{ZORVA_EXPORTED_##exported(name), EntryGroup(ZORVA_EXPORTED_##exported(name))},

/// Everything that differs between Trevan11 and Trevan9.
struct LibraryDescription {
  const char* name;                  // "Trevan11"
  const char* systemLibrary;         // file name in the system directory
  const char* cloudPathKey;          // settings member naming the cloud runtime library
  std::string Settings::*cloudPath;  // the Settings field that member fills
  const char* logNamePattern;        // printf pattern; the process id fills it
  const char* missingLibraryCaption;
  const char* missingEntryCaption;
  uint32_t cloudFailureExitCode;  // the process ends with it after the box
  Backend localBackend;           // what "Local" means for this library
  const char* loggingSummary;     // what Logging mode writes, for operators
  const char* cloudSummary;       // what goes to the cloud runtime library, for operators
  const Entry* entries;           // in slot order
  size_t entryCount;
  const KnownCall* knownCalls;  // what Logging mode can trace, for "Cloud/Log/Calls"
  size_t knownCallCount;

  /// The back end in `mode`; Zorva and values outside 0 to 4 bind nothing.
  constexpr Backend backendFor(RuntimeMode mode) const {
    switch (static_cast<uint32_t>(mode)) {
      case System: return Backend::System;
      case Logging: return Backend::Logging;
      case Cloud: return Backend::CloudLibrary;
      case Local: return localBackend;
      default: return Backend::None;
    }
  }

  /// The cloud runtime library path this library loads with `settings`.
  const std::string& cloudLibraryPath(const Settings& settings) const {
    return settings.*cloudPath;
  }

  /// The full path the library loads that cloud library from: relative
  /// paths count from the host executable's folder (ResolveCloudLibraryPath);
  /// empty when there is none. May throw std::bad_alloc.
  std::string cloudLibraryFullPath(const Settings& settings) const {
    return ResolveCloudLibraryPath(settings.exePath.empty() ? std::string() : settings.exeDir,
                                   cloudLibraryPath(settings));
  }
};

}  // namespace zorva
