// The tracers of Logging mode: each writes its line, then calls the
// platform function of the same slot with the host's arguments unchanged and
// returns its result unchanged. The two device creations then intercept the
// objects the platform made.
#include <d3d11.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "d3d11/description.h"
#include "d3d11/tracing/adapter.h"
#include "d3d11/tracing/context.h"
#include "d3d11/tracing/describe.h"
#include "d3d11/tracing/device.h"
#include "d3d11/tracing/draw_counts.h"
#include "d3d11/tracing/factory.h"
#include "d3d11/tracing/swap_chain.h"
#include "d3d11/tracing/tracing.h"
#include "interposer/session_header.h"
#include "log/kept_log.h"
#include "log/trace_log.h"
#include "tracing/hook_support.h"

namespace zorva::d3d11 {
namespace {

// The answer of an empty slot, as the exports give it.
constexpr HRESULT kEmptySlot = E_FAIL;

// What the library gave at set-up.
TracingSetup g_setup = {};

// Which rows and entries write their lines, from the selection at set-up;
// read only when there is one (every call writes its line otherwise, the
// tracing's tests' set-up too).
bool g_writes[static_cast<size_t>(HookedRow::Count)];
bool g_entryWrites[TREVAN11_ENTRY_COUNT];

// The rows' names and groups: the first of the calls the library's record
// knows (description.h), in the order of HookedRow.
constexpr size_t kRowCount = static_cast<size_t>(HookedRow::Count);
const KnownCall* const kRows = kKnownCalls;
static_assert(std::size(kKnownCalls) == kRowCount + TREVAN11_ENTRY_COUNT);

bool EntryWrites(Slot slot) {
  return !g_setup.selection.present || g_entryWrites[static_cast<int>(slot)];
}

// The adapter line of the session's header, at the first device a success
// makes in a timed log: the adapter as the game itself reads it
// (IDXGIDevice::GetAdapter, IDXGIAdapter::GetDesc), before the device is
// intercepted, so that no hook of ours is in these calls. The references
// the steps answer are given back.
std::atomic<bool> g_adapterTraced{false};

void TraceAdapterOf(ID3D11Device* device) {
  if (!device || !TraceTimes() || g_adapterTraced.exchange(true)) return;
  WithAdapterOf(device, [](IDXGIAdapter* adapter) {
    DXGI_ADAPTER_DESC desc = {};
    if (FAILED(adapter->lpVtbl->GetDesc(adapter, &desc))) return;
    desc.Description[std::size(desc.Description) - 1] = L'\0';
    char name[3 * std::size(desc.Description)];
    if (WideCharToMultiByte(CP_UTF8, 0, desc.Description, -1, name, sizeof name, nullptr,
                            nullptr) <= 0) {
      name[0] = '\0';
    }
    for (char* c = name; *c; ++c) {
      if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f) *c = '?';
    }
    TraceLine(
        "Session: Adapter %s, vendor 0x%04X, device 0x%04X, %llu MiB dedicated video memory\n",
        name, desc.VendorId, desc.DeviceId,
        static_cast<unsigned long long>(desc.DedicatedVideoMemory / (1024 * 1024)));
  });
}

template <typename Fn>
Fn SystemEntry(Slot slot) {
  return reinterpret_cast<Fn>(g_setup.systemTable[static_cast<int>(slot)]);
}

HRESULT WINAPI TracedD3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType,
                                       HMODULE software, UINT flags,
                                       const D3D_FEATURE_LEVEL* featureLevels, UINT levelCount,
                                       UINT sdkVersion, ID3D11Device** device,
                                       D3D_FEATURE_LEVEL* featureLevel,
                                       ID3D11DeviceContext** context) noexcept {
  TraceSessionHeader();
  if (EntryWrites(Slot::D3D11CreateDevice)) TraceLine("D3D11CreateDevice()\n");
  auto platform = SystemEntry<PFN_D3D11_CREATE_DEVICE>(Slot::D3D11CreateDevice);
  if (!platform) return kEmptySlot;
  const HRESULT result = platform(adapter, driverType, software, flags, featureLevels, levelCount,
                                  sdkVersion, device, featureLevel, context);
  ID3D11Device* createdDevice = CreatedBy(result, device);
  if (createdDevice) {
    SessionCounters::CountDevice();
    TraceAdapterOf(createdDevice);
    InterceptDevice(createdDevice);
    InterceptFactoryOf(createdDevice);
  }
  if (ID3D11DeviceContext* created = CreatedBy(result, context)) {
    InterceptContext(created, createdDevice);
  }
  return result;
}

