#include "interposer/library_main.h"

#include <cstring>

#include "interposer/binding.h"
#include "interposer/session_header.h"
#include "log/debugger_note.h"
#include "log/trace_log.h"
#include "tracing/call_selection.h"

namespace zorva {
namespace {

void Select(LibraryState& state, void* const* table) {
  std::memcpy(state.activeTable, table, state.description.entryCount * sizeof(void*));
}

// Opens the log where the settings put it: a relative folder counts from
// the game's folder, by the rule of the cloud library's path, so that a
// game whose current directory cannot be written (one under Program Files)
// can still be logged.
void OpenLibraryLog(const LibraryDescription& library) {
  const Settings& settings = LibrarySettings();
  TraceLogOptions options;
  options.mapped = settings.logWriter == LogWriter::Mapped;
  options.keepMiB = static_cast<uint64_t>(settings.logKeepMiB);
  // A Keep that is no size still keeps the log; the operator hears how.
  switch (settings.logKeepInput) {
    case LogKeepInput::NotASize:
      DebuggerNote("\"Cloud/Log/Keep\" is not a number of MiB: the log is kept at %lld MiB",
                   static_cast<long long>(kDefaultLogKeepMiB));
      break;
    case LogKeepInput::NotPositive:
      DebuggerNote("\"Cloud/Log/Keep\" is not above 0: the log is kept at %lld MiB",
                   static_cast<long long>(kDefaultLogKeepMiB));
      break;
    case LogKeepInput::TooLarge:
      DebuggerNote("\"Cloud/Log/Keep\" is over %lld MiB: the log is kept at that",
                   static_cast<long long>(kMaxLogKeepMiB));
      break;
    default: break;
  }
  if (settings.logFolder.empty()) {
    OpenTraceLog(library.logNamePattern, options);
    return;
  }
  std::string folder;
  try {
    folder = ResolveCloudLibraryPath(settings.exePath.empty() ? std::string() : settings.exeDir,
                                     settings.logFolder);
  } catch (...) {
    DebuggerNote("no memory for the log folder \"%s\": no log is written",
                 settings.logFolder.c_str());
    return;
  }
  if (folder.empty()) {
    // "C:x", or a relative folder of a game whose own folder is unknown:
    // a place the current directory would decide is not the operator's.
    DebuggerNote("the log folder \"%s\" names no place from the game's folder: no log is written",
                 settings.logFolder.c_str());
    return;
  }
  options.folder = folder.c_str();
  OpenTraceLog(library.logNamePattern, options);
}

// The names of "Cloud/Log/Calls" that select nothing, on the debugger
// output: a misspelt name would otherwise leave its lines out unnoticed.
void NoteUnmatchedCalls(const LibraryDescription& library) noexcept {
  const Settings& settings = LibrarySettings();
  if (!settings.logCalls) return;
  try {
    for (const std::string& name :
         UnmatchedCalls(*settings.logCalls, library.knownCalls, library.knownCallCount)) {
      // A call of the other library selects nothing here either, and a file
      // both libraries read names both: the note says "here".
      DebuggerNote(
          "\"Cloud/Log/Calls\" names \"%s\", which is no group and no call of this "
          "library: it selects nothing here",
          name.c_str());
    }
  } catch (...) {
    // No memory for the list: the note is not worth failing the attach.
  }
}

}  // namespace

// A function-local static: built by the first call, under the run time's
// guard, rather than at a point of static initialisation that depends on
// the link order. Settings() catches what its decisions throw.
const Settings& LibrarySettings() noexcept {
  static const Settings settings;
  return settings;
}

void BindSystemLibrary(LibraryState& state) noexcept {
  state.systemLibrary = LoadSystemLibrary(state.description, state.systemTable);
}

void BindCloudLibrary(LibraryState& state) noexcept {
  const LibraryDescription& library = state.description;
  const Settings& settings = LibrarySettings();
  std::string fullPath;
  // Out of memory inside the host's library load: no full path, so the box
  // names the setting and the process ends as for a library that is not
  // there, rather than an exception escaping into the loader.
  try {
    fullPath = library.cloudLibraryFullPath(settings);
  } catch (...) {
    fullPath.clear();
  }
  state.cloudLibrary = LoadCloudLibrary(library, fullPath, library.cloudLibraryPath(settings),
                                        state.systemTable, state.cloudAdaptor, state.cloudTable);
}

void SelectActiveTable(LibraryState& state) noexcept {
  // The settings are read here, at the first use, before any table is
  // chosen.
  const RuntimeMode mode = LibrarySettings().mode;
  BindSystemLibrary(state);
  state.fillLoggingTable(state.loggingTable);
  switch (state.description.backendFor(mode)) {
    case Backend::System: Select(state, state.systemTable); break;
    case Backend::Logging:
      Select(state, state.loggingTable);
      OpenLibraryLog(state.description);
      NoteUnmatchedCalls(state.description);
      break;
    case Backend::CloudLibrary:
      BindCloudLibrary(state);
      Select(state, state.cloudTable);
      break;
    case Backend::None: break;  // every slot stays empty
  }
}

BOOL LibraryMain(LibraryState& state, DWORD reason, LPVOID reserved) noexcept {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      SetDebuggerNoteSource(state.description.name);
      // All binding happens here, under the loader's lock, on purpose: the
      // host may call an export as soon as the load returns, so the table
      // must be final by then, and a cloud library that cannot be bound
      // must stop the game (box, exit code) before any of its code runs.
      SelectActiveTable(state);
      TraceLine("DllMain: ProcessAttach\n");
      // After the attach line, which stays as it always was: a reader knows
      // a log by it. The time 0 of the prefix is here.
      SetTraceTimes(LibrarySettings().logTimes &&
                    state.description.backendFor(LibrarySettings().mode) == Backend::Logging);
      PrepareSessionHeader(state.description, state.systemLibrary);
      break;
    case DLL_THREAD_ATTACH: TraceLine("DllMain: ThreadAttach\n"); break;
    case DLL_THREAD_DETACH: TraceLine("DllMain: ThreadDetach\n"); break;
    case DLL_PROCESS_DETACH:
      TraceLine("DllMain: ProcessDetach\n");
      // The process is ending: the other threads are gone and the loader is
      // tearing everything down. The system frees the libraries and the
      // run time the stream; releasing them here is what the platform warns
      // against. The mapped log is cut to its lines all the same: that is
      // the file's own business, and the process's end would leave its
      // last chunk's NULs in it.
      if (reserved) {
        CloseTraceLog(true);
        break;
      }
      // Unloaded by the host: give back what this load took, cloud library
      // first, so that the libraries go with us and a later load can open
      // the log again.
      if (state.cloudLibrary) FreeLibrary(state.cloudLibrary);
      if (state.systemLibrary) FreeLibrary(state.systemLibrary);
      CloseTraceLog();
      break;
    default: break;
  }
  return TRUE;
}

}  // namespace zorva
