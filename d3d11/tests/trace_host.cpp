// A host for the tracing on the real runtime. It loads d3d11.dll (Trevan11)
// from its own folder, as a game with a plug-in renderer does, and makes
// the calls of one scenario:
//
//   trace_host SCENARIO system|logging|counting|selecting
//
// It prints what the log must show, in the order of its own calls, as
// "log: LINE" (pointers as it sees them), what must not change with the
// tracing as "same: TEXT", a failed check as "FAILED: ...", and at the end
// "ok SCENARIO". It never prints a pointer with "%p", whose rendering in the
// log is one of the things checked.
#include <d3d11_4.h>
#include <dxgi1_6.h>
#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "d3d11/tests/d3d11_support.h"
#include "interposer/tests/host_support.h"

namespace {

using zorva::testing::Check;
using zorva::testing::Log;
using zorva::testing::Print;
using zorva::testing::Same;
using zorva::testing::SwapChainDesc;
using zorva::testing::TestWindow;

// Set once by main from the second argument, before a scenario or any thread runs, and only read
// after that. The interception checks use it as their expected value, so one scenario body serves
// both modes.
bool g_logging = false;

// The string is a temporary. Callers take c_str() inside the argument list of the call that prints
// it, where it still lives; keeping that pointer for a later statement would leave it dangling.
std::string Hex(const void* pointer) {
  return zorva::testing::PointerText(reinterpret_cast<uintptr_t>(pointer));
}

// Filled by Load and kept because it is needed twice more: main prints it when loading fails, and
// Unloaded asks for the module by this full path, which a module of the same file name elsewhere
// does not match.
char g_path[MAX_PATH];
// The module that Ours compares every code address with. Unloaded gives this handle back, so
// neither Ours nor the two entry points below may be used after that.
HMODULE g_ours = nullptr;
PFN_D3D11_CREATE_DEVICE g_createDevice = nullptr;
PFN_D3D11_CREATE_DEVICE_AND_SWAP_CHAIN g_createDeviceAndSwapChain = nullptr;

bool Load(const char* name) {
  GetModuleFileNameA(nullptr, g_path, MAX_PATH);
  // Only the file name is replaced, and the + 1 keeps the backslash: C:\t\trace_host.exe becomes
  // C:\t\d3d11.dll.
  std::strcpy(std::strrchr(g_path, '\\') + 1, name);
  g_ours = LoadLibraryA(g_path);
  if (!g_ours) return false;
  // The step through void* lets the generic function pointer become one of another signature
  // without a compiler warning about the mismatch.
  g_createDevice = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(
      reinterpret_cast<void*>(GetProcAddress(g_ours, "D3D11CreateDevice")));
  g_createDeviceAndSwapChain = reinterpret_cast<PFN_D3D11_CREATE_DEVICE_AND_SWAP_CHAIN>(
      reinterpret_cast<void*>(GetProcAddress(g_ours, "D3D11CreateDeviceAndSwapChain")));
  return g_createDevice && g_createDeviceAndSwapChain;
}

// Asks the loader which module contains the address. An address outside every module makes the
// call fail, which counts as not ours. The lookup must not add a reference to the module: one more
// for each check would keep the library loaded after the FreeLibrary in Unloaded.
bool Ours(const void* address) {
  HMODULE owner = nullptr;
  return GetModuleHandleExA(
             GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
             static_cast<const char*>(address), &owner) &&
         owner == g_ours;
}

// A COM object begins with the pointer to its method table, so reading the first pointer of the
// object gives the table. The object must be alive and not null. Equal results for two objects
// mean that they share one table.
const void* Table(const void* object) { return *static_cast<void* const*>(object); }

// Whether an object's methods lead to us: its table's first entry
// (QueryInterface) is ours.
bool Intercepted(const void* object) { return Ours(static_cast<void* const*>(Table(object))[0]); }

// A factory keeps its own table, which the platform checks; once a factory
// is intercepted, its implementation's CreateSwapChain (IDXGIFactory's
// eleventh method) leads to us.
bool CreateSwapChainHooked(const void* factory) {
  // Slots count from zero through the base interfaces: IUnknown takes 0 to 2, IDXGIObject 3 to 6,
  // then EnumAdapters 7, MakeWindowAssociation 8, GetWindowAssociation 9 and CreateSwapChain 10.
  return Ours(static_cast<void* const*>(Table(factory))[10]);
}

// A null object fails the check whatever was expected, and the && stops before its table would be
// read. With expected false, the check demands that the object was left alone.
void CheckIntercepted(const void* object, bool expected, const char* what) {
  Check(object && Intercepted(object) == expected, what);
}

// The reference count an object has, by asking it.
ULONG Count(IUnknown* object) {
  // AddRef comes first so that the Release cannot be the last one. Release answers the count after
  // its decrement, which is the count before the pair: 1 goes to 2 and back, and the answer is 1.
  object->AddRef();
  return object->Release();
}

// Plain pointers without a destructor: a copy adds no reference, and whoever ends up with the
// struct must release the context and the device. The defaults describe a creation that never
// happened.
struct Device {
  HRESULT result = E_FAIL;
  ID3D11Device* device = nullptr;
  ID3D11DeviceContext* context = nullptr;
  D3D_FEATURE_LEVEL level{};
};

// Makes a device with its immediate context and hands both references to the caller. A failure is
// reported here but does not stop the scenario, so callers test the device pointer themselves. It
// works on locals and the printing helpers only, as Race calls it on several threads at once.
Device CreateDevice() {
  Device d;
  // No list of feature levels is given, so the runtime tries its default ones and reports its
  // choice in d.level. Flags of 0 leave out the single-threaded option, so the device may be used
  // from more than one thread.
  d.result = g_createDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                            D3D11_SDK_VERSION, &d.device, &d.level, &d.context);
  Log("D3D11CreateDevice()");
  Same("D3D11CreateDevice %08lX level %04X", d.result, d.level);
  Check(d.device && d.context, "a device and a context");
  return d;
}

// The factory behind a device, found the way a game finds it.
struct Factory {
  // Each pointer is obtained from the one above it and holds a reference of its own. When a step
  // fails, that pointer and those after it stay null.
  IDXGIDevice* dxgiDevice = nullptr;
  IDXGIAdapter* adapter = nullptr;
  IDXGIFactory* factory = nullptr;

  // Releases from the factory back to the device, printing the count each Release leaves. The
  // counts must match with and without tracing, so a reference kept by the tracing shows up here.
  // The pointers are not cleared, so this may run only once for a Factory. A caller that wants to
  // keep the factory sets it to null first, as Unloaded does.
  void Release() {
    if (factory) Same("factory Release %lu", factory->Release());
    if (adapter) Same("adapter Release %lu", adapter->Release());
    if (dxgiDevice) Same("IDXGIDevice Release %lu", dxgiDevice->Release());
  }
};

// Walks from the device to its adapter and on to the adapter's parent, stopping at the first step
// that gives nothing. Callers test f.factory; the caller owns whatever was obtained and gives it
// back with Factory::Release.
Factory FactoryOf(ID3D11Device* device) {
  Factory f;
  Same("QueryInterface IDXGIDevice %08lX",
       device->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&f.dxgiDevice)));
  if (!f.dxgiDevice) return f;
  Same("GetAdapter %08lX", f.dxgiDevice->GetAdapter(&f.adapter));
  if (!f.adapter) return f;
  Same("GetParent %08lX",
       f.adapter->GetParent(__uuidof(IDXGIFactory), reinterpret_cast<void**>(&f.factory)));
  Check(f.factory != nullptr, "the device's factory");
  return f;
}

using zorva::testing::kTexture;
using zorva::testing::kTextureText;

// The log line contains the new pointer, so it can only be printed after the creation, in a
// statement of its own: arguments of one call are evaluated in no fixed order, and the pointer
// could be read before it was written. On failure the line is still expected, with a null result,
// and the caller gets null.
ID3D11Texture2D* CreateTexture(ID3D11Device* device) {
  ID3D11Texture2D* texture = nullptr;
  Same("CreateTexture2D %08lX", device->CreateTexture2D(&kTexture, nullptr, &texture));
  Log("ID3D11Device::CreateTexture2D(%s, %s) -> %s", kTextureText, Hex(nullptr).c_str(),
      Hex(texture).c_str());
  return texture;
}

