// Binding and the choice of table, once per process at attach.
#include <cstring>

#include "d3d11/trevan11.h"
#include "interposer/binding.h"
#include "interposer/trace_log.h"

EntryTable ActiveTable = {};

namespace zorva::d3d11 {

EntryTable SystemTable = {};
EntryTable TracingTable = {};
EntryTable CloudTable = {};
HMODULE g_systemLibrary = nullptr;
HMODULE g_cloudLibrary = nullptr;

namespace {

void Select(const EntryTable& table) { std::memcpy(ActiveTable, table, sizeof ActiveTable); }

}  // namespace

void BindSystemLibrary() noexcept { g_systemLibrary = LoadSystemLibrary(kTrevan11, SystemTable); }

void BindCloudLibrary() noexcept {
  g_cloudLibrary =
      LoadCloudLibrary(kTrevan11, kTrevan11.cloudLibraryPath(g_settings), SystemTable, CloudTable);
}

void SelectActiveTable() noexcept {
  BindSystemLibrary();
  FillTracingTable();
  switch (kTrevan11.backendFor(g_settings.mode)) {
    case Backend::Platform: Select(SystemTable); break;
    case Backend::Tracing:
      Select(TracingTable);
      OpenTraceLog(kTrevan11.logNamePattern);
      break;
    case Backend::CloudLibrary:
      BindCloudLibrary();
      Select(CloudTable);
      break;
    case Backend::None: break;  // every slot stays empty
  }
}

}  // namespace zorva::d3d11
