// The entries of call tracing: the creating entries' tracers, which write
// their line (as an entry's line is, without the object: the device's
// creation names the device) and intercept what the platform made; the markers' tracers,
// which write the game's text; and the set-up that puts them, the line
// trampolines and the silent forwarders into the table of Logging mode.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <iterator>

#include "d3d9/description.h"
#include "d3d9/tracing/describe.h"
#include "d3d9/tracing/tracing.h"
#include "interposer/session_header.h"
#include "log/trace_log.h"
#include "tracing/hook_support.h"

// The trampolines and forwarders of entries.S.
extern "C" {
#define TREVAN9_TRAMPOLINES(slot, name, ...) \
  void Forward##name();                      \
  void Line##name();
TREVAN9_ENTRIES(TREVAN9_TRAMPOLINES)
#undef TREVAN9_TRAMPOLINES
}

namespace zorva::d3d9 {

bool g_traced[static_cast<size_t>(Row::Count)] = {};

namespace {

TracingSetup g_setup = {};

// Whether each entry's line is written, by slot.
bool g_entryTraced[TREVAN9_ENTRY_COUNT] = {};

// The slots of the entries that have tracers of their own here.
#define TREVAN9_SLOT_CONSTANT(slot, name, ...) constexpr int k##name = slot;
TREVAN9_ENTRIES(TREVAN9_SLOT_CONSTANT)
#undef TREVAN9_SLOT_CONSTANT

template <typename Fn>
Fn SystemEntry(int slot) {
  return reinterpret_cast<Fn>(g_setup.systemTable[slot]);
}

// The mark of OwnCall: a slot of the platform's thread storage, taken at
// set-up (no C++ thread_local: its storage is allocated on first use, and
// a failure there ends the process); without a slot nothing is marked.
DWORD g_ownCall = TLS_OUT_OF_INDEXES;

// The adapter line of the session's header, at the first Direct3D object
// a timed log sees: the adapter as the game reads it, asked before the
// object is intercepted, so that no hook of ours is in the call.
std::atomic<bool> g_adapterTraced{false};

void TraceAdapterOf(IDirect3D9* d3d) {
  if (!d3d || !TraceTimes() || g_adapterTraced.exchange(true)) return;
  D3DADAPTER_IDENTIFIER9 id = {};
  if (FAILED(d3d->lpVtbl->GetAdapterIdentifier(d3d, D3DADAPTER_DEFAULT, 0, &id))) return;
  id.Description[sizeof id.Description - 1] = '\0';
  // The platform's text is in the ANSI code page: UTF-8 as every line.
  wchar_t wide[MAX_DEVICE_IDENTIFIER_STRING];
  char name[3 * MAX_DEVICE_IDENTIFIER_STRING];
  if (MultiByteToWideChar(CP_ACP, 0, id.Description, -1, wide, MAX_DEVICE_IDENTIFIER_STRING) <= 0 ||
      WideCharToMultiByte(CP_UTF8, 0, wide, -1, name, sizeof name, nullptr, nullptr) <= 0) {
    name[0] = '\0';
  }
  for (char* c = name; *c; ++c) {
    if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f) *c = '?';
  }
  TraceLine("Session: Adapter %s, vendor 0x%04lX, device 0x%04lX\n", name,
            static_cast<unsigned long>(id.VendorId), static_cast<unsigned long>(id.DeviceId));
}

// A Direct3D object the platform made: its adapter completes the header,
// before the entry's line.
template <typename Object>
void Adapter(Object* object) {
  if (object) TraceAdapterOf(reinterpret_cast<IDirect3D9*>(object));
}

template <typename Object>
void Made(Object* object) {
  if (object) InterceptDirect3D(reinterpret_cast<IDirect3D9*>(object));
}

IDirect3D9* WINAPI TracedDirect3DCreate9(UINT sdkVersion) noexcept {
  TraceSessionHeader();
  auto platform = SystemEntry<IDirect3D9*(WINAPI*)(UINT)>(kDirect3DCreate9);
  IDirect3D9* d3d = platform ? platform(sdkVersion) : nullptr;
  Adapter(d3d);
  if (g_entryTraced[kDirect3DCreate9]) {
    TraceLine("Direct3DCreate9(%d)\n", Signed(sdkVersion));
  }
  Made(d3d);
  return d3d;
}

HRESULT WINAPI TracedDirect3DCreate9Ex(UINT sdkVersion, IDirect3D9Ex** d3d) noexcept {
  TraceSessionHeader();
  auto platform = SystemEntry<HRESULT(WINAPI*)(UINT, IDirect3D9Ex**)>(kDirect3DCreate9Ex);
  const HRESULT result = platform ? platform(sdkVersion, d3d) : TREVAN9_D3DERR_NOTAVAILABLE;
  Adapter(CreatedBy(result, d3d));
  if (g_entryTraced[kDirect3DCreate9Ex]) {
    TraceLine("Direct3DCreate9Ex(%d)%s\n", Signed(sdkVersion), FailureText(result).c_str());
  }
  Made(CreatedBy(result, d3d));
  return result;
}

IDirect3D9* WINAPI TracedDirect3DCreate9On12(UINT sdkVersion, void* args, UINT count) noexcept {
  TraceSessionHeader();
  auto platform = SystemEntry<IDirect3D9*(WINAPI*)(UINT, void*, UINT)>(kDirect3DCreate9On12);
  IDirect3D9* d3d = platform ? platform(sdkVersion, args, count) : nullptr;
  Adapter(d3d);
  if (g_entryTraced[kDirect3DCreate9On12]) {
    TraceLine("Direct3DCreate9On12(%d, %p, %d)\n", Signed(sdkVersion),
              static_cast<const void*>(args), Signed(count));
  }
  Made(d3d);
  return d3d;
}

HRESULT WINAPI TracedDirect3DCreate9On12Ex(UINT sdkVersion, void* args, UINT count,
                                           IDirect3D9Ex** d3d) noexcept {
  TraceSessionHeader();
  auto platform =
      SystemEntry<HRESULT(WINAPI*)(UINT, void*, UINT, IDirect3D9Ex**)>(kDirect3DCreate9On12Ex);
  const HRESULT result =
      platform ? platform(sdkVersion, args, count, d3d) : TREVAN9_D3DERR_NOTAVAILABLE;
  Adapter(CreatedBy(result, d3d));
  if (g_entryTraced[kDirect3DCreate9On12Ex]) {
    TraceLine("Direct3DCreate9On12Ex(%d, %p, %d)%s\n", Signed(sdkVersion),
              static_cast<const void*>(args), Signed(count), FailureText(result).c_str());
  }
  Made(CreatedBy(result, d3d));
  return result;
}

// The markers: the game's own text, as it set it.
int WINAPI TracedD3DPERF_BeginEvent(D3DCOLOR color, const wchar_t* name) noexcept {
  TraceSessionHeader();
  TraceLine("D3DPERF_BeginEvent(0x%08lX, %s)\n", static_cast<unsigned long>(color),
            MarkerText(name).c_str());
  auto platform = SystemEntry<int(WINAPI*)(D3DCOLOR, const wchar_t*)>(kD3DPERF_BeginEvent);
  return platform ? platform(color, name) : -1;
}

int WINAPI TracedD3DPERF_EndEvent() noexcept {
  TraceSessionHeader();
  TraceLine("D3DPERF_EndEvent()\n");
  auto platform = SystemEntry<int(WINAPI*)()>(kD3DPERF_EndEvent);
  return platform ? platform() : -1;
}

void WINAPI TracedD3DPERF_SetMarker(D3DCOLOR color, const wchar_t* name) noexcept {
  TraceSessionHeader();
  TraceLine("D3DPERF_SetMarker(0x%08lX, %s)\n", static_cast<unsigned long>(color),
            MarkerText(name).c_str());
  auto platform = SystemEntry<void(WINAPI*)(D3DCOLOR, const wchar_t*)>(kD3DPERF_SetMarker);
  if (platform) platform(color, name);
}

void WINAPI TracedD3DPERF_SetRegion(D3DCOLOR color, const wchar_t* name) noexcept {
  TraceSessionHeader();
  TraceLine("D3DPERF_SetRegion(0x%08lX, %s)\n", static_cast<unsigned long>(color),
            MarkerText(name).c_str());
  auto platform = SystemEntry<void(WINAPI*)(D3DCOLOR, const wchar_t*)>(kD3DPERF_SetRegion);
  if (platform) platform(color, name);
}

BOOL CALLBACK TakeOwnCallSlot(PINIT_ONCE, PVOID, PVOID*) {
  g_ownCall = TlsAlloc();
  return TRUE;
}

}  // namespace

