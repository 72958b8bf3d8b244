// The tracers of the two device creations, in front of stand-ins for the
// platform's functions: every argument and the result pass through, and
// only what a successful creation put behind the out-pointers is
// intercepted. The layered-device tracers pass everything on and leave the
// host's stack as the platform's entry leaves it, whatever its argument count. (Wine clears the
// out-pointers of a failed creation, so the real runtime cannot show the last point.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "d3d11/description.h"
#include "d3d11/tracing/context.h"
#include "d3d11/tracing/device.h"
#include "d3d11/tracing/factory.h"
#include "d3d11/tracing/swap_chain.h"
#include "d3d11/tracing/tracing.h"
#include "interception/tests/fake_com.h"
#include "interception/tests/test_log.h"
#include "interposer/session_header.h"
#include "interposer/tests/host_support.h"

namespace zorva::d3d11 {

namespace {

// The tables the tracers are given and fill, as the library's own
// (library.cpp).
void* SystemTable[TREVAN11_ENTRY_COUNT] = {};
void* TracingTable[TREVAN11_ENTRY_COUNT] = {};

using testing::EndLog;
using testing::Entries;
using testing::Fake;
using testing::FakeTable;
using testing::StartLog;

void Unexpected() { ADD_FAILURE() << "a method the test did not set was called"; }
void* const kUnexpected = reinterpret_cast<void*>(&Unexpected);

// What the platform's function received, and what it answers.
std::vector<uintptr_t> g_received;
HRESULT g_result = S_OK;
Fake* g_swapChain = nullptr;
Fake* g_device = nullptr;
Fake* g_context = nullptr;

template <typename Object>
void Give(Object** out, Fake* object) {
  if (out) *out = reinterpret_cast<Object*>(object);
}

HRESULT WINAPI FakeCreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE type, HMODULE software,
                                UINT flags, const D3D_FEATURE_LEVEL* levels, UINT count, UINT sdk,
                                ID3D11Device** device, D3D_FEATURE_LEVEL* level,
                                ID3D11DeviceContext** context) {
  g_received = {(uintptr_t)adapter,
                (uintptr_t)type,
                (uintptr_t)software,
                flags,
                (uintptr_t)levels,
                count,
                sdk,
                (uintptr_t)device,
                (uintptr_t)level,
                (uintptr_t)context};
  Give(device, g_device);
  Give(context, g_context);
  return g_result;
}

HRESULT WINAPI FakeCreateDeviceAndSwapChain(IDXGIAdapter* adapter, D3D_DRIVER_TYPE type,
                                            HMODULE software, UINT flags,
                                            const D3D_FEATURE_LEVEL* levels, UINT count, UINT sdk,
                                            const DXGI_SWAP_CHAIN_DESC* desc,
                                            IDXGISwapChain** swapChain, ID3D11Device** device,
                                            D3D_FEATURE_LEVEL* level,
                                            ID3D11DeviceContext** context) {
  g_received = {(uintptr_t)adapter,
                (uintptr_t)type,
                (uintptr_t)software,
                flags,
                (uintptr_t)levels,
                count,
                sdk,
                (uintptr_t)desc,
                (uintptr_t)swapChain,
                (uintptr_t)device,
                (uintptr_t)level,
                (uintptr_t)context};
  Give(swapChain, g_swapChain);
  Give(device, g_device);
  Give(context, g_context);
  return g_result;
}

// The factory behind a device: its IDXGIDevice, the adapter, the factory.
Fake* g_adapter = nullptr;
Fake* g_factory = nullptr;

HRESULT STDMETHODCALLTYPE FakeGetAdapter(IDXGIDevice*, IDXGIAdapter** out) {
  InterlockedIncrement(&g_adapter->refs);
  *out = g_adapter->As<IDXGIAdapter>();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeGetParent(IDXGIAdapter*, REFIID, void** out) {
  InterlockedIncrement(&g_factory->refs);
  *out = g_factory;
  return S_OK;
}

// One implementation of each interface, each with the first of its kind
// intercepted already, so that the objects of a test are only led to the
// forwarding tables there are and ask nothing but what the tracers ask.
struct Platform {
  ID3D11DeviceVtbl* deviceTable =
      FakeTable<ID3D11DeviceVtbl, ID3D11Device>(ZORVA_TABLE_LENGTH(ID3D11DeviceVtbl), kUnexpected);
  ID3D11DeviceContextVtbl* contextTable = FakeTable<ID3D11DeviceContextVtbl, ID3D11DeviceContext>(
      ZORVA_TABLE_LENGTH(ID3D11DeviceContextVtbl), kUnexpected);
  IDXGISwapChainVtbl* swapChainTable = FakeTable<IDXGISwapChainVtbl, IDXGISwapChain>(
      ZORVA_TABLE_LENGTH(IDXGISwapChainVtbl), kUnexpected);
  IDXGIFactoryVtbl* factoryTable =
      FakeTable<IDXGIFactoryVtbl, IDXGIFactory>(ZORVA_TABLE_LENGTH(IDXGIFactoryVtbl), kUnexpected);
  IDXGIDeviceVtbl* dxgiDeviceTable =
      FakeTable<IDXGIDeviceVtbl, IDXGIDevice>(ZORVA_TABLE_LENGTH(IDXGIDeviceVtbl), kUnexpected);
  IDXGIAdapterVtbl* adapterTable =
      FakeTable<IDXGIAdapterVtbl, IDXGIAdapter>(ZORVA_TABLE_LENGTH(IDXGIAdapterVtbl), kUnexpected);
  Fake adapter{Entries(adapterTable)};

  Platform() {
    factoryTable->SetPrivateData = testing::FakeSetPrivateData<IDXGIFactory>;
    factoryTable->GetPrivateData = testing::FakeGetPrivateData<IDXGIFactory>;
    dxgiDeviceTable->GetAdapter = &FakeGetAdapter;
    adapterTable->GetParent = &FakeGetParent;
    g_adapter = &adapter;
    static Fake device(Entries(deviceTable)), context(Entries(contextTable)),
        swapChain(Entries(swapChainTable)), factory(Entries(factoryTable));
    InterceptDevice(device.As<ID3D11Device>());
    InterceptContext(context.As<ID3D11DeviceContext>());
    InterceptSwapChain(swapChain.As<IDXGISwapChain>());
    InterceptFactory(factory.As<IDXGIFactory>());
    SystemTable[static_cast<int>(Slot::D3D11CreateDevice)] =
        reinterpret_cast<void*>(&FakeCreateDevice);
    SystemTable[static_cast<int>(Slot::D3D11CreateDeviceAndSwapChain)] =
        reinterpret_cast<void*>(&FakeCreateDeviceAndSwapChain);
    SetUpTracing({SystemTable}, TracingTable);
  }
};

Platform& Objects() {
  static Platform* platform = new Platform;
  return *platform;
}

auto CreateDevice() {
  return reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(
      TracingTable[static_cast<int>(Slot::D3D11CreateDevice)]);
}
auto CreateDeviceAndSwapChain() {
  return reinterpret_cast<PFN_D3D11_CREATE_DEVICE_AND_SWAP_CHAIN>(
      TracingTable[static_cast<int>(Slot::D3D11CreateDeviceAndSwapChain)]);
}

template <typename T>
T Word(uintptr_t value) {
  return reinterpret_cast<T>(value);
}

TEST(TracedD3D11CreateDevice, InterceptsWhatASuccessCreates) {
  Platform& p = Objects();
  const struct {
    const char* name;
    HRESULT result;
    bool withOutPointers;
    bool intercepted;
  } cases[] = {
      {"created", S_OK, true, true},
      {"created, a success of another kind", S_FALSE, true, true},
      // The platform may leave anything behind the out-pointers of a failed
      // call; the host may have put anything there.
      {"failed", E_INVALIDARG, true, false},
      {"a feature-level query", S_FALSE, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fake device(Entries(p.deviceTable), {}, {&IID_IDXGIDevice});
    Fake dxgiDevice(Entries(p.dxgiDeviceTable));
    device.answerer = &dxgiDevice;
    Fake context(Entries(p.contextTable));
    Fake factory(Entries(p.factoryTable));
    g_factory = &factory;
    g_device = &device;
    g_context = &context;
    g_result = c.result;
    ID3D11Device* hostDevice = nullptr;
    ID3D11DeviceContext* hostContext = nullptr;
    D3D_FEATURE_LEVEL level{};
    ID3D11Device** deviceOut = c.withOutPointers ? &hostDevice : nullptr;
    ID3D11DeviceContext** contextOut = c.withOutPointers ? &hostContext : nullptr;

    StartLog();
    EXPECT_EQ(CreateDevice()(Word<IDXGIAdapter*>(0x11), static_cast<D3D_DRIVER_TYPE>(0x22),
                             Word<HMODULE>(0x33), 0x44, Word<D3D_FEATURE_LEVEL*>(0x55), 0x66, 0x77,
                             deviceOut, &level, contextOut),
              c.result);
    EXPECT_EQ(EndLog(), "D3D11CreateDevice()\r\n");

    const std::vector<uintptr_t> expected = {0x11,
                                             0x22,
                                             0x33,
                                             0x44,
                                             0x55,
                                             0x66,
                                             0x77,
                                             (uintptr_t)deviceOut,
                                             (uintptr_t)&level,
                                             (uintptr_t)contextOut};
    EXPECT_EQ(g_received, expected);
    EXPECT_EQ(testing::Forwards(device, Entries(p.deviceTable)), c.intercepted);
    EXPECT_EQ(testing::Forwards(context, Entries(p.contextTable)), c.intercepted);
    EXPECT_EQ(IsInterceptedFactory(factory.As<IDXGIFactory>()), c.intercepted);
    EXPECT_EQ(device.questions, c.intercepted ? 1 : 0);  // the factory's discovery
    for (const Fake* object : {&device, &dxgiDevice, &p.adapter, &context, &factory}) {
      EXPECT_EQ(object->refs, 1);
    }
  }
}

TEST(TracedD3D11CreateDeviceAndSwapChain, InterceptsWhatASuccessCreatesButNoFactory) {
  Platform& p = Objects();
  for (HRESULT result : {S_OK, DXGI_ERROR_UNSUPPORTED}) {
    SCOPED_TRACE(result);
    Fake swapChain(Entries(p.swapChainTable));
    Fake device(Entries(p.deviceTable));
    Fake context(Entries(p.contextTable));
    g_swapChain = &swapChain;
    g_device = &device;
    g_context = &context;
    g_result = result;
    IDXGISwapChain* hostSwapChain = nullptr;
    ID3D11Device* hostDevice = nullptr;
    ID3D11DeviceContext* hostContext = nullptr;
    D3D_FEATURE_LEVEL level{};

    StartLog();
    EXPECT_EQ(
        CreateDeviceAndSwapChain()(Word<IDXGIAdapter*>(0x11), static_cast<D3D_DRIVER_TYPE>(0x22),
                                   Word<HMODULE>(0x33), 0x44, Word<D3D_FEATURE_LEVEL*>(0x55), 0x66,
                                   0x77, Word<DXGI_SWAP_CHAIN_DESC*>(0x88), &hostSwapChain,
                                   &hostDevice, &level, &hostContext),
        result);
    EXPECT_EQ(EndLog(), "D3D11CreateDeviceAndSwapChain()\r\n");

    const std::vector<uintptr_t> expected = {0x11,
                                             0x22,
                                             0x33,
                                             0x44,
                                             0x55,
                                             0x66,
                                             0x77,
                                             0x88,
                                             (uintptr_t)&hostSwapChain,
                                             (uintptr_t)&hostDevice,
                                             (uintptr_t)&level,
                                             (uintptr_t)&hostContext};
    EXPECT_EQ(g_received, expected);
    const bool intercepted = SUCCEEDED(result);
    EXPECT_EQ(testing::Forwards(swapChain, Entries(p.swapChainTable)), intercepted);
    EXPECT_EQ(testing::Forwards(device, Entries(p.deviceTable)), intercepted);
    EXPECT_EQ(testing::Forwards(context, Entries(p.contextTable)), intercepted);
    EXPECT_EQ(device.questions, 0);  // no factory discovery on this path
  }
}

// Stand-ins for the platform's layered-device entries: the Windows argument
// counts, and Wine's D3D11CoreRegisterLayers, which takes none.
using W = uintptr_t;
uintptr_t WINAPI FakeFiveWords(W a, W b, W c, W d, W e) {
  g_received = {a, b, c, d, e};
  return 0x1234;
}
uintptr_t WINAPI FakeTwoWords(W a, W b) {
  g_received = {a, b};
  return 0x5678;
}
uintptr_t WINAPI FakeNoWords() {
  g_received = {};
  return 0x9ABC;
}

HRESULT STDMETHODCALLTYPE FakeGetDesc(IDXGIAdapter*, DXGI_ADAPTER_DESC* desc) {
  *desc = {};
  const wchar_t name[] = L"Test Adapter \u00e9";
  std::copy(std::begin(name), std::end(name), desc->Description);
  desc->VendorId = 0x1234;
  desc->DeviceId = 0xABCD;
  desc->DedicatedVideoMemory = 512u << 20;
  return S_OK;
}

std::string Utf8(const wchar_t* text) {
  char out[4096];
  return WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr) > 0 ? out
                                                                                          : "";
}

// A module's file version as version.dll reads it from the file.
std::string FileVersionOf(HMODULE module) {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(module, path, MAX_PATH);
  DWORD ignored = 0;
  std::vector<char> data(GetFileVersionInfoSizeW(path, &ignored));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  if (data.empty() || !GetFileVersionInfoW(path, 0, static_cast<DWORD>(data.size()), data.data()) ||
      !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &size)) {
    return "?";
  }
  return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
         std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
         std::to_string(LOWORD(fixed->dwFileVersionLS));
}

// The session's header of a timed log: once, at the first call of an
// entry point and before that call's line, from the platform's own
// answers (checked here against version.dll and the process's own); the
// adapter at the first device created, as the device's adapter describes
// itself, with every reference given back. A second call writes neither.
TEST(TimedLog, TheHeaderComesOnceBeforeTheFirstCallsLine) {
  Platform& p = Objects();
  p.adapterTable->GetDesc = &FakeGetDesc;
  const HMODULE system = GetModuleHandleW(L"kernel32.dll");
  ASSERT_NE(FileVersionOf(system), "?");
  char none[16];
  ModuleFileVersion(GetModuleHandleW(nullptr), none, sizeof none);
  EXPECT_STREQ(none, "?") << "the test program has no version resource";

  Fake device(Entries(p.deviceTable), {}, {&IID_IDXGIDevice});
  Fake dxgiDevice(Entries(p.dxgiDeviceTable));
  device.answerer = &dxgiDevice;
  Fake context(Entries(p.contextTable));
  Fake factory(Entries(p.factoryTable));
  g_factory = &factory;
  g_device = &device;
  g_context = &context;
  g_result = S_OK;
  StartLog();
  SetTraceTimes(true);
  PrepareSessionHeader(kTrevan11, system);
  for (int i = 0; i < 2; ++i) {
    ID3D11Device* hostDevice = nullptr;
    ID3D11DeviceContext* hostContext = nullptr;
    EXPECT_EQ(CreateDevice()(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                             D3D11_SDK_VERSION, &hostDevice, nullptr, &hostContext),
              S_OK);
  }
  SetTraceTimes(false);
  std::string log = EndLog();
  for (const Fake* object : {&device, &dxgiDevice, &p.adapter, &context, &factory}) {
    EXPECT_EQ(object->refs, 1);
  }

  // The lines without their prefixes.
  std::vector<std::string> lines;
  for (size_t at = 0; at < log.size();) {
    const size_t end = log.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = log.substr(at, end - at);
    const size_t close = line.find("] ");
    ASSERT_EQ(line[0], '[') << line;
    ASSERT_NE(close, std::string::npos) << line;
    lines.push_back(line.substr(close + 2));
    at = end + 2;
  }
  wchar_t exe[MAX_PATH], systemPath[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  GetModuleFileNameW(system, systemPath, MAX_PATH);
  const auto wine = reinterpret_cast<const char*(CDECL*)()>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")));
  const std::string runtime =
      wine ? std::string("Wine ") + wine() : "kernel32.dll " + FileVersionOf(system);
  ASSERT_EQ(lines.size(), 8u) << log;
  EXPECT_EQ(lines[0], "Session: Executable " + Utf8(exe));
  EXPECT_EQ(lines[1], "Session: CommandLine " + Utf8(GetCommandLineW()));
  EXPECT_EQ(lines[2].rfind("Session: Library Trevan11 ", 0), 0u) << lines[2];
  EXPECT_NE(lines[2].find_first_of("0123456789", 26), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3], "Session: SystemLibrary " + Utf8(systemPath) + " " + FileVersionOf(system));
  EXPECT_EQ(lines[4], "Session: Runtime " + runtime);
  EXPECT_EQ(lines[5], "D3D11CreateDevice()");
  EXPECT_EQ(lines[6],
            "Session: Adapter Test Adapter \xC3\xA9, vendor 0x1234, device 0xABCD, 512 MiB "
            "dedicated video memory");
  EXPECT_EQ(lines[7], "D3D11CreateDevice()");
}

TEST(LayeredDeviceTracers, PassEverythingOnAndLeaveTheStackAsThePlatformDoes) {
  const uintptr_t args[] = {0x11, 0x22, 0x33, 0x44, 0x55};
  const std::vector<uintptr_t> untouched = {0xDEAD};
  // E_FAIL as the exports answer an empty slot: D3D11CoreGetLayeredDeviceSize
  // gets it widened with its sign; the HRESULT ones are read as 32 bits.
  const uintptr_t emptySize = static_cast<uintptr_t>(static_cast<intptr_t>(E_FAIL));
  const uintptr_t emptyResult = static_cast<uint32_t>(E_FAIL);
  const struct {
    const char* name;
    Slot slot;
    void* platform;  // null: an empty slot
    int words;       // what the host pushes
    bool pointerSized;
    uintptr_t answer;
    std::vector<uintptr_t> received;
    const char* line;
  } cases[] = {
      {"CreateLayeredDevice",
       Slot::D3D11CoreCreateLayeredDevice,
       (void*)&FakeFiveWords,
       5,
       false,
       0x1234,
       {0x11, 0x22, 0x33, 0x44, 0x55},
       "D3D11CoreCreateLayeredDevice()\r\n"},
      {"CreateLayeredDevice, empty", Slot::D3D11CoreCreateLayeredDevice, nullptr, 5, false,
       emptyResult, untouched, "D3D11CoreCreateLayeredDevice()\r\n"},
      {"GetLayeredDeviceSize",
       Slot::D3D11CoreGetLayeredDeviceSize,
       (void*)&FakeTwoWords,
       2,
       true,
       0x5678,
       {0x11, 0x22},
       "D3D11CoreGetLayeredDeviceSize()\r\n"},
      {"GetLayeredDeviceSize, empty", Slot::D3D11CoreGetLayeredDeviceSize, nullptr, 2, true,
       emptySize, untouched, "D3D11CoreGetLayeredDeviceSize()\r\n"},
      {"RegisterLayers, Windows",
       Slot::D3D11CoreRegisterLayers,
       (void*)&FakeTwoWords,
       2,
       false,
       0x5678,
       {0x11, 0x22},
       "CoreRegisterLayers()\r\n"},
      {"RegisterLayers, Wine",
       Slot::D3D11CoreRegisterLayers,
       (void*)&FakeNoWords,
       0,
       false,
       0x9ABC,
       {},
       "CoreRegisterLayers()\r\n"},
      {"RegisterLayers, empty", Slot::D3D11CoreRegisterLayers, nullptr, 2, false, emptyResult,
       untouched, "CoreRegisterLayers()\r\n"},
  };
  Objects();  // fills the TracingTable
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SystemTable[static_cast<int>(c.slot)] = c.platform;
    g_received = untouched;
    long drift = -1;
    StartLog();
    uintptr_t result = zorva::testing::CallWithStack(TracingTable[static_cast<int>(c.slot)], args,
                                                     c.words, &drift);
    EXPECT_EQ(EndLog(), c.line);
    if (!c.pointerSized) result = static_cast<uint32_t>(result);
    EXPECT_EQ(result, c.answer);
    EXPECT_EQ(g_received, c.received);
    EXPECT_EQ(drift, 0) << "the host's stack pointer moved";
    SystemTable[static_cast<int>(c.slot)] = nullptr;
  }
}

}  // namespace
}  // namespace zorva::d3d11
