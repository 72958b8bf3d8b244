// Trevan9 as data: its entry points and what sets it apart from Trevan11.
#pragma once

#include "d3d9/entries.h"
#include "interposer/library.h"

namespace zorva::d3d9 {

ZORVA_ENTRY_LIST(TREVAN9_ENTRIES, TREVAN9_ENTRY_COUNT);

/// Local is System here; the cloud runtime library serves the seed's eleven
/// entries, and the others when it has their twins (entries.h).
inline constexpr LibraryDescription kTrevan9 = {
    "Trevan9",
    "d3d9.dll",
    "Cloud/Vessor/D3D9",
    &Settings::d3d9Path,
    "ZorvaD3D9_%05d.log",
    "Missing D3D9",
    "Missing D3D9 entry point",
    3,
    Backend::System,
    "logs its attach and detach",
    "every call",
    kEntries,
    TREVAN9_ENTRY_COUNT,
};

}  // namespace zorva::d3d9
