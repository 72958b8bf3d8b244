// Trevan9's tables, its forwarders of Logging mode and its state.
#include "d3d9/description.h"
#include "interposer/library_main.h"

using EntryTable = void* [TREVAN9_ENTRY_COUNT];

// The thunks read both tables by name, hence C linkage: the exports read
// the ActiveTable, the forwarders of Logging mode the SystemTable.
extern "C" {
EntryTable ActiveTable = {};
EntryTable SystemTable = {};

// The forwarders, defined in exports.S.
#define TREVAN9_FORWARDER(slot, name, ...) void Forward##name();
TREVAN9_ENTRIES(TREVAN9_FORWARDER)
#undef TREVAN9_FORWARDER
}

namespace zorva {
namespace d3d9 {
namespace {

EntryTable LoggingTable = {};
EntryTable CloudTable = {};

// Slot i gets the forwarder of entry i, which passes the call on, unchanged
// and without a frame, through the SystemTable's slot i.
void FillLoggingTable(void** table) noexcept {
#define TREVAN9_FORWARDER(slot, name, ...) table[slot] = reinterpret_cast<void*>(&Forward##name);
  TREVAN9_ENTRIES(TREVAN9_FORWARDER)
#undef TREVAN9_FORWARDER
}

}  // namespace
}  // namespace d3d9

LibraryState g_library = {d3d9::kTrevan9,   SystemTable, d3d9::LoggingTable,
                          d3d9::CloudTable, ActiveTable, &d3d9::FillLoggingTable};

}  // namespace zorva