// Methods of later interface versions through the intercepted objects, up
// to the last one each object implements: each must reach the object's own
// method and answer as without us. Only the swap chain's and context's
// creations and Present1 write lines.
void LaterVersions(Device& d, Factory& f, IDXGISwapChain* swapChain, HWND window) {
  // Needs a live device, context, factory and swap chain. An interface the platform does not
  // implement skips its block. Everything obtained here is released here, so that the counts
  // Discovery prints afterwards are not raised by it.
  IDXGIFactory7* factory7 = nullptr;
  Same("QueryInterface IDXGIFactory7 %08lX",
       f.factory->QueryInterface(__uuidof(IDXGIFactory7), reinterpret_cast<void**>(&factory7)));
  if (factory7) {
    Same("IsCurrent %d", factory7->IsCurrent());
    Same("GetCreationFlags %u", factory7->GetCreationFlags());
    BOOL tearing = FALSE;
    // The result goes into a variable first, because the next call prints both it and the value
    // the method wrote. Within one argument list, tearing could be read before the method had set
    // it. The rotation and quality level queries below are split for the same reason.
    const HRESULT feature =
        factory7->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &tearing, sizeof tearing);
    Same("CheckFeatureSupport %08lX %d", feature, tearing);
    IDXGIAdapter* adapter = nullptr;
    Same("EnumAdapterByGpuPreference %08lX",
         factory7->EnumAdapterByGpuPreference(0, DXGI_GPU_PREFERENCE_UNSPECIFIED,
                                              __uuidof(IDXGIAdapter),
                                              reinterpret_cast<void**>(&adapter)));
    if (adapter) adapter->Release();
    // Nobody waits for this event; it only gives the registration a valid handle. It is closed
    // after the registration is undone, so that the factory never holds a closed handle.
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    DWORD cookie = 0;
    const HRESULT registered = factory7->RegisterAdaptersChangedEvent(event, &cookie);
    Same("RegisterAdaptersChangedEvent %08lX", registered);
    // The last method of the newest factory.
    Same("UnregisterAdaptersChangedEvent %08lX", factory7->UnregisterAdaptersChangedEvent(cookie));
    CloseHandle(event);

    // The flip model needs at least two buffers and no multisampling. The expected line below
    // spells these values out by hand, so a change here must be made there too: render target
    // output, for example, is 0x20 and appears as Usage=0x020.
    DXGI_SWAP_CHAIN_DESC1 desc{};
    desc.Width = 32;
    desc.Height = 32;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc = {1, 0};
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
    IDXGISwapChain1* forWindow = nullptr;
    Same("CreateSwapChainForHwnd %08lX",
         factory7->CreateSwapChainForHwnd(d.device, window, &desc, nullptr, nullptr, &forWindow));
    // The line is expected even when the creation fails, in which case the pointer at its end is
    // null. The two null arguments, full-screen description and output, do not appear in it.
    Log("IDXGIFactory2::CreateSwapChainForHwnd(%s, %s, SwapChain1{32x32, 2 buffers, "
        "R8G8B8A8_UNORM FLIP_SEQUENTIAL Usage=0x020 Flags=0x0}) -> %s",
        Hex(d.device).c_str(), Hex(window).c_str(), Hex(forWindow).c_str());
    if (forWindow) forWindow->Release();
    factory7->Release();
  }

  // This is another interface on the swap chain Discovery made, not a new swap chain, so its
  // Release only gives back the reference that QueryInterface added.
  IDXGISwapChain1* swapChain1 = nullptr;
  Same("QueryInterface IDXGISwapChain1 %08lX",
       swapChain->QueryInterface(__uuidof(IDXGISwapChain1), reinterpret_cast<void**>(&swapChain1)));
  if (swapChain1) {
    DXGI_PRESENT_PARAMETERS parameters{};
    Log("IDXGISwapChain1::Present1(0, 0x0)");
    Same("Present1 %08lX", swapChain1->Present1(0, 0, &parameters));
    DXGI_MODE_ROTATION rotation = DXGI_MODE_ROTATION_UNSPECIFIED;
    // The last method of the newest swap chain Wine implements.
    const HRESULT rotated = swapChain1->GetRotation(&rotation);
    Same("GetRotation %08lX %d", rotated, rotation);
    swapChain1->Release();
  }

  ID3D11Device2* device2 = nullptr;
  Same("QueryInterface ID3D11Device2 %08lX",
       d.device->QueryInterface(__uuidof(ID3D11Device2), reinterpret_cast<void**>(&device2)));
  if (device2) {
    ID3D11DeviceContext2* context2 = nullptr;
    device2->GetImmediateContext2(&context2);
    Log("ID3D11Device2::GetImmediateContext2() -> %s", Hex(context2).c_str());
    // The method returns nothing, so its effect is judged by the pointer. Only whether there is
    // one goes into the text, as the address itself may differ between two runs that are compared.
    Same("GetImmediateContext2 gives a context: %d", context2 != nullptr);
    if (context2) context2->Release();
    ID3D11DeviceContext1* deferred = nullptr;
    Same("CreateDeferredContext1 %08lX", device2->CreateDeferredContext1(0, &deferred));
    // The call is made through ID3D11Device2, but the method is inherited, and the line names the
    // interface that declares it, ID3D11Device1.
    Log("ID3D11Device1::CreateDeferredContext1(0) -> %s", Hex(deferred).c_str());
    if (deferred) deferred->Release();
    UINT quality = 0;
    // The last method of the newest device Wine implements.
    const HRESULT levels =
        device2->CheckMultisampleQualityLevels1(DXGI_FORMAT_R8G8B8A8_UNORM, 1, 0, &quality);
    Same("CheckMultisampleQualityLevels1 %08lX %u", levels, quality);

    ID3D11DeviceContext1* context1 = nullptr;
    d.context->QueryInterface(__uuidof(ID3D11DeviceContext1), reinterpret_cast<void**>(&context1));
    const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
    ID3DDeviceContextState* state = nullptr;
    Same("CreateDeviceContextState %08lX",
         device2->CreateDeviceContextState(0, &level, 1, D3D11_SDK_VERSION, __uuidof(ID3D11Device1),
                                           nullptr, &state));
    if (context1) {
      // A value that is neither null nor a real buffer. No constant buffer is bound, so the method
      // must overwrite it with null; had the call not reached the method, the 1 would still be
      // there. It must never be used as an object.
      ID3D11Buffer* buffer = reinterpret_cast<ID3D11Buffer*>(1);
      UINT first = 1, count = 1;
      context1->PSGetConstantBuffers1(0, 1, &buffer, &first, &count);
      Same("PSGetConstantBuffers1 %d", buffer == nullptr);
      // The last method of the newest context Wine implements.
      if (state) {
        // The swap installs the new state and hands back the old one with a reference. The second
        // swap puts the old state back, so that the context goes on as before and the new state is
        // no longer in use when it is released below.
        ID3DDeviceContextState* previous = nullptr;
        context1->SwapDeviceContextState(state, &previous);
        Same("SwapDeviceContextState gives a state: %d", previous != nullptr);
        if (previous) {
          context1->SwapDeviceContextState(previous, nullptr);
          previous->Release();
        }
      }
      context1->Release();
    }
    if (state) state->Release();
    device2->Release();
  }
}

