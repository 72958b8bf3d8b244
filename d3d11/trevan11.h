// Process-wide state of Trevan11.
#pragma once

#include "d3d11/description.h"

/// An entry address per export, in slot order; null for an empty slot.
using EntryTable = void* [TREVAN11_ENTRY_COUNT];

// The exports' thunks read ActiveTable by name, hence C linkage.
extern "C" EntryTable ActiveTable;

namespace zorva::d3d11 {

/// Slot numbers by entry name, from the entry list.
enum class Slot : int {
#define TREVAN11_SLOT(slot, name, ...) name = slot,
  TREVAN11_ENTRIES(TREVAN11_SLOT)
#undef TREVAN11_SLOT
};

extern EntryTable SystemTable;   // d3d11.dll from the system directory
extern EntryTable TracingTable;  // the tracers of Logging mode
extern EntryTable CloudTable;    // the cloud runtime library, Core slots from d3d11.dll

/// Writes the five tracers into the TracingTable.
void FillTracingTable(void** table) noexcept;

}  // namespace zorva::d3d11
