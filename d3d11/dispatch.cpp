// Binding and the choice of table, once per process at attach.
#include <cstring>

#include "d3d11/trevan11.h"
#include "interposer/binding.h"
#include "interposer/trace_log.h"
#include "settings/backends.h"

EntryTable ActiveTable = {};

namespace zorva::d3d11 {

EntryTable SystemTable = {};
EntryTable TracingTable = {};
EntryTable CloudTable = {};
HMODULE g_systemLibrary = nullptr;
HMODULE g_cloudLibrary = nullptr;

namespace {

#define TREVAN11_NAME(slot, name, cloud, wide) #name,
const char* const kNames[] = {TREVAN11_ENTRIES(TREVAN11_NAME)};

// The Core entries are never looked for in the cloud library.
#define TREVAN11_CLOUD_NAME(slot, name, cloud, wide) cloud,
const char* const kCloudNames[] = {TREVAN11_ENTRIES(TREVAN11_CLOUD_NAME)};

const CloudFailure kCloudFailure = {"Missing D3D11", "Missing D3D11 entry point", 2};

void Select(const EntryTable& table) { std::memcpy(ActiveTable, table, sizeof ActiveTable); }

}  // namespace

void BindSystemLibrary() {
  g_systemLibrary = LoadSystemLibrary("d3d11.dll", kNames, SystemTable, TREVAN11_ENTRY_COUNT);
}

void BindCloudLibrary() {
  g_cloudLibrary = LoadCloudLibrary(g_settings.d3d11Path, kCloudNames, SystemTable, CloudTable,
                                    TREVAN11_ENTRY_COUNT, kCloudFailure);
}

void SelectActiveTable() {
  BindSystemLibrary();
  FillTracingTable();
  switch (BackendFor(Interposer::D3D11, g_settings.mode)) {
    case Backend::Platform: Select(SystemTable); break;
    case Backend::Tracing:
      Select(TracingTable);
      OpenTraceLog(LogNamePattern(Interposer::D3D11));
      break;
    case Backend::CloudLibrary:
      BindCloudLibrary();
      Select(CloudTable);
      break;
    case Backend::None: break;  // every slot stays empty
  }
}

}  // namespace zorva::d3d11