HRESULT WINAPI TracedD3D11CreateDeviceAndSwapChain(
    IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software, UINT flags,
    const D3D_FEATURE_LEVEL* featureLevels, UINT levelCount, UINT sdkVersion,
    const DXGI_SWAP_CHAIN_DESC* swapChainDesc, IDXGISwapChain** swapChain, ID3D11Device** device,
    D3D_FEATURE_LEVEL* featureLevel, ID3D11DeviceContext** context) noexcept {
  TraceSessionHeader();
  if (EntryWrites(Slot::D3D11CreateDeviceAndSwapChain))
    TraceLine("D3D11CreateDeviceAndSwapChain()\n");
  auto platform =
      SystemEntry<PFN_D3D11_CREATE_DEVICE_AND_SWAP_CHAIN>(Slot::D3D11CreateDeviceAndSwapChain);
  if (!platform) return kEmptySlot;
  const HRESULT result =
      platform(adapter, driverType, software, flags, featureLevels, levelCount, sdkVersion,
               swapChainDesc, swapChain, device, featureLevel, context);
  // No factory discovery on this path: its swap chain exists already.
  if (IDXGISwapChain* created = CreatedBy(result, swapChain)) InterceptSwapChain(created);
  ID3D11Device* createdDevice = CreatedBy(result, device);
  TraceAdapterOf(createdDevice);
  if (createdDevice) {
    SessionCounters::CountDevice();
    InterceptDevice(createdDevice);
  }
  if (ID3D11DeviceContext* created = CreatedBy(result, context)) {
    InterceptContext(created, createdDevice);
  }
  return result;
}

#ifdef __x86_64__
// The layered-device entries are not published; every parameter of theirs is
// taken and passed on as a whole register-sized value, so no bit changes.
using Word = uintptr_t;
using CoreCreateLayeredDeviceFn = HRESULT(WINAPI*)(Word, Word, Word, Word, Word);
using CoreGetLayeredDeviceSizeFn = SIZE_T(WINAPI*)(Word, Word);
using CoreRegisterLayersFn = HRESULT(WINAPI*)(Word, Word);

HRESULT WINAPI TracedD3D11CoreCreateLayeredDevice(Word a, Word b, Word c, Word d, Word e) noexcept {
  TraceSessionHeader();
  if (EntryWrites(Slot::D3D11CoreCreateLayeredDevice))
    TraceLine("D3D11CoreCreateLayeredDevice()\n");
  auto platform = SystemEntry<CoreCreateLayeredDeviceFn>(Slot::D3D11CoreCreateLayeredDevice);
  return platform ? platform(a, b, c, d, e) : kEmptySlot;
}

SIZE_T WINAPI TracedD3D11CoreGetLayeredDeviceSize(Word a, Word b) noexcept {
  TraceSessionHeader();
  if (EntryWrites(Slot::D3D11CoreGetLayeredDeviceSize))
    TraceLine("D3D11CoreGetLayeredDeviceSize()\n");
  auto platform = SystemEntry<CoreGetLayeredDeviceSizeFn>(Slot::D3D11CoreGetLayeredDeviceSize);
  // E_FAIL widened with its sign, as the export answers an empty slot.
  return platform ? platform(a, b) : static_cast<SIZE_T>(static_cast<int64_t>(kEmptySlot));
}