// The broadest scenario: the device and its factory, a traced and an untraced swap chain,
// textures, views, a buffer and draws, then the later interfaces. The window, swap chain, texture
// and views made on the way are reused by later steps, so the order matters, and the releases at
// the end come only after LaterVersions has used the objects.
void Discovery() {
  // A feature-level query: no device, no context, nothing to intercept.
  D3D_FEATURE_LEVEL level{};
  const HRESULT query = g_createDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                       D3D11_SDK_VERSION, nullptr, &level, nullptr);
  // The call must be logged although it creates no object.
  Log("D3D11CreateDevice()");
  Same("feature-level query %08lX level %04X", query, level);

  Device d = CreateDevice();
  if (!d.device) return;
  // The expected value is the mode itself: with logging the tables must lead to us, without it
  // they must not. A library that intercepted in the wrong mode would fail here as well.
  CheckIntercepted(d.device, g_logging, "the device");
  CheckIntercepted(d.context, g_logging, "the context");
  Factory f = FactoryOf(d.device);
  if (!f.factory) return;
  CheckIntercepted(f.factory, false, "the device's factory keeps its table");
  Check(CreateSwapChainHooked(f.factory) == g_logging, "the factory's CreateSwapChain is traced");

  HWND window = TestWindow();
  DXGI_SWAP_CHAIN_DESC desc = SwapChainDesc(window);
  IDXGISwapChain* swapChain = nullptr;
  // This line has no result in it, so it can be printed before the call. Lines that end in a
  // pointer have to wait until the call is over.
  Log("IDXGIFactory::CreateSwapChain()");
  Same("CreateSwapChain %08lX", f.factory->CreateSwapChain(d.device, &desc, &swapChain));
  if (!swapChain) return;
  CheckIntercepted(swapChain, g_logging, "the factory's swap chain");
  Log("IDXGISwapChain::Present()");
  Same("Present %08lX", swapChain->Present(0, 0));

  // A factory of the host's own, of the same implementation: not traced,
  // and neither is its swap chain.
  IDXGIFactory1* own = nullptr;
  Same("CreateDXGIFactory1 %08lX",
       CreateDXGIFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&own)));
  if (own) {
    // A window of its own, so that this swap chain does not share one with the traced swap chain,
    // which is still alive.
    HWND ownWindow = TestWindow();
    DXGI_SWAP_CHAIN_DESC ownDesc = SwapChainDesc(ownWindow);
    IDXGISwapChain* ownSwapChain = nullptr;
    // There is deliberately no expected log line for this creation or for the Present below. If
    // either were traced, the log would hold a line that the host did not announce.
    Same("CreateSwapChain of the host's factory %08lX",
         own->CreateSwapChain(d.device, &ownDesc, &ownSwapChain));
    if (ownSwapChain) {
      CheckIntercepted(ownSwapChain, false, "the swap chain of the host's factory");
      Same("Present %08lX", ownSwapChain->Present(0, 0));
      ownSwapChain->Release();
    }
    own->Release();
    DestroyWindow(ownWindow);
  }

  // A second device on the adapter of the intercepted factory: the
  // platform checks that factory on the way.
  Device onAdapter;
  // When an adapter is passed, the driver type has to be unknown; the runtime refuses any other
  // type together with an adapter.
  onAdapter.result =
      g_createDevice(f.adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                     &onAdapter.device, &onAdapter.level, &onAdapter.context);
  Log("D3D11CreateDevice()");
  Same("D3D11CreateDevice on the adapter %08lX level %04X", onAdapter.result, onAdapter.level);
  if (onAdapter.context) onAdapter.context->Release();
  if (onAdapter.device) onAdapter.device->Release();

  ID3D11Texture2D* texture = CreateTexture(d.device);
  if (!texture) return;

  // With initial data, and a creation that fails.
  const uint32_t texels[16 * 8] = {};
  // One row is 16 texels of 4 bytes, a pitch of 64 bytes, and 8 rows take 512 bytes, exactly the
  // array above. The depth pitch has no meaning for a 2D texture and stays 0.
  const D3D11_SUBRESOURCE_DATA data = {texels, 16 * 4, 0};
  D3D11_TEXTURE2D_DESC other = kTexture;
  other.Width = 16;
  other.Height = 8;
  other.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  // Shader resource is 0x8 and render target 0x20, together the Bind=0x028 of the expected lines.
  other.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
  ID3D11Texture2D* withData = nullptr;
  Same("CreateTexture2D %08lX", d.device->CreateTexture2D(&other, &data, &withData));
  // The second argument in the line is the address of the D3D11_SUBRESOURCE_DATA itself, not of
  // the texels it points to.
  Log("ID3D11Device::CreateTexture2D(Tex2D{16x8x[1], 1 mips, B8G8R8A8_UNORM DEFAULT Bind=0x028 "
      "CPU=0 Misc=0x00000}, %s) -> %s",
      Hex(&data).c_str(), Hex(withData).c_str());
  if (withData) withData->Release();
  // A texture with no slices is invalid, so this creation must fail. Its line is still expected,
  // with x[0] in the description and a null result. The other fields stay as they were for the
  // creation that used initial data.
  other.ArraySize = 0;
  ID3D11Texture2D* none = nullptr;
  Same("CreateTexture2D of no slices %08lX", d.device->CreateTexture2D(&other, nullptr, &none));
  Log("ID3D11Device::CreateTexture2D(Tex2D{16x8x[0], 1 mips, B8G8R8A8_UNORM DEFAULT Bind=0x028 "
      "CPU=0 Misc=0x00000}, %s) -> %s",
      Hex(nullptr).c_str(), Hex(none).c_str());
  Check(none == nullptr, "a failed creation gives nothing");

  D3D11_SHADER_RESOURCE_VIEW_DESC srvDesc{};
  srvDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  srvDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
  srvDesc.Texture2D.MipLevels = 1;
  std::vector<ID3D11ShaderResourceView*> views;
  // Pairs each description with the text the log must show for it. A null description asks for the
  // view the texture implies and must be logged as NULL.
  const struct {
    const D3D11_SHADER_RESOURCE_VIEW_DESC* desc;
    const char* text;
  } shaderViews[] = {{&srvDesc, "SRV_TEX2D{R8G8B8A8_UNORM 1 mips @0}"}, {nullptr, "NULL"}};
  for (const auto& view : shaderViews) {
    ID3D11ShaderResourceView* created = nullptr;
    Same("CreateShaderResourceView %08lX",
         d.device->CreateShaderResourceView(texture, view.desc, &created));
    Log("ID3D11Device::CreateShaderResourceView(%s, %s) -> %s", Hex(texture).c_str(), view.text,
        Hex(created).c_str());
    // Failed views are stored too, as null, and the release loop at the end skips them.
    views.push_back(created);
  }
  // The table above points at this same srvDesc, so it may be changed only now that the loop is
  // over; any earlier and the first view would not match its text of 1 mips.
  srvDesc.Texture2D.MipLevels = 0xFFFFFFFF;  // every level from the first
  ID3D11ShaderResourceView* allLevels = nullptr;
  Same("CreateShaderResourceView %08lX",
       d.device->CreateShaderResourceView(texture, &srvDesc, &allLevels));
  // The field is unsigned, but the log is expected to show it as a signed number: 0xFFFFFFFF
  // becomes -1.
  Log("ID3D11Device::CreateShaderResourceView(%s, SRV_TEX2D{R8G8B8A8_UNORM -1 mips @0}) -> %s",
      Hex(texture).c_str(), Hex(allLevels).c_str());
  views.push_back(allLevels);

  ID3D11Texture2D* backBuffer = nullptr;
  Same("GetBuffer %08lX",
       swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&backBuffer)));
  D3D11_RENDER_TARGET_VIEW_DESC rtvDesc{};
  rtvDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  rtvDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
  const struct {
    const D3D11_RENDER_TARGET_VIEW_DESC* desc;
    const char* text;
  } targetViews[] = {{nullptr, "NULL"}, {&rtvDesc, "RTV_TEX2D{R8G8B8A8_UNORM mip=0}"}};
  // The first entry is the view made without a description. It is the one bound for the draws
  // below.
  std::vector<ID3D11RenderTargetView*> targets;
  for (const auto& view : targetViews) {
    ID3D11RenderTargetView* created = nullptr;
    Same("CreateRenderTargetView %08lX",
         d.device->CreateRenderTargetView(backBuffer, view.desc, &created));
    Log("ID3D11Device::CreateRenderTargetView(%s, %s) -> %s", Hex(backBuffer).c_str(), view.text,
        Hex(created).c_str());
    targets.push_back(created);
  }

  const float vertices[9] = {};
  // In order: 36 bytes (nine floats), the usage, the bind flags, then no CPU access, no misc flags
  // and no structure stride.
  D3D11_BUFFER_DESC bufferDesc = {
      sizeof vertices, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
  const D3D11_SUBRESOURCE_DATA vertexData = {vertices, 0, 0};
  ID3D11Buffer* buffer = nullptr;
  Log("ID3D11Device::CreateBuffer()");
  Same("CreateBuffer %08lX", d.device->CreateBuffer(&bufferDesc, &vertexData, &buffer));

  // No shader or vertex buffer is bound. The draws matter for the lines they leave, not for what
  // they render.
  d.context->OMSetRenderTargets(1, &targets[0], nullptr);
  Log("ID3D11DeviceContext::Draw(3, 0)");
  d.context->Draw(3, 0);
  Log("ID3D11DeviceContext::Draw(-1, 0)");
  // The largest vertex count, which the log is expected to show as -1, a signed number again.
  d.context->Draw(0xFFFFFFFF, 0);
  // Clearing the state drops the context's reference to the bound target, and the flush submits
  // what is pending, so that the releases below are not held up by the context.
  d.context->ClearState();
  d.context->Flush();

  LaterVersions(d, f, swapChain, window);

  if (buffer) buffer->Release();
  for (ID3D11RenderTargetView* target : targets) {
    if (target) target->Release();
  }
  if (backBuffer) backBuffer->Release();
  for (ID3D11ShaderResourceView* view : views) {
    if (view) view->Release();
  }
  texture->Release();
  // From here on the count left by each Release is part of the compared output. Everything that
  // depends on the device goes first and the device last, so a reference that was left behind
  // shows in its number.
  Same("swap chain Release %lu", swapChain->Release());
  f.Release();
  Same("context Release %lu", d.context->Release());
  Same("device Release %lu", d.device->Release());
  DestroyWindow(window);
}