// The line trampolines of entries.S call this (cdecl on 32-bit): it writes
// the entry's line, after the session's header at the first, and gives the
// system library's entry to jump to.
extern "C" void* __cdecl TraceEntryLine(int slot) noexcept {
  if (slot < 0 || slot >= TREVAN9_ENTRY_COUNT) return nullptr;
  TraceSessionHeader();
  TraceLine("%s", kEntries[slot].line);
  return g_setup.systemTable[slot];
}

OwnCall::OwnCall() noexcept {
  if (g_ownCall != TLS_OUT_OF_INDEXES) TlsSetValue(g_ownCall, reinterpret_cast<void*>(1));
}
OwnCall::~OwnCall() {
  if (g_ownCall != TLS_OUT_OF_INDEXES) TlsSetValue(g_ownCall, nullptr);
}
bool OwnCall::Running() noexcept {
  return g_ownCall != TLS_OUT_OF_INDEXES && TlsGetValue(g_ownCall);
}

namespace {

// Each row's logged name, in row order.
#define ZORVA_ROW_NAME(I, method, at, group) #I "::" #method,
constexpr const char* kRowNames[] = {ZORVA_D3D9_HOOKED_METHODS(ZORVA_ROW_NAME)};
#undef ZORVA_ROW_NAME
static_assert(std::size(kRowNames) == static_cast<size_t>(Row::Count));

constexpr Row kHandingOn[] = {Row::IDirect3D9_CreateDevice, Row::IDirect3D9Ex_CreateDeviceEx,
                              Row::IDirect3DDevice9_CreateAdditionalSwapChain,
                              Row::IDirect3DDevice9_GetSwapChain};

}  // namespace