HRESULT WINAPI TracedD3D11CoreRegisterLayers(Word a, Word b) noexcept {
  TraceSessionHeader();
  if (EntryWrites(Slot::D3D11CoreRegisterLayers)) TraceLine("CoreRegisterLayers()\n");
  auto platform = SystemEntry<CoreRegisterLayersFn>(Slot::D3D11CoreRegisterLayers);
  return platform ? platform(a, b) : kEmptySlot;
}
#endif

}  // namespace

bool Writes(HookedRow row) noexcept {
  return !g_setup.selection.present || g_writes[static_cast<size_t>(row)];
}

bool RowHooked(const Replacement& row) noexcept {
  if (!row.name || !g_setup.selection.present) return true;
  for (size_t i = 0; i < kRowCount; ++i) {
    if (std::strcmp(kRows[i].name, row.name) == 0) return g_writes[i];
  }
  return true;
}

bool RowHookedOrContexts(const Replacement& row) noexcept {
  return row.group == static_cast<uint8_t>(CallGroup::Contexts) || RowHooked(row);
}

// On 32-bit Windows the layered-device entries are __stdcall, and the callee
// removes its arguments; their argument counts are not published and differ
// between platforms (Wine's D3D11CoreRegisterLayers takes none, and Wine's
// dxgi calls it with none, Windows' takes two). A C++ tracer with a fixed
// signature would remove bytes its caller never pushed. So these tracers are
// trampolines (layered_tracers.S) that leave the stack alone and jump to the
// platform's entry; this writes the line and names that entry. On 64-bit the
// caller removes its arguments, so the C++ tracers above are exact there.
// The entries that only write their line (LINE in entries.h: among them
// D3D11CoreCreateDevice, whose count differs between Wine and DXVK too)
// are such trampolines on both architectures.
extern "C" void* __cdecl TraceEntryLine(int slot) noexcept {
  if (slot < 0 || slot >= TREVAN11_ENTRY_COUNT) return nullptr;
  TraceSessionHeader();
  if (EntryWrites(static_cast<Slot>(slot))) TraceLine("%s", kEntries[slot].line);
  return g_setup.systemTable[slot];
}

#define TREVAN11_LINE_TRACER_CPP(name)
#define TREVAN11_LINE_TRACER_LINE(name) extern "C" void Traced##name();
#ifdef __i386__
#define TREVAN11_LINE_TRACER_LAYERED(name) extern "C" void Traced##name();
#else
#define TREVAN11_LINE_TRACER_LAYERED(name)
#endif
#define TREVAN11_LINE_TRACER(slot, name, ordinal, exported, argbytes, answer, answerText, cloud, \
                             fallback, tracer, line)                                             \
  TREVAN11_LINE_TRACER_##tracer(name)
TREVAN11_ENTRIES(TREVAN11_LINE_TRACER)
#undef TREVAN11_LINE_TRACER

// Slot i gets the tracer of entry i: Traced + the entry's name.
void SetUpTracing(const TracingSetup& setup, void** tracingTable) noexcept {
  g_setup = setup;
  const CallSelection& selection = setup.selection;
  for (size_t i = 0; i < kRowCount; ++i) {
    g_writes[i] = !selection.present || Selected(selection, kRows[i].name, kRows[i].group);
  }
  for (int slot = 0; slot < TREVAN11_ENTRY_COUNT; ++slot) {
    const char* name = kEntries[slot].name;
    g_entryWrites[slot] =
        !selection.present || (name && Selected(selection, name, CallGroup::Entries));
  }
  SetUpDrawCounts(setup.countDraws, setup.fullFrames, setup.sessionCounters);
#define TREVAN11_TRACER(slot, name, ...) \
  tracingTable[slot] = reinterpret_cast<void*>(&Traced##name);
  TREVAN11_ENTRIES(TREVAN11_TRACER)
#undef TREVAN11_TRACER
}

}  // namespace zorva::d3d11