// D3D11CreateDeviceAndSwapChain alone: its objects are intercepted, the
// factory behind them is not.
void AndSwapChain() {
  // Makes the device and its swap chain in a single call, then a second swap chain through the
  // factory behind them. Only the first swap chain may be traced, so only its Present has an
  // expected line.
  HWND window = TestWindow();
  DXGI_SWAP_CHAIN_DESC desc = SwapChainDesc(window);
  IDXGISwapChain* swapChain = nullptr;
  Device d;
  Log("D3D11CreateDeviceAndSwapChain()");
  Same("D3D11CreateDeviceAndSwapChain %08lX",
       g_createDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                  D3D11_SDK_VERSION, &desc, &swapChain, &d.device, &d.level,
                                  &d.context));
  if (!swapChain || !d.device || !d.context) return Check(false, "a swap chain and a device");
  CheckIntercepted(swapChain, g_logging, "the swap chain");
  CheckIntercepted(d.device, g_logging, "the device");
  CheckIntercepted(d.context, g_logging, "the context");
  Factory f = FactoryOf(d.device);
  if (!f.factory) return;
  CheckIntercepted(f.factory, false, "the factory");
  // Expected in both modes, hence no g_logging. It relies on this scenario not calling
  // D3D11CreateDevice earlier: Discovery shows that with logging on, that call is enough to make
  // the factory's CreateSwapChain lead to us.
  Check(!CreateSwapChainHooked(f.factory), "no factory was intercepted");
  IDXGISwapChain* second = nullptr;
  HWND secondWindow = TestWindow();
  DXGI_SWAP_CHAIN_DESC secondDesc = SwapChainDesc(secondWindow);
  // No log line is announced for this call, as the factory is not intercepted; nor is one for the
  // Present of the second swap chain below.
  Same("CreateSwapChain %08lX", f.factory->CreateSwapChain(d.device, &secondDesc, &second));
  Log("IDXGISwapChain::Present()");
  Same("Present %08lX", swapChain->Present(0, 0));
  if (second) {
    CheckIntercepted(second, false, "a swap chain of the factory that is not intercepted");
    Same("Present of the second %08lX", second->Present(0, 0));
    second->Release();
  }
  swapChain->Release();
  f.Release();
  d.context->Release();
  d.device->Release();
  DestroyWindow(secondWindow);
  DestroyWindow(window);
}

// Destroyed with the device, which releases its private data then.
struct Sentinel : IUnknown {
  // Starts at 1 for the reference of the code that declares the object. The object lives on the
  // stack of Counts, so the last Release must not delete it and only sets the flag, which can
  // still be read once the device is gone.
  LONG refs = 1;
  bool gone = false;
  // Answers no interface at all, not even IUnknown. The object only has to count its references.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    if (--refs == 0) gone = true;
    return refs;
  }
};

// Reference counts as the host sees them, from creation to the last
// Release, which must destroy the device.
void Counts() {
  Device d = CreateDevice();
  if (!d.device) return;
  Sentinel sentinel;
  // The key merely names the slot for the private data. Nothing reads the slot back.
  const GUID key = {0x5a3c1f20, 0x1d2b, 0x4c11, {0x9a, 0x51, 0x6e, 0x0f, 0x3b, 0x77, 0x20, 0x01}};
  // Storing the interface takes a reference, so refs goes from 1 to 2, and the Release below
  // brings it to 1. When the device is destroyed it drops the last one, refs reaches 0 and gone
  // becomes true.
  Same("SetPrivateDataInterface %08lX", d.device->SetPrivateDataInterface(key, &sentinel));
  sentinel.Release();  // the device holds the only reference now
  // The two counts may be taken in either order, since Count leaves each object as it found it.
  Same("device %lu context %lu", Count(d.device), Count(d.context));
  Factory f = FactoryOf(d.device);
  if (!f.factory) return;
  Same("IDXGIDevice %lu adapter %lu factory %lu", Count(f.dxgiDevice), Count(f.adapter),
       Count(f.factory));
  HWND window = TestWindow();
  DXGI_SWAP_CHAIN_DESC desc = SwapChainDesc(window);
  IDXGISwapChain* swapChain = nullptr;
  Log("IDXGIFactory::CreateSwapChain()");
  Same("CreateSwapChain %08lX", f.factory->CreateSwapChain(d.device, &desc, &swapChain));
  if (!swapChain) return;
  // Asked again with the swap chain alive, because its creation may add references to the device
  // or the factory. The numbers themselves are not judged here, only printed for comparison
  // between the modes.
  Same("swap chain %lu device %lu factory %lu", Count(swapChain), Count(d.device),
       Count(f.factory));
  Same("swap chain Release %lu", swapChain->Release());
  f.Release();
  Same("context Release %lu", d.context->Release());
  Same("device Release %lu", d.device->Release());
  // Must come after the last Release, in a statement of its own. If the tracing still held a
  // reference to the device, the sentinel would not have been released and this would print 0.
  Same("device destroyed %d", sentinel.gone);
  DestroyWindow(window);
}

// Two devices of one implementation share one copy, and both log.
void TwoDevices() {
  // Both devices are alive together, so their addresses must differ while their tables must be the
  // same.
  Device first = CreateDevice();
  Device second = CreateDevice();
  if (!first.device || !second.device) return;
  Check(first.device != second.device, "two devices");
  // Holds in both modes: without tracing the devices share the implementation's table, with
  // tracing our copy of it. Which of the two it is, the interception check below decides.
  Check(Table(first.device) == Table(second.device), "the devices share one table");
  Check(Table(first.context) == Table(second.context), "the contexts share one table");
  CheckIntercepted(second.device, g_logging, "the second device");
  // Iterates over pointers to the two structs rather than copies. Each device creates a texture,
  // so the log must show a line from both.
  for (Device* d : {&first, &second}) {
    ID3D11Texture2D* texture = CreateTexture(d->device);
    if (texture) texture->Release();
    d->context->Release();
    d->device->Release();
  }
}

// Devices created on several threads at once, a few on each: all
// intercepted, all on one copy. Every check is made while all of them are
// alive; only then is anything released. The log's lines come in any order.
constexpr int kThreads = 4;
// With four threads this makes twelve devices, all alive at the same time until the checks are
// done.
constexpr int kDevicesPerThread = 3;

// One for each thread, which writes only to its own. Threads reads them after every thread has
// ended, so no lock is needed. The event is borrowed; the devices and textures belong to Threads
// once the thread is done.
struct Racer {
  HANDLE start;
  Device devices[kDevicesPerThread];
  ID3D11Texture2D* textures[kDevicesPerThread];
};

// Waits at the event so that the first creations of all threads overlap, which is when the library
// may be asked to intercept the same implementation several times at once.
DWORD WINAPI Race(void* parameter) {
  Racer& racer = *static_cast<Racer*>(parameter);
  WaitForSingleObject(racer.start, INFINITE);
  for (int i = 0; i < kDevicesPerThread; ++i) {
    racer.devices[i] = CreateDevice();
    // A failed device leaves a null texture. CreateDevice has already reported the failure, and
    // the loops in Threads skip the gap.
    racer.textures[i] = racer.devices[i].device ? CreateTexture(racer.devices[i].device) : nullptr;
  }
  return 0;
}

// Starts the racing threads, lets them go together, waits for all of them and only then checks and
// releases what they made. The racers live on this function's stack, so it must not return while a
// thread is running.
void Threads() {
  // Counted before the scenario creates a thread or a device, so that AwaitPlatformThreads gets
  // the number from before them.
  const int platformThreads = zorva::testing::ThreadCount();
  // A manual-reset event: a single SetEvent lets every waiting thread through, and a thread that
  // gets to its wait later finds the event still set. With an auto-reset event only one thread
  // would pass.
  HANDLE start = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  Racer racers[kThreads] = {};
  HANDLE threads[kThreads];
  for (int i = 0; i < kThreads; ++i) {
    racers[i].start = start;
    threads[i] = CreateThread(nullptr, 0, Race, &racers[i], 0, nullptr);
  }
  std::fflush(stdout);
  SetEvent(start);
  WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE);
  // The device whose table all the others are compared with. If it is missing, that check fails
  // and the comparisons are left out.
  const ID3D11Device* first = racers[0].devices[0].device;
  Check(first != nullptr, "the first thread's first device");
  for (Racer& racer : racers) {
    for (int i = 0; i < kDevicesPerThread; ++i) {
      const Device& d = racer.devices[i];
      if (!d.device) continue;
      CheckIntercepted(d.device, g_logging, "a device of a thread");
      if (first) Check(Table(d.device) == Table(first), "one table for every device");
      Check(racer.textures[i] != nullptr, "a texture of a thread");
    }
  }
  // A loop of its own, because the checks above keep reading the table through the first device.
  // Releasing in the same loop would leave that pointer dangling from the second device on.
  for (Racer& racer : racers) {
    for (int i = 0; i < kDevicesPerThread; ++i) {
      Device& d = racer.devices[i];
      if (racer.textures[i]) racer.textures[i]->Release();
      if (d.context) d.context->Release();
      if (d.device) d.device->Release();
    }
  }
  for (HANDLE thread : threads) CloseHandle(thread);
  CloseHandle(start);
  zorva::testing::AwaitPlatformThreads(platformThreads);
}

