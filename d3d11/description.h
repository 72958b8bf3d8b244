// Trevan11 as data: its entry points and what sets it apart from Trevan9.
#pragma once

#include "d3d11/entries.h"
#include "d3d11/tracing/hooked_methods.h"
#include "interposer/library.h"

namespace zorva::d3d11 {

/// Slot numbers by entry name, from the entry list.
enum class Slot : int {
#define TREVAN11_SLOT(slot, name, ...) name = slot,
  TREVAN11_ENTRIES(TREVAN11_SLOT)
#undef TREVAN11_SLOT
};

ZORVA_ENTRY_LIST(TREVAN11_ENTRIES, TREVAN11_ENTRY_COUNT);

/// Every entry of Trevan11 is of the Entries group.
constexpr CallGroup EntryGroup(const char*) { return CallGroup::Entries; }

/// Every call Trevan11 can trace, by the name its line logs: the hooked
/// methods' rows, then the entries.
#define ZORVA_D3D11_KNOWN_ROW(I, method, at, group) KnownCall{#I "::" #method, CallGroup::group},
inline constexpr KnownCall kKnownCalls[] = {ZORVA_D3D11_HOOKED_METHODS(ZORVA_D3D11_KNOWN_ROW)
                                                TREVAN11_ENTRIES(ZORVA_KNOWN_ENTRY)};
#undef ZORVA_D3D11_KNOWN_ROW

/// Local is Cloud here; the layered-device entries stay with d3d11.dll in
/// the cloud modes, and the others without a twin in the cloud library
/// (entries.h says why).
inline constexpr LibraryDescription kTrevan11 = {
    "Trevan11",
    "d3d11.dll",
    "Cloud/Vessor/D3D11",
    &Settings::d3d11Path,
    "ZorvaD3D11_%05d.log",
    "Missing D3D11",
    "Missing D3D11 entry point",
    2,
    Backend::CloudLibrary,
    "traces calls",
    "device creation",
    kEntries,
    TREVAN11_ENTRY_COUNT,
    kKnownCalls,
    sizeof kKnownCalls / sizeof kKnownCalls[0],
};

}  // namespace zorva::d3d11
