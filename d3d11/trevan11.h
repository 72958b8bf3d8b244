// Process-wide state of Trevan11 and the operations of its attach.
#pragma once

#include <windows.h>

#include "d3d11/description.h"

/// An entry address per export, in slot order; null for an empty slot.
using EntryTable = void* [TREVAN11_ENTRY_COUNT];

// The exports' thunks read ActiveTable by name, hence C linkage.
extern "C" EntryTable ActiveTable;

namespace zorva::d3d11 {

/// Slot numbers by entry name, from the entry list.
enum class Slot : int {
#define TREVAN11_SLOT(slot, name, cloud, wide) name = slot,
  TREVAN11_ENTRIES(TREVAN11_SLOT)
#undef TREVAN11_SLOT
};

extern EntryTable SystemTable;   // d3d11.dll from the system directory
extern EntryTable TracingTable;  // the tracers of Logging mode
extern EntryTable CloudTable;    // the cloud runtime library, Core slots from d3d11.dll
extern HMODULE g_systemLibrary;
extern HMODULE g_cloudLibrary;

/// Binds d3d11.dll and fills the ActiveTable for the settings' mode; in the
/// cloud modes it may end the process instead (message box, exit code 2).
void SelectActiveTable() noexcept;
void BindSystemLibrary() noexcept;
void BindCloudLibrary() noexcept;

/// Writes the five tracers into the TracingTable.
void FillTracingTable() noexcept;

}  // namespace zorva::d3d11