// A flip-model swap chain of IDXGIFactory2's, as current games make them.
IDXGISwapChain1* FlipSwapChain(ID3D11Device* device, IDXGIFactory2* factory, HWND window) {
  // The expected line below writes out the size, buffer count, format and swap effect of this
  // shared description, so the two have to be changed together.
  const DXGI_SWAP_CHAIN_DESC1 desc = zorva::testing::FlipSwapChainDesc();
  IDXGISwapChain1* swapChain = nullptr;
  Same("CreateSwapChainForHwnd %08lX",
       factory->CreateSwapChainForHwnd(device, window, &desc, nullptr, nullptr, &swapChain));
  Log("IDXGIFactory2::CreateSwapChainForHwnd(%s, %s, SwapChain1{64x64, 2 buffers, R8G8B8A8_UNORM "
      "FLIP_DISCARD Usage=0x020 Flags=0x0}) -> %s",
      Hex(device).c_str(), Hex(window).c_str(), Hex(swapChain).c_str());
  // A failed creation is not checked here. The caller gets null, with the result already printed,
  // and ends its scenario.
  if (swapChain) CheckIntercepted(swapChain, g_logging, "the flip-model swap chain");
  return swapChain;
}

// Answers a further reference to the same factory, not another factory. Callers give it back
// before they call Factory::Release, so that the count printed there does not include it.
IDXGIFactory2* Factory2Of(Factory& f) {
  IDXGIFactory2* factory2 = nullptr;
  Same("QueryInterface IDXGIFactory2 %08lX",
       f.factory->QueryInterface(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(&factory2)));
  Check(factory2 != nullptr, "an IDXGIFactory2");
  return factory2;
}

// The buffer is filled from a static block of 64 zero words, so size may be at most 256 bytes; the
// callers ask for 64 or 72. The caller owns the result, which is null on failure.
ID3D11Buffer* CreateBuffer(ID3D11Device* device, UINT size, UINT bind, UINT misc, UINT stride = 0) {
  static const uint32_t zeros[64] = {};
  const D3D11_BUFFER_DESC desc = {size, D3D11_USAGE_DEFAULT, bind, 0, misc, stride};
  const D3D11_SUBRESOURCE_DATA data = {zeros, 0, 0};
  ID3D11Buffer* buffer = nullptr;
  Log("ID3D11Device::CreateBuffer()");
  Same("CreateBuffer %08lX", device->CreateBuffer(&desc, &data, &buffer));
  return buffer;
}

// Null entries are skipped, so a caller can list objects whose creation failed. For a list of
// mixed types the caller names IUnknown explicitly: each pointer then converts to it, whereas the
// compiler could not deduce one type from them.
template <typename Object>
void ReleaseAll(std::initializer_list<Object*> objects) {
  for (Object* object : objects) {
    if (object) object->Release();
  }
}

