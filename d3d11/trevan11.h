// Process-wide state of Trevan11.
#pragma once

#include "d3d11/description.h"

/// An entry address per export, in slot order; null for an empty slot.
using EntryTable = void* [TREVAN11_ENTRY_COUNT];

// The exports' thunks read ActiveTable by name, hence C linkage.
extern "C" EntryTable ActiveTable;

namespace zorva::d3d11 {

extern EntryTable SystemTable;   // d3d11.dll from the system directory
extern EntryTable TracingTable;  // the tracers of Logging mode
extern EntryTable CloudTable;    // the cloud runtime library, Core slots from d3d11.dll

}  // namespace zorva::d3d11