bool RowHooked(const Replacement& row) noexcept {
  if (!row.name) return true;
  for (size_t i = 0; i < std::size(kRowNames); ++i) {
    if (std::strcmp(kRowNames[i], row.name) != 0) continue;
    for (Row handing : kHandingOn) {
      if (static_cast<size_t>(handing) == i) return true;
    }
    return g_traced[i];
  }
  return true;
}

void SetUpTracing(const TracingSetup& setup, void** table) noexcept {
  g_setup = setup;
  static INIT_ONCE slot = INIT_ONCE_STATIC_INIT;
  InitOnceExecuteOnce(&slot, TakeOwnCallSlot, nullptr, nullptr);

#define ZORVA_ROW_SELECTED(I, method, at, group)     \
  g_traced[static_cast<size_t>(Row::I##_##method)] = \
      Selected(g_setup.selection, #I "::" #method, CallGroup::group);
  ZORVA_D3D9_HOOKED_METHODS(ZORVA_ROW_SELECTED)
#undef ZORVA_ROW_SELECTED

  for (int i = 0; i < TREVAN9_ENTRY_COUNT; ++i) {
    const Entry& entry = kEntries[i];
    g_entryTraced[i] =
        entry.name && Selected(g_setup.selection, entry.name, EntryGroup(entry.name));
  }
  // Every entry: its line's trampoline where selected, else its silent
  // forwarder; then the tracers of the creating entries in any case, and
  // of the markers where selected.
#define TREVAN9_ENTRY_TABLE(slot, name, ...)                               \
  table[slot] = g_entryTraced[slot] ? reinterpret_cast<void*>(&Line##name) \
                                    : reinterpret_cast<void*>(&Forward##name);
  TREVAN9_ENTRIES(TREVAN9_ENTRY_TABLE)
#undef TREVAN9_ENTRY_TABLE
  table[kDirect3DCreate9] = reinterpret_cast<void*>(&TracedDirect3DCreate9);
  table[kDirect3DCreate9Ex] = reinterpret_cast<void*>(&TracedDirect3DCreate9Ex);
  table[kDirect3DCreate9On12] = reinterpret_cast<void*>(&TracedDirect3DCreate9On12);
  table[kDirect3DCreate9On12Ex] = reinterpret_cast<void*>(&TracedDirect3DCreate9On12Ex);
  if (g_entryTraced[kD3DPERF_BeginEvent]) {
    table[kD3DPERF_BeginEvent] = reinterpret_cast<void*>(&TracedD3DPERF_BeginEvent);
  }
  if (g_entryTraced[kD3DPERF_EndEvent]) {
    table[kD3DPERF_EndEvent] = reinterpret_cast<void*>(&TracedD3DPERF_EndEvent);
  }
  if (g_entryTraced[kD3DPERF_SetMarker]) {
    table[kD3DPERF_SetMarker] = reinterpret_cast<void*>(&TracedD3DPERF_SetMarker);
  }
  if (g_entryTraced[kD3DPERF_SetRegion]) {
    table[kD3DPERF_SetRegion] = reinterpret_cast<void*>(&TracedD3DPERF_SetRegion);
  }
}

}  // namespace zorva::d3d9