// A frame as a current game makes it: a flip-model swap chain, resources
// of every dimension with their views, indexed, instanced and indirect
// draws and dispatches, Present1, and a resize.
void Frame() {
  Device d = CreateDevice();
  if (!d.device) return;
  Factory f = FactoryOf(d.device);
  if (!f.factory) return;
  IDXGIFactory2* factory2 = Factory2Of(f);
  if (!factory2) return;
  HWND window = TestWindow();
  IDXGISwapChain1* swapChain = FlipSwapChain(d.device, factory2, window);
  if (!swapChain) return;

  const D3D11_TEXTURE1D_DESC lineDesc = {
      16, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
  ID3D11Texture1D* line = nullptr;
  Same("CreateTexture1D %08lX", d.device->CreateTexture1D(&lineDesc, nullptr, &line));
  Log("ID3D11Device::CreateTexture1D(Tex1D{16x[1], 1 mips, R8G8B8A8_UNORM DEFAULT Bind=0x008 "
      "CPU=0 Misc=0x00000}, %s) -> %s",
      Hex(nullptr).c_str(), Hex(line).c_str());
  // In order: width, height, depth and mip levels, then format, usage and bind flags. Shader
  // resource 0x08 and unordered access 0x80 make the Bind=0x088 of the expected line.
  const D3D11_TEXTURE3D_DESC volumeDesc = {8,
                                           8,
                                           4,
                                           1,
                                           DXGI_FORMAT_R8G8B8A8_UNORM,
                                           D3D11_USAGE_DEFAULT,
                                           D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS,
                                           0,
                                           0};
  ID3D11Texture3D* volume = nullptr;
  Same("CreateTexture3D %08lX", d.device->CreateTexture3D(&volumeDesc, nullptr, &volume));
  Log("ID3D11Device::CreateTexture3D(Tex3D{8x8x4, 1 mips, R8G8B8A8_UNORM DEFAULT Bind=0x088 "
      "CPU=0 Misc=0x00000}, %s) -> %s",
      Hex(nullptr).c_str(), Hex(volume).c_str());

  // Unordered access: a raw view of a buffer, and the volume's every slice.
  ID3D11Buffer* raw = CreateBuffer(d.device, 64, D3D11_BIND_UNORDERED_ACCESS,
                                   D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS);
  D3D11_UNORDERED_ACCESS_VIEW_DESC rawDesc{};
  rawDesc.Format = DXGI_FORMAT_R32_TYPELESS;
  rawDesc.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
  // A raw view counts in 32-bit units, which is why the format is R32_TYPELESS. Sixteen elements
  // of 4 bytes cover the whole 64-byte buffer.
  rawDesc.Buffer = {0, 16, D3D11_BUFFER_UAV_FLAG_RAW};
  ID3D11UnorderedAccessView* rawView = nullptr;
  if (raw) {
    Same("CreateUnorderedAccessView %08lX",
         d.device->CreateUnorderedAccessView(raw, &rawDesc, &rawView));
    Log("ID3D11Device::CreateUnorderedAccessView(%s, UAV_BUFFER{R32_TYPELESS 16 elems @0 "
        "flags=0x1}) -> %s",
        Hex(raw).c_str(), Hex(rawView).c_str());
  }
  D3D11_UNORDERED_ACCESS_VIEW_DESC sliceDesc{};
  sliceDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  sliceDesc.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE3D;
  // Mip level 0 and every slice from the first. The size of 0xFFFFFFFF means all that remain and
  // is expected in the log as -1.
  sliceDesc.Texture3D = {0, 0, 0xFFFFFFFF};
  ID3D11UnorderedAccessView* slices = nullptr;
  if (volume) {
    Same("CreateUnorderedAccessView %08lX",
         d.device->CreateUnorderedAccessView(volume, &sliceDesc, &slices));
    Log("ID3D11Device::CreateUnorderedAccessView(%s, UAV_TEX3D{R8G8B8A8_UNORM mip=0 -1 w @0}) "
        "-> %s",
        Hex(volume).c_str(), Hex(slices).c_str());
  }

  // Depth: the view as described, and the one the texture implies.
  D3D11_TEXTURE2D_DESC depthDesc = zorva::testing::kTexture;
  // Taken from the shared 64x64 texture, with format and bind flags replaced. The bind flags are
  // assigned, not added, so the line shows the depth-stencil flag alone, 0x040.
  depthDesc.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
  depthDesc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
  ID3D11Texture2D* depth = nullptr;
  Same("CreateTexture2D %08lX", d.device->CreateTexture2D(&depthDesc, nullptr, &depth));
  Log("ID3D11Device::CreateTexture2D(Tex2D{64x64x[1], 1 mips, D24_UNORM_S8_UINT DEFAULT "
      "Bind=0x040 CPU=0 Misc=0x00000}, %s) -> %s",
      Hex(nullptr).c_str(), Hex(depth).c_str());
  if (!depth) return Check(false, "a depth texture");
  D3D11_DEPTH_STENCIL_VIEW_DESC dsvDesc{};
  dsvDesc.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
  dsvDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
  const struct {
    const D3D11_DEPTH_STENCIL_VIEW_DESC* desc;
    const char* text;
  } depthViews[] = {{&dsvDesc, "DSV_TEX2D{D24_UNORM_S8_UINT mip=0 Flags=0x0}"}, {nullptr, "NULL"}};
  // One entry for each description above; the loop bound of 2 has to follow if the table grows.
  // Entries start as null, so a failed creation can still be passed to ReleaseAll.
  ID3D11DepthStencilView* depthView[2] = {};
  for (int i = 0; i < 2; ++i) {
    Same("CreateDepthStencilView %08lX",
         d.device->CreateDepthStencilView(depth, depthViews[i].desc, &depthView[i]));
    Log("ID3D11Device::CreateDepthStencilView(%s, %s) -> %s", Hex(depth).c_str(),
        depthViews[i].text, Hex(depthView[i]).c_str());
  }

  ID3D11Texture2D* backBuffer = nullptr;
  Same("GetBuffer %08lX",
       swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&backBuffer)));
  if (!backBuffer) return Check(false, "a back buffer");
  ID3D11RenderTargetView* target = nullptr;
  Same("CreateRenderTargetView %08lX",
       d.device->CreateRenderTargetView(backBuffer, nullptr, &target));
  Log("ID3D11Device::CreateRenderTargetView(%s, NULL) -> %s", Hex(backBuffer).c_str(),
      Hex(target).c_str());

  // 72 bytes hold 36 indices of 16 bits, exactly what the largest indexed draw below reads.
  ID3D11Buffer* indices = CreateBuffer(d.device, 72, D3D11_BIND_INDEX_BUFFER, 0);
  // Zero counts: the indirect draws read them and draw nothing.
  ID3D11Buffer* arguments = CreateBuffer(d.device, 64, 0, D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS);
  if (!indices || !arguments) return Check(false, "the buffers");

  ID3D11DeviceContext* c = d.context;
  c->OMSetRenderTargets(1, &target, depthView[0]);
  c->IASetIndexBuffer(indices, DXGI_FORMAT_R16_UINT, 0);
  c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  Log("ID3D11DeviceContext::DrawIndexed(36, 0, 0)");
  c->DrawIndexed(36, 0, 0);
  // Six indices from position 30 end at 36, the end of the index buffer. The base vertex is
  // signed, and the -2 checks that the log keeps its sign.
  Log("ID3D11DeviceContext::DrawIndexed(6, 30, -2)");
  c->DrawIndexed(6, 30, -2);
  Log("ID3D11DeviceContext::DrawInstanced(3, 2, 0, 1)");
  c->DrawInstanced(3, 2, 0, 1);
  Log("ID3D11DeviceContext::DrawIndexedInstanced(36, 4, 0, 0, 0)");
  c->DrawIndexedInstanced(36, 4, 0, 0, 0);
  Log("ID3D11DeviceContext::Draw(3, 0)");
  c->Draw(3, 0);
  Log("ID3D11DeviceContext::DrawIndexedInstancedIndirect(%s, 0)", Hex(arguments).c_str());
  c->DrawIndexedInstancedIndirect(arguments, 0);
  // Indexed indirect arguments are five 32-bit values, 20 bytes, so this draw reads the four
  // values after them, bytes 20 to 35 of the 64. The differing offset also shows that the log
  // takes it from the call.
  Log("ID3D11DeviceContext::DrawInstancedIndirect(%s, 20)", Hex(arguments).c_str());
  c->DrawInstancedIndirect(arguments, 20);
  Log("ID3D11DeviceContext::Dispatch(8, 4, 1)");
  c->Dispatch(8, 4, 1);
  Log("ID3D11DeviceContext::DispatchIndirect(%s, 0)", Hex(arguments).c_str());
  c->DispatchIndirect(arguments, 0);
  Log("ID3D11DeviceContext::DrawAuto()");
  c->DrawAuto();
  DXGI_PRESENT_PARAMETERS parameters{};
  Log("IDXGISwapChain1::Present1(0, 0x0)");
  Same("Present1 %08lX", swapChain->Present1(0, 0, &parameters));
  // DXGI_PRESENT_TEST is 1. It asks for the status without presenting a frame, but the call must
  // still be logged, with its flag.
  Log("IDXGISwapChain1::Present1(0, 0x1)");
  Same("Present1 to test %08lX", swapChain->Present1(0, DXGI_PRESENT_TEST, &parameters));

  // A resize needs every reference to the buffers given back first.
  c->ClearState();
  // Clearing the state unbinds the target view, the flush submits the pending work, and the
  // releases below drop the view and the back buffer. If any reference were left, ResizeBuffers
  // would fail.
  c->Flush();
  ReleaseAll<IUnknown>({target, backBuffer});
  // A count of 0 and the unknown format keep the present buffer count and format, so only the size
  // changes, from 64x64 to 32x32.
  Log("IDXGISwapChain::ResizeBuffers(0, 32, 32, UNKNOWN, 0x0)");
  Same("ResizeBuffers %08lX", swapChain->ResizeBuffers(0, 32, 32, DXGI_FORMAT_UNKNOWN, 0));
  Log("IDXGISwapChain::Present()");
  Same("Present %08lX", swapChain->Present(0, 0));

  ReleaseAll<IUnknown>(
      {indices, arguments, depthView[0], depthView[1], depth, rawView, slices, raw, volume, line});
  Same("swap chain Release %lu", swapChain->Release());
  // Gives back the reference from Factory2Of without printing it, before f.Release prints the
  // count of the same factory.
  factory2->Release();
  f.Release();
  Same("context Release %lu", d.context->Release());
  Same("device Release %lu", d.device->Release());
  DestroyWindow(window);
}

// What a thread of its own records on a deferred context.
struct Recording {
  // The context, target and vertex count go in; the result and the list come out. Context and
  // target are borrowed from Deferred, which must keep them alive until the thread ends, and
  // Deferred also releases the list. The differing vertex counts, 3 and 6, tell the two recordings
  // apart in the log.
  ID3D11DeviceContext* context;
  ID3D11RenderTargetView* target;
  UINT vertices;
  HRESULT result;
  ID3D11CommandList* list;
};

// Binds the target and topology itself, as a deferred context starts from default state and
// inherits nothing from the immediate one.
DWORD WINAPI Record(void* parameter) {
  Recording& r = *static_cast<Recording*>(parameter);
  r.context->OMSetRenderTargets(1, &r.target, nullptr);
  r.context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  Log("ID3D11DeviceContext::Draw(%u, 0)", r.vertices);
  r.context->Draw(r.vertices, 0);
  Log("ID3D11DeviceContext::DrawInstanced(%u, 2, 0, 0)", r.vertices);
  r.context->DrawInstanced(r.vertices, 2, 0, 0);
  // FALSE means that the context's state is not kept: it returns to the defaults, so the deferred
  // context no longer refers to the target afterwards. The log shows the argument as 0, and its
  // line has to wait for the list's pointer.
  r.result = r.context->FinishCommandList(FALSE, &r.list);
  Log("ID3D11DeviceContext::FinishCommandList(0) -> %s", Hex(r.list).c_str());
  return 0;
}

