// Trevan9's tables, its entries of Logging mode, its cloud adaptors and its
// state.
#include <d3d9.h>

#include "d3d9/description.h"
#include "d3d9/tracing/tracing.h"
#include "interposer/library_main.h"

using EntryTable = void* [TREVAN9_ENTRY_COUNT];

// The thunks read both tables by name, hence C linkage: the exports read
// the ActiveTable, the entries of Logging mode (tracing/entries.S) the
// SystemTable.
extern "C" {
EntryTable ActiveTable = {};
EntryTable SystemTable = {};

// The forwarders of Logging mode, defined in tracing/entries.S.
#define TREVAN9_FORWARDER(slot, name, ...) void Forward##name();
TREVAN9_ENTRIES(TREVAN9_FORWARDER)
#undef TREVAN9_FORWARDER
}

namespace zorva {
namespace d3d9 {
namespace {

EntryTable LoggingTable = {};
EntryTable CloudTable = {};

// Without "Cloud/Log/Calls", slot i gets the Logging entry of entry i,
// which passes the call on, unchanged and without a frame, through the
// SystemTable's slot i: the log records the library's own events only. With
// it, the entries of call tracing, for what the selection names.
void FillLoggingTable(void** table) noexcept {
  const Settings& settings = LibrarySettings();
  if (settings.logCalls) {
    SetUpTracing({SystemTable, SelectCalls(settings.logCalls)}, table);
    return;
  }
#define TREVAN9_FORWARDER(slot, name, ...) table[slot] = reinterpret_cast<void*>(&Forward##name);
  TREVAN9_ENTRIES(TREVAN9_FORWARDER)
#undef TREVAN9_FORWARDER
}

// The cloud library without On12 twins creates through its Direct3DCreate9
// and Direct3DCreate9Ex, the override list left aside (as DXVK does). They
// are C++ with the On12 signatures, so that on 32-bit the host's twelve and
// sixteen bytes are removed, not the four and eight of the calls they make.
// Both twins they call are required ones, bound before any call can come.
constexpr int kCreate9 = 0;
constexpr int kCreate9Ex = 1;
static_assert(kEntries[kCreate9].cloud == CloudTwin::Required &&
              kEntries[kCreate9Ex].cloud == CloudTwin::Required);
// The fallbacks that the entry list names are those two, for the On12 pair.
constexpr bool FallbacksAreCreate9() {
  for (const Entry& entry : kEntries) {
    if (entry.fallback == -1) continue;
    if (entry.fallback != kCreate9 && entry.fallback != kCreate9Ex) return false;
    if (entry.argBytes != (entry.fallback == kCreate9 ? 12 : 16)) return false;
  }
  return true;
}
static_assert(FallbacksAreCreate9(), "an entry names a fallback that no adaptor serves");

IDirect3D9* WINAPI Create9On12ViaCreate9(UINT sdkVersion, void*, UINT) noexcept {
  using Fn = IDirect3D9*(WINAPI*)(UINT);
  return reinterpret_cast<Fn>(CloudTable[kCreate9])(sdkVersion);
}

HRESULT WINAPI Create9On12ExViaCreate9Ex(UINT sdkVersion, void*, UINT,
                                         IDirect3D9Ex** object) noexcept {
  using Fn = HRESULT(WINAPI*)(UINT, IDirect3D9Ex**);
  return reinterpret_cast<Fn>(CloudTable[kCreate9Ex])(sdkVersion, object);
}

// What serves an entry whose On12 twin is absent: the adaptor onto the
// fallback slot that the entry list names.
void* CloudAdaptor(int slot) noexcept {
  if (slot < 0 || slot >= TREVAN9_ENTRY_COUNT) return nullptr;
  switch (kEntries[slot].fallback) {
    case kCreate9: return reinterpret_cast<void*>(&Create9On12ViaCreate9);
    case kCreate9Ex: return reinterpret_cast<void*>(&Create9On12ExViaCreate9Ex);
    default: return nullptr;
  }
}

}  // namespace
}  // namespace d3d9

LibraryState g_library = {d3d9::kTrevan9,     SystemTable, d3d9::LoggingTable,
                          d3d9::CloudTable,   ActiveTable, &d3d9::FillLoggingTable,
                          &d3d9::CloudAdaptor};

}  // namespace zorva
