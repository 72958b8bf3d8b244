// Trevan11's tables and its state.
#include "d3d11/tracing/tracing.h"
#include "d3d11/trevan11.h"
#include "interposer/library_main.h"
#include "log/debugger_note.h"

EntryTable ActiveTable = {};

namespace zorva {
namespace d3d11 {

EntryTable SystemTable = {};
EntryTable TracingTable = {};
EntryTable CloudTable = {};

namespace {

// The tracers call the platform through the SystemTable, count draws and
// write the lines of the calls the settings select; a value they do not take is said, and leaves
// the lines as they were.
void FillTracingTable(void** table) noexcept {
  const Settings& settings = LibrarySettings();
  // The table is filled in every mode; only Logging mode counts, or says
  // anything of how it would.
  const bool logging = settings.mode == Logging;
  if (logging && settings.logDrawsUnrecognised) {
    DebuggerNote("\"Cloud/Log/Draws\" is neither \"Lines\" nor \"Counts\": a line per draw");
  }
  if (logging && settings.logFullFramesUnrecognised) {
    DebuggerNote("\"Cloud/Log/FullFrames\" is not a number from 1 to %d: %d frames", kFullFramesMax,
                 kFullFramesDefault);
  }
  // Without Logging mode nothing is counted, and no call selected: no
  // thread slot is taken for a count no line will show.
  SetUpTracing({SystemTable, logging && settings.logDraws == LogDraws::Counts,
                settings.logFullFrames, logging ? SelectCalls(settings.logCalls) : CallSelection{},
                logging && settings.logKeepMiB > 0},
               table);
}

}  // namespace

}  // namespace d3d11

// No entry of Trevan11 names a cloud fallback: absent twins keep the
// system's entry (entries.h).
LibraryState g_library = {d3d11::kTrevan11,
                          d3d11::SystemTable,
                          d3d11::TracingTable,
                          d3d11::CloudTable,
                          ActiveTable,
                          &d3d11::FillTracingTable,
                          nullptr};

}  // namespace zorva