// A game that records on other threads: deferred contexts of the first and
// the second version's method, each recorded on a thread of its own and
// finished into a command list, which the immediate context executes.
// Wine 8 crashes in the first Present after an ExecuteCommandList, with or
// without us: there the frame is presented only before the lists run; on
// DXVK after them too.
void Deferred() {
  // Needs two ways to each kind of context, the methods of ID3D11Device and those of
  // ID3D11Device1, and expects every one to be logged under the interface that declares it.
  Device d = CreateDevice();
  if (!d.device) return;
  Factory f = FactoryOf(d.device);
  if (!f.factory) return;
  IDXGIFactory2* factory2 = Factory2Of(f);
  if (!factory2) return;
  HWND window = TestWindow();
  IDXGISwapChain1* swapChain = FlipSwapChain(d.device, factory2, window);
  if (!swapChain) return;

  ID3D11DeviceContext* immediate = nullptr;
  d.device->GetImmediateContext(&immediate);
  Log("ID3D11Device::GetImmediateContext() -> %s", Hex(immediate).c_str());
  // Holds in both modes: the tracing must hand out the very object the platform made, as a
  // different pointer would break a game that compares contexts. The getter adds a reference,
  // given back at once.
  Check(immediate == d.context, "the device's immediate context");
  if (immediate) immediate->Release();
  ID3D11Device1* device1 = nullptr;
  Same("QueryInterface ID3D11Device1 %08lX",
       d.device->QueryInterface(__uuidof(ID3D11Device1), reinterpret_cast<void**>(&device1)));
  if (!device1) return Check(false, "an ID3D11Device1");
  ID3D11DeviceContext1* immediate1 = nullptr;
  device1->GetImmediateContext1(&immediate1);
  Log("ID3D11Device1::GetImmediateContext1() -> %s", Hex(immediate1).c_str());
  if (immediate1) immediate1->Release();

  ID3D11DeviceContext* deferred = nullptr;
  Same("CreateDeferredContext %08lX", d.device->CreateDeferredContext(0, &deferred));
  Log("ID3D11Device::CreateDeferredContext(0) -> %s", Hex(deferred).c_str());
  ID3D11DeviceContext1* deferred1 = nullptr;
  Same("CreateDeferredContext1 %08lX", device1->CreateDeferredContext1(0, &deferred1));
  Log("ID3D11Device1::CreateDeferredContext1(0) -> %s", Hex(deferred1).c_str());
  if (!deferred || !deferred1) return Check(false, "two deferred contexts");
  CheckIntercepted(deferred, g_logging, "the deferred context");
  CheckIntercepted(deferred1, g_logging, "the deferred context of the second version");

  ID3D11Texture2D* backBuffer = nullptr;
  Same("GetBuffer %08lX",
       swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&backBuffer)));
  if (!backBuffer) return Check(false, "a back buffer");
  ID3D11RenderTargetView* target = nullptr;
  Same("CreateRenderTargetView %08lX",
       d.device->CreateRenderTargetView(backBuffer, nullptr, &target));
  Log("ID3D11Device::CreateRenderTargetView(%s, NULL) -> %s", Hex(backBuffer).c_str(),
      Hex(target).c_str());

  // One thread after the other, so that the lines come in one order.
  Recording recordings[] = {
      {deferred, target, 3, E_FAIL, nullptr},
      {reinterpret_cast<ID3D11DeviceContext*>(deferred1), target, 6, E_FAIL, nullptr}};
  for (Recording& recording : recordings) {
    HANDLE thread = CreateThread(nullptr, 0, Record, &recording, 0, nullptr);
    if (!thread) return Check(false, "a recording thread");
    // The recording is read only after its thread has ended, so its result and list are complete.
    // The loop also does not start the next thread before that.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    Same("FinishCommandList %08lX %d", recording.result, recording.list != nullptr);
  }

  DXGI_PRESENT_PARAMETERS parameters{};
  Log("IDXGISwapChain1::Present1(0, 0x0)");
  Same("Present1 %08lX", swapChain->Present1(0, 0, &parameters));
  // Bound after the present and not before it, because presenting a flip-model swap chain unbinds
  // the back buffer from the immediate context.
  d.context->OMSetRenderTargets(1, &target, nullptr);
  Log("ID3D11DeviceContext::Draw(3, 0)");
  d.context->Draw(3, 0);
  for (int i = 0; i < 2; ++i) {
    if (!recordings[i].list) continue;
    Log("ID3D11DeviceContext::ExecuteCommandList(%s, %d)", Hex(recordings[i].list).c_str(), i);
    // The index doubles as the flag that asks for the context's state to be restored: the first
    // list runs with 0, which leaves the context cleared, the second with 1. The log thus has to
    // show both values.
    d.context->ExecuteCommandList(recordings[i].list, i);
  }
  if (zorva::testing::OnDxvk()) {
    Log("IDXGISwapChain1::Present1(0, 0x0)");
    Same("Present1 after the lists %08lX", swapChain->Present1(0, 0, &parameters));
  }
  d.context->ClearState();
  d.context->Flush();

  for (Recording& recording : recordings) {
    if (recording.list) recording.list->Release();
  }
  // The deferred contexts and the second device interface go before the printed releases below, so
  // that the counts do not include references the host itself still holds.
  ReleaseAll<IUnknown>({target, backBuffer, deferred, deferred1, device1});
  Same("swap chain Release %lu", swapChain->Release());
  factory2->Release();
  f.Release();
  Same("context Release %lu", d.context->Release());
  Same("device Release %lu", d.device->Release());
  DestroyWindow(window);
}

// The draws of one frame on one context: those of each kind that
// `counts` gives, in the order of the context's methods, and the line each
// writes; while counting the frame's one line at its present instead,
// kinds without draws left out.
// Only the kinds that Wine 8 runs without buffers or shaders bound.
struct Draws {
  UINT draw = 0, drawInstanced = 0, drawAuto = 0;
};

std::string CountsLine(ID3D11DeviceContext* context, const Draws& n) {
  std::string line = "ID3D11DeviceContext::Counts(" + Hex(context);
  const std::pair<const char*, UINT> kinds[] = {
      {"Draw", n.draw}, {"DrawInstanced", n.drawInstanced}, {"DrawAuto", n.drawAuto}};
  for (const auto& [name, count] : kinds) {
    if (count) line += ", " + std::string(name) + " " + std::to_string(count);
  }
  return line + ")";
}

void MakeDraws(ID3D11DeviceContext* context, const Draws& n, bool counted) {
  for (UINT i = 0; i < n.draw; ++i) {
    if (!counted) Log("ID3D11DeviceContext::Draw(3, 0)");
    context->Draw(3, 0);
  }
  for (UINT i = 0; i < n.drawInstanced; ++i) {
    if (!counted) Log("ID3D11DeviceContext::DrawInstanced(3, 2, 0, 0)");
    context->DrawInstanced(3, 2, 0, 0);
  }
  for (UINT i = 0; i < n.drawAuto; ++i) {
    if (!counted) Log("ID3D11DeviceContext::DrawAuto()");
    context->DrawAuto();
  }
}

bool g_counting = false;

struct DeferredDraws {
  ID3D11DeviceContext* context;
  ID3D11RenderTargetView* target;
  Draws draws;
  ID3D11CommandList* list;
};

DWORD WINAPI RecordDraws(void* parameter) {
  DeferredDraws& r = *static_cast<DeferredDraws*>(parameter);
  r.context->OMSetRenderTargets(1, &r.target, nullptr);
  MakeDraws(r.context, r.draws, g_counting);
  r.context->FinishCommandList(FALSE, &r.list);
  Log("ID3D11DeviceContext::FinishCommandList(0) -> %s", Hex(r.list).c_str());
  return 0;
}

// Draws counted per context and frame ("Cloud/Log/Draws": "Counts"): the
// immediate context's, those a deferred context records on a thread that
// never presents, which go with the next present, and the frame that the
// trigger beside the log makes line by line ("FullFrames": 1), after
// which the counting goes on. Without counting every draw is a line.
void DrawCounts() {
  Device d = CreateDevice();
  if (!d.device) return;
  Factory f = FactoryOf(d.device);
  if (!f.factory) return;
  IDXGIFactory2* factory2 = Factory2Of(f);
  if (!factory2) return;
  HWND window = TestWindow();
  IDXGISwapChain1* swapChain = FlipSwapChain(d.device, factory2, window);
  if (!swapChain) return;
  ID3D11Texture2D* backBuffer = nullptr;
  Same("GetBuffer %08lX",
       swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&backBuffer)));
  if (!backBuffer) return Check(false, "a back buffer");
  ID3D11RenderTargetView* target = nullptr;
  Same("CreateRenderTargetView %08lX",
       d.device->CreateRenderTargetView(backBuffer, nullptr, &target));
  Log("ID3D11Device::CreateRenderTargetView(%s, NULL) -> %s", Hex(backBuffer).c_str(),
      Hex(target).c_str());
  ID3D11DeviceContext* deferred = nullptr;
  Same("CreateDeferredContext %08lX", d.device->CreateDeferredContext(0, &deferred));
  Log("ID3D11Device::CreateDeferredContext(0) -> %s", Hex(deferred).c_str());
  if (!deferred) return Check(false, "a deferred context");
  d.context->OMSetRenderTargets(1, &target, nullptr);
  DXGI_PRESENT_PARAMETERS parameters{};
  auto present = [&] {
    Log("IDXGISwapChain1::Present1(0, 0x0)");
    Same("Present1 %08lX", swapChain->Present1(0, 0, &parameters));
  };

  Draws first;
  first.draw = 3;
  first.drawInstanced = 2;
  first.drawAuto = 1;
  MakeDraws(d.context, first, g_counting);
  if (g_counting) Log("%s", CountsLine(d.context, first).c_str());
  present();

  // The worker's thread counts first: its counts are the newer block.
  DeferredDraws recorded = {deferred, target, {}, nullptr};
  recorded.draws.drawInstanced = 4;
  recorded.draws.drawAuto = 1;
  HANDLE thread = CreateThread(nullptr, 0, RecordDraws, &recorded, 0, nullptr);
  if (!thread) return Check(false, "a recording thread");
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  Same("FinishCommandList %d", recorded.list != nullptr);
  Draws second;
  second.draw = 1;
  MakeDraws(d.context, second, g_counting);
  if (g_counting) {
    Log("%s", CountsLine(deferred, recorded.draws).c_str());
    Log("%s", CountsLine(d.context, second).c_str());
  }
  // The trigger, pulled while the game runs: the present that ends this
  // frame sees it and takes it away.
  char trigger[64];
  std::snprintf(trigger, sizeof trigger, "ZorvaD3D11_%05lu.lines",
                static_cast<unsigned long>(GetCurrentProcessId()));
  HANDLE file = CreateFileA(trigger, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  Check(file != INVALID_HANDLE_VALUE, "the trigger made");
  CloseHandle(file);
  present();
  if (g_counting) {
    Check(GetFileAttributesA(trigger) == INVALID_FILE_ATTRIBUTES, "the trigger taken away");
  } else {
    DeleteFileA(trigger);
  }

  // The one full frame, then counts again.
  Draws third;
  third.draw = 2;
  MakeDraws(d.context, third, false);
  present();
  Draws fourth;
  fourth.drawInstanced = 5;
  MakeDraws(d.context, fourth, g_counting);
  if (g_counting) Log("%s", CountsLine(d.context, fourth).c_str());
  present();

  d.context->ClearState();
  if (recorded.list) recorded.list->Release();
  ReleaseAll<IUnknown>({target, backBuffer, deferred});
  Same("swap chain Release %lu", swapChain->Release());
  factory2->Release();
  f.Release();
  Same("context Release %lu", d.context->Release());
  Same("device Release %lu", d.device->Release());
  DestroyWindow(window);
}

// A selection of calls ("Cloud/Log/Calls": presents, the context's Draw
// and the device's CreateTexture2D, and a name that matches nothing): only
// those write lines; a method left out is not hooked at all, its entry the
// forwarding code and not ours; what the device hands out and the factory
// makes is still intercepted, so that a selected method of it is traced.
void Selected() {
  ID3D11Device* device = nullptr;
  ID3D11DeviceContext* context = nullptr;
  Same("D3D11CreateDevice %08lX",
       g_createDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                      &device, nullptr, &context));
  if (!device || !context) return Check(false, "a device and a context");
  Factory f = FactoryOf(device);
  if (!f.factory) return;
  IDXGIFactory2* factory2 = Factory2Of(f);
  if (!factory2) return;
  HWND window = TestWindow();
  const DXGI_SWAP_CHAIN_DESC1 desc = zorva::testing::FlipSwapChainDesc();
  IDXGISwapChain1* swapChain = nullptr;
  Same("CreateSwapChainForHwnd %08lX",
       factory2->CreateSwapChainForHwnd(device, window, &desc, nullptr, nullptr, &swapChain));
  if (!swapChain) return Check(false, "a swap chain");
  CheckIntercepted(swapChain, g_logging, "the swap chain a factory made, its creation untraced");

  void* const* deviceTable = static_cast<void* const*>(Table(device));
  Check(Ours(deviceTable[5]) == g_logging, "CreateTexture2D selected: hooked");
  Check(!Ours(deviceTable[3]), "CreateBuffer left out: not hooked");
  ID3D11Texture2D* texture = CreateTexture(device);
  const D3D11_BUFFER_DESC bufferDesc = {64, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
  ID3D11Buffer* buffer = nullptr;
  Same("CreateBuffer %08lX", device->CreateBuffer(&bufferDesc, nullptr, &buffer));

  void* const* contextTable = static_cast<void* const*>(Table(context));
  Check(Ours(contextTable[13]) == g_logging, "Draw selected: hooked");
  Check(!Ours(contextTable[21]), "DrawInstanced left out: not hooked");
  ID3D11Texture2D* backBuffer = nullptr;
  Same("GetBuffer %08lX",
       swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&backBuffer)));
  ID3D11RenderTargetView* target = nullptr;
  if (backBuffer) device->CreateRenderTargetView(backBuffer, nullptr, &target);
  if (!target) return Check(false, "a render target");
  context->OMSetRenderTargets(1, &target, nullptr);
  Log("ID3D11DeviceContext::Draw(3, 0)");
  context->Draw(3, 0);
  context->DrawInstanced(3, 2, 0, 0);

  ID3D11DeviceContext* deferred = nullptr;
  Same("CreateDeferredContext %08lX", device->CreateDeferredContext(0, &deferred));
  if (!deferred) return Check(false, "a deferred context");
  CheckIntercepted(deferred, g_logging, "the deferred context, its creation untraced");
  deferred->OMSetRenderTargets(1, &target, nullptr);
  Log("ID3D11DeviceContext::Draw(6, 0)");
  deferred->Draw(6, 0);
  ID3D11CommandList* list = nullptr;
  Same("FinishCommandList %08lX", deferred->FinishCommandList(FALSE, &list));

  DXGI_PRESENT_PARAMETERS parameters{};
  Log("IDXGISwapChain1::Present1(0, 0x0)");
  Same("Present1 %08lX", swapChain->Present1(0, 0, &parameters));

  context->ClearState();
  if (list) list->Release();
  ReleaseAll<IUnknown>({deferred, target, backBuffer, buffer, texture});
  Same("swap chain Release %lu", swapChain->Release());
  factory2->Release();
  f.Release();
  Same("context Release %lu", context->Release());
  Same("device Release %lu", device->Release());
  DestroyWindow(window);
}

// The host lets go of Trevan11 while it still holds the factory, whose code
// is dxgi's: the factory must go on working, its traced CreateSwapChain
// too. Trevan11 is loaded under a name of its own here, so that nothing
// but the host holds it (Wine's dxgi holds the module named d3d11.dll).
void Unloaded() {
  // Makes a device, keeps nothing of it but the factory, unloads the library and then uses the
  // factory. With tracing on, the factory's method table still leads into the library, so the
  // calls work only if the code is still mapped.
  Device d = CreateDevice();
  if (!d.device) return;
  Factory f = FactoryOf(d.device);
  if (!f.factory) return;
  IDXGIFactory* factory = f.factory;
  // Taken out of the struct, so that its Release skips the factory and gives back only the adapter
  // and the IDXGIDevice.
  f.factory = nullptr;
  f.Release();
  d.context->Release();
  d.device->Release();
  // Gives back the host's own reference to the library. Without tracing this unloads it, so from
  // here on nothing may go through g_createDevice or g_ours.
  FreeLibrary(g_ours);
  // Once it has intercepted anything, Trevan11 stays until the process ends.
  Check((GetModuleHandleA(g_path) != nullptr) == g_logging, "Trevan11 stays only when it traced");
  IDXGIAdapter* adapter = nullptr;
  Same("EnumAdapters %08lX", factory->EnumAdapters(0, &adapter));
  if (adapter) adapter->Release();
  HWND window = TestWindow();
  DXGI_SWAP_CHAIN_DESC desc = SwapChainDesc(window);
  IDXGISwapChain* swapChain = nullptr;
  Log("IDXGIFactory::CreateSwapChain()");
  // The device is gone already, so null is passed. What counts is that the call passes through the
  // traced method and comes back with the platform's own answer, and that its line is written.
  Same("CreateSwapChain without a device %08lX",
       factory->CreateSwapChain(nullptr, &desc, &swapChain));
  Same("factory Release %lu", factory->Release());
  DestroyWindow(window);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  const std::string scenario = argc > 2 ? argv[1] : "";
  // "counting": Logging mode whose settings count the draws.
  g_counting = argc > 2 && std::string(argv[2]) == "counting";
  // "selecting": Logging mode whose settings select a few calls.
  const bool selecting = argc > 2 && std::string(argv[2]) == "selecting";
  g_logging = argc > 2 && (std::string(argv[2]) == "logging" || g_counting || selecting);
  std::printf("pid %lu\n", static_cast<unsigned long>(GetCurrentProcessId()));
  if (!Load(scenario == "unloaded" ? "trevan11.dll" : "d3d11.dll")) {
    std::printf("FAILED: cannot load %s\n", g_path);
    return 1;
  }
  return zorva::testing::RunScenario(argc, argv,
                                     {{"discovery", Discovery},
                                      {"andswapchain", AndSwapChain},
                                      {"counts", Counts},
                                      {"twodevices", TwoDevices},
                                      {"threads", Threads},
                                      {"frame", Frame},
                                      {"deferred", Deferred},
                                      {"drawcounts", DrawCounts},
                                      {"selected", Selected},
                                      {"unloaded", Unloaded}});
}
