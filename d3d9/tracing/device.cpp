// IDirect3DDevice9: its versions, its hooks and their bodies, and its
// interception.
//
// Led to forwarding tables: Wine's d3d9 takes its device from the
// interface pointer by its place in the object and never compares the
// device's table pointer (it does compare those of the surfaces, textures,
// shaders and declarations it is handed, which is why none of those is
// intercepted), and DXVK's device is a C++ object whose own calls go
// through whatever table it points at, which forwards every entry.
// Nothing here takes a reference: a Reset finds only the game's.
#include <atomic>
#include <iterator>

#include "d3d9/tracing/describe.h"
#include "d3d9/tracing/tracing.h"
#include "log/trace_log.h"
#include "tracing/hook_support.h"

namespace zorva::d3d9 {

// The state shared by all hooks below: InterceptDevice enters a device's table through it, the
// hooks fetch the platform's own entries from it by table number, and DeviceRelease reports a
// device's end to it. The usual path of a call is from the game into a hook, on to the platform
// through this object, and back with the platform's result unchanged.
InterceptedInterface g_devices = {};

namespace {

// K is the number of the intercepted table, fixed at compile time: each hook exists once per
// table, and so knows which platform entries are its own without a search by `self`. Calling
// self->Method() instead would go through the table that led here and enter the hook again.
template <typename Vtbl, size_t K>
const Vtbl* DeviceOf() {
  return Original<Vtbl>(g_devices, K);
}
template <size_t K>
const IDirect3DDevice9Vtbl* Device() {
  return DeviceOf<IDirect3DDevice9Vtbl, K>();
}
// The same lookup, seen as the longer Ex table. Only hooks of methods that IDirect3DDevice9Ex adds
// may use it, because a plain device's table ends before those entries.
template <size_t K>
const IDirect3DDevice9ExVtbl* DeviceEx() {
  return DeviceOf<IDirect3DDevice9ExVtbl, K>();
}

// What TestCooperativeLevel and CheckDeviceState last answered, per
// device, so that a game that polls them every frame has a line per change
// only. A device not yet seen was last D3D_OK; one that finds no room is
// written for every answer that is not D3D_OK.
struct LastState {
  // Null marks a free place. The address serves only as a key and is never followed, and no
  // reference is held on the device.
  std::atomic<const void*> device{nullptr};
  std::atomic<HRESULT> result{D3D_OK};
};
// Both polling hooks use these places, so an answer from one counts as the last answer for the
// other. Several threads may search at once, which is why the fields are atomic and there is no
// lock.
LastState g_states[32];

// True when `result` differs from what `device` last answered, which it
// becomes.
bool StateChanged(const void* device, HRESULT result) {
  // Takes the first place from the front that is free or already has this device. For a new device
  // that answers D3D_OK, D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3D_OK, the function returns false,
  // true, false, true.
  for (LastState& state : g_states) {
    const void* holder = state.device.load(std::memory_order_acquire);
    if (holder == nullptr) {
      const void* expected = nullptr;
      // Two threads can find the same free place. The one that loses the exchange gets the
      // winner's device in `expected`: if that is this very device the place is shared, otherwise
      // the search goes on.
      if (!state.device.compare_exchange_strong(expected, device) && expected != device) continue;
    } else if (holder != device) {
      continue;
    }
    // Reading the old result and storing the new one is a single step, so of two threads that
    // bring the same new result only one sees a change and writes the line.
    return state.result.exchange(result) != result;
  }
  // All places are taken by other devices. With nothing to compare against, every answer but
  // D3D_OK counts as a change.
  return result != D3D_OK;
}

// A device's final Release frees its place in the states, for the next
// device that the platform may put at the same address.
void Forget(const void* device) {
  // The loop does not stop at the first match, so no place is left under this address when it
  // ends.
  for (LastState& state : g_states) {
    if (state.device.load(std::memory_order_acquire) == device) {
      // The result is reset while the place still belongs to the old device, and the release store
      // then publishes both. In the other order a new device could claim the place and have its
      // fresh result overwritten, or be compared with the old device's last answer.
      state.result.store(D3D_OK);
      state.device.store(nullptr, std::memory_order_release);
    }
  }
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookTestCooperativeLevel(IDirect3DDevice9* self) noexcept {
  const HRESULT result = Device<K>()->TestCooperativeLevel(self);
  // Traced is asked first because StateChanged also records the answer: while the row is not
  // traced, polls leave the states alone. The line uses ResultText and not FailureText, since the
  // return to D3D_OK is a change worth reading too.
  if (Traced(Row::IDirect3DDevice9_TestCooperativeLevel) && StateChanged(self, result)) {
    TraceLine("IDirect3DDevice9::TestCooperativeLevel()%s\n", ResultText(result).c_str());
  }
  return result;
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCheckDeviceState(IDirect3DDevice9Ex* self, HWND window) noexcept {
  const HRESULT result = DeviceEx<K>()->CheckDeviceState(self, window);
  // The key is the device alone, not the window, so polls for different windows of one device are
  // compared with each other. Success codes other than D3D_OK count as changes as well.
  if (Traced(Row::IDirect3DDevice9Ex_CheckDeviceState) && StateChanged(self, result)) {
    TraceLine("IDirect3DDevice9Ex::CheckDeviceState(%p)%s\n", static_cast<const void*>(window),
              ResultText(result).c_str());
  }
  return result;
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateAdditionalSwapChain(IDirect3DDevice9* self,
                                                        D3DPRESENT_PARAMETERS* params,
                                                        IDirect3DSwapChain9** swapChain) noexcept {
  // The parameters are described after the call here, unlike in the Reset hooks, so the line shows
  // them as the platform left them.
  const HRESULT result = Device<K>()->CreateAdditionalSwapChain(self, params, swapChain);
  if (Traced(Row::IDirect3DDevice9_CreateAdditionalSwapChain)) {
    TraceLine("IDirect3DDevice9::CreateAdditionalSwapChain(%s) -> %p%s\n",
              Described(params, DescribePresent).c_str(), Created(swapChain),
              FailureText(result).c_str());
  }
  // Outside the test for tracing on purpose of effect: the new chain has its own hooks, and these
  // must be in place even when this row writes no line.
  if (IDirect3DSwapChain9* created = CreatedBy(result, swapChain)) InterceptSwapChain(created);
  return result;
}

// The implicit swap chain, as the game asks for it: its Present is a frame
// of the device's too.
template <size_t K>
HRESULT STDMETHODCALLTYPE HookGetSwapChain(IDirect3DDevice9* self, UINT index,
                                           IDirect3DSwapChain9** swapChain) noexcept {
  const HRESULT result = Device<K>()->GetSwapChain(self, index, swapChain);
  if (Traced(Row::IDirect3DDevice9_GetSwapChain)) {
    TraceLine("IDirect3DDevice9::GetSwapChain(%d) -> %p%s\n", Signed(index), Created(swapChain),
              FailureText(result).c_str());
  }
  // A game may ask for the same chain again and again, and each successful call passes it on, so
  // InterceptSwapChain has to cope with a chain it has already seen.
  if (IDirect3DSwapChain9* got = CreatedBy(result, swapChain)) InterceptSwapChain(got);
  return result;
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookReset(IDirect3DDevice9* self,
                                    D3DPRESENT_PARAMETERS* params) noexcept {
  // A Reset that arrives while another guarded call is under way comes from the platform itself,
  // going through the device's table. It is forwarded without a line, so one call of the game
  // gives one line.
  if (OwnCall::Running()) return Device<K>()->Reset(self, params);
  // The parameters as the game passed them: the platform writes the
  // chosen back buffer size and format into them.
  const DescriptionText text = Described(params, DescribePresent);
  HRESULT result;
  {
    // The guard lives for this block only. It covers the platform's call and is gone before the
    // line is written, and `result` is declared outside so that it outlives the block.
    const OwnCall own;
    result = Device<K>()->Reset(self, params);
  }
  if (Traced(Row::IDirect3DDevice9_Reset)) {
    TraceLine("IDirect3DDevice9::Reset(%s)%s\n", text.c_str(), FailureText(result).c_str());
  }
  return result;
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookResetEx(IDirect3DDevice9Ex* self, D3DPRESENT_PARAMETERS* params,
                                      D3DDISPLAYMODEEX* mode) noexcept {
  if (OwnCall::Running()) return DeviceEx<K>()->ResetEx(self, params, mode);
  // Both structures are turned into text before the call, as in HookReset, because the platform
  // may write to them. The texts are copies, so the line below still shows what the game asked
  // for.
  const DescriptionText text = Described(params, DescribePresent);
  const DescriptionText modeText = Described(mode, DescribeMode);
  HRESULT result;
  {
    const OwnCall own;
    result = DeviceEx<K>()->ResetEx(self, params, mode);
  }
  if (Traced(Row::IDirect3DDevice9Ex_ResetEx)) {
    TraceLine("IDirect3DDevice9Ex::ResetEx(%s, %s)%s\n", text.c_str(), modeText.c_str(),
              FailureText(result).c_str());
  }
  return result;
}

// A present's line comes after the call, when the frame was handed over,
// with the device, which tells a game's device from the probe it made
// first, and the result of a failure.
template <size_t K>
HRESULT STDMETHODCALLTYPE HookPresent(IDirect3DDevice9* self, const RECT* source, const RECT* dest,
                                      HWND window, const RGNDATA* dirty) noexcept {
  // The same guard as in the resets: a platform that carries out one present by calling another
  // through the table adds no second line for the frame.
  if (OwnCall::Running()) return Device<K>()->Present(self, source, dest, window, dirty);
  HRESULT result;
  {
    const OwnCall own;
    result = Device<K>()->Present(self, source, dest, window, dirty);
  }
  if (Traced(Row::IDirect3DDevice9_Present)) {
    // Only the device's address is written. The rectangles, the window and the dirty region go to
    // the platform as they came and do not appear in the line.
    TraceLine("IDirect3DDevice9::Present(%p)%s\n", static_cast<const void*>(self),
              FailureText(result).c_str());
  }
  return result;
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookPresentEx(IDirect3DDevice9Ex* self, const RECT* source,
                                        const RECT* dest, HWND window, const RGNDATA* dirty,
                                        DWORD flags) noexcept {
  if (OwnCall::Running()) return DeviceEx<K>()->PresentEx(self, source, dest, window, dirty, flags);
  HRESULT result;
  {
    const OwnCall own;
    result = DeviceEx<K>()->PresentEx(self, source, dest, window, dirty, flags);
  }
  // FailureText is empty for every success, so a success code such as the one for an occluded
  // window leaves no trace in this line. The game still receives it unchanged.
  if (Traced(Row::IDirect3DDevice9Ex_PresentEx)) {
    TraceLine("IDirect3DDevice9Ex::PresentEx(%p, 0x%lX)%s\n", static_cast<const void*>(self),
              static_cast<unsigned long>(flags), FailureText(result).c_str());
  }
  return result;
}

// The creations: the call, then the line with what was made and the result
// of a failure.
template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateTexture(IDirect3DDevice9* self, UINT width, UINT height,
                                            UINT levels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, IDirect3DTexture9** texture,
                                            HANDLE* shared) noexcept {
  // The call comes first because the line needs what it yields: the pointer stored in `texture`
  // and the result. The other arguments are passed by value and cannot have changed by then. No
  // OwnCall is tested in the creation hooks, so each creation that reaches them is written when
  // its row is traced.
  const HRESULT result =
      Device<K>()->CreateTexture(self, width, height, levels, usage, format, pool, texture, shared);
  if (Traced(Row::IDirect3DDevice9_CreateTexture)) {
    TraceLine("IDirect3DDevice9::CreateTexture(%s) -> %p%s\n",
              DescribeTexture(width, height, levels, usage, format, pool).c_str(), Created(texture),
              FailureText(result).c_str());
  }
  return result;
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateVolumeTexture(IDirect3DDevice9* self, UINT width, UINT height,
                                                  UINT depth, UINT levels, DWORD usage,
                                                  D3DFORMAT format, D3DPOOL pool,
                                                  IDirect3DVolumeTexture9** texture,
                                                  HANDLE* shared) noexcept {
  // The arguments go on in the order of the interface, with depth between height and levels. Four
  // of them are plain UINTs in a row, so a swap would compile and show only as a wrong volume.
  const HRESULT result = Device<K>()->CreateVolumeTexture(self, width, height, depth, levels, usage,
                                                          format, pool, texture, shared);
  if (Traced(Row::IDirect3DDevice9_CreateVolumeTexture)) {
    TraceLine("IDirect3DDevice9::CreateVolumeTexture(%s) -> %p%s\n",
              DescribeVolumeTexture(width, height, depth, levels, usage, format, pool).c_str(),
              Created(texture), FailureText(result).c_str());
  }
  return result;
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateCubeTexture(IDirect3DDevice9* self, UINT edge, UINT levels,
                                                DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DCubeTexture9** texture,
                                                HANDLE* shared) noexcept {
  // A cube has one edge length for its square faces, so there is no height to pass on or to write.
  const HRESULT result =
      Device<K>()->CreateCubeTexture(self, edge, levels, usage, format, pool, texture, shared);
  if (Traced(Row::IDirect3DDevice9_CreateCubeTexture)) {
    TraceLine("IDirect3DDevice9::CreateCubeTexture(%s) -> %p%s\n",
              DescribeCubeTexture(edge, levels, usage, format, pool).c_str(), Created(texture),
              FailureText(result).c_str());
  }
  return result;
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateVertexBuffer(IDirect3DDevice9* self, UINT length, DWORD usage,
                                                 DWORD fvf, D3DPOOL pool,
                                                 IDirect3DVertexBuffer9** buffer,
                                                 HANDLE* shared) noexcept {
  // `usage` and `fvf` are neighbours of the same type, here and in DescribeVertexBuffer, so the
  // compiler would not notice them exchanged.
  const HRESULT result =
      Device<K>()->CreateVertexBuffer(self, length, usage, fvf, pool, buffer, shared);
  if (Traced(Row::IDirect3DDevice9_CreateVertexBuffer)) {
    TraceLine("IDirect3DDevice9::CreateVertexBuffer(%s) -> %p%s\n",
              DescribeVertexBuffer(length, usage, fvf, pool).c_str(), Created(buffer),
              FailureText(result).c_str());
  }
  return result;
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateIndexBuffer(IDirect3DDevice9* self, UINT length, DWORD usage,
                                                D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DIndexBuffer9** buffer,
                                                HANDLE* shared) noexcept {
  // The fourth argument is a format here where a vertex buffer has its FVF. Normally the line
  // shows it as INDEX16 or INDEX32.
  const HRESULT result =
      Device<K>()->CreateIndexBuffer(self, length, usage, format, pool, buffer, shared);
  if (Traced(Row::IDirect3DDevice9_CreateIndexBuffer)) {
    TraceLine("IDirect3DDevice9::CreateIndexBuffer(%s) -> %p%s\n",
              DescribeIndexBuffer(length, usage, format, pool).c_str(), Created(buffer),
              FailureText(result).c_str());
  }
  return result;
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateRenderTarget(IDirect3DDevice9* self, UINT width, UINT height,
                                                 D3DFORMAT format, D3DMULTISAMPLE_TYPE samples,
                                                 DWORD quality, BOOL lockable,
                                                 IDirect3DSurface9** surface,
                                                 HANDLE* shared) noexcept {
  // "RT" below makes DescribeSurface read the last flag as lockable. With any other kind the same
  // value would come out as "discard" or "kept".
  const HRESULT result = Device<K>()->CreateRenderTarget(self, width, height, format, samples,
                                                         quality, lockable, surface, shared);
  if (Traced(Row::IDirect3DDevice9_CreateRenderTarget)) {
    TraceLine("IDirect3DDevice9::CreateRenderTarget(%s) -> %p%s\n",
              DescribeSurface("RT", width, height, format, samples, quality, lockable).c_str(),
              Created(surface), FailureText(result).c_str());
  }
  return result;
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateDepthStencilSurface(IDirect3DDevice9* self, UINT width,
                                                        UINT height, D3DFORMAT format,
                                                        D3DMULTISAMPLE_TYPE samples, DWORD quality,
                                                        BOOL discard, IDirect3DSurface9** surface,
                                                        HANDLE* shared) noexcept {
  // Shares DescribeSurface with the render targets. The kind "DS" turns the flag into "discard"
  // when it is set and "kept" when it is not.
  const HRESULT result = Device<K>()->CreateDepthStencilSurface(
      self, width, height, format, samples, quality, discard, surface, shared);
  if (Traced(Row::IDirect3DDevice9_CreateDepthStencilSurface)) {
    TraceLine("IDirect3DDevice9::CreateDepthStencilSurface(%s) -> %p%s\n",
              DescribeSurface("DS", width, height, format, samples, quality, discard).c_str(),
              Created(surface), FailureText(result).c_str());
  }
  return result;
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateOffscreenPlainSurface(IDirect3DDevice9* self, UINT width,
                                                          UINT height, D3DFORMAT format,
                                                          D3DPOOL pool, IDirect3DSurface9** surface,
                                                          HANDLE* shared) noexcept {
  // This call has no usage, multisampling or flag, hence the shorter text, such as
  // "Surface{640x480, X8R8G8B8 SYSTEMMEM}".
  const HRESULT result =
      Device<K>()->CreateOffscreenPlainSurface(self, width, height, format, pool, surface, shared);
  if (Traced(Row::IDirect3DDevice9_CreateOffscreenPlainSurface)) {
    TraceLine("IDirect3DDevice9::CreateOffscreenPlainSurface(%s) -> %p%s\n",
              DescribeOffscreen(width, height, format, pool).c_str(), Created(surface),
              FailureText(result).c_str());
  }
  return result;
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateRenderTargetEx(IDirect3DDevice9Ex* self, UINT width,
                                                   UINT height, D3DFORMAT format,
                                                   D3DMULTISAMPLE_TYPE samples, DWORD quality,
                                                   BOOL lockable, IDirect3DSurface9** surface,
                                                   HANDLE* shared, DWORD usage) noexcept {
  // In the Ex creations `usage` is the last argument, after the shared handle. DescribeSurface
  // does not take it, so the line adds it after the surface's text.
  const HRESULT result = DeviceEx<K>()->CreateRenderTargetEx(
      self, width, height, format, samples, quality, lockable, surface, shared, usage);
  if (Traced(Row::IDirect3DDevice9Ex_CreateRenderTargetEx)) {
    TraceLine("IDirect3DDevice9Ex::CreateRenderTargetEx(%s, Usage=%s) -> %p%s\n",
              DescribeSurface("RT", width, height, format, samples, quality, lockable).c_str(),
              UsageText(usage).c_str(), Created(surface), FailureText(result).c_str());
  }
  return result;
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateOffscreenPlainSurfaceEx(IDirect3DDevice9Ex* self, UINT width,
                                                            UINT height, D3DFORMAT format,
                                                            D3DPOOL pool,
                                                            IDirect3DSurface9** surface,
                                                            HANDLE* shared, DWORD usage) noexcept {
  // The line repeats the text of the plain method and adds the usage, so the two can be told apart
  // by the interface and method name at its start.
  const HRESULT result = DeviceEx<K>()->CreateOffscreenPlainSurfaceEx(self, width, height, format,
                                                                      pool, surface, shared, usage);
  if (Traced(Row::IDirect3DDevice9Ex_CreateOffscreenPlainSurfaceEx)) {
    TraceLine("IDirect3DDevice9Ex::CreateOffscreenPlainSurfaceEx(%s, Usage=%s) -> %p%s\n",
              DescribeOffscreen(width, height, format, pool).c_str(), UsageText(usage).c_str(),
              Created(surface), FailureText(result).c_str());
  }
  return result;
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateDepthStencilSurfaceEx(IDirect3DDevice9Ex* self, UINT width,
                                                          UINT height, D3DFORMAT format,
                                                          D3DMULTISAMPLE_TYPE samples,
                                                          DWORD quality, BOOL discard,
                                                          IDirect3DSurface9** surface,
                                                          HANDLE* shared, DWORD usage) noexcept {
  // As with the other Ex creations, the row belongs to IDirect3DDevice9Ex and can be traced apart
  // from the plain method's row.
  const HRESULT result = DeviceEx<K>()->CreateDepthStencilSurfaceEx(
      self, width, height, format, samples, quality, discard, surface, shared, usage);
  if (Traced(Row::IDirect3DDevice9Ex_CreateDepthStencilSurfaceEx)) {
    TraceLine("IDirect3DDevice9Ex::CreateDepthStencilSurfaceEx(%s, Usage=%s) -> %p%s\n",
              DescribeSurface("DS", width, height, format, samples, quality, discard).c_str(),
              UsageText(usage).c_str(), Created(surface), FailureText(result).c_str());
  }
  return result;
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateStateBlock(IDirect3DDevice9* self, D3DSTATEBLOCKTYPE type,
                                               IDirect3DStateBlock9** block) noexcept {
  // The block is only written down, not intercepted: applying or capturing it later does not pass
  // through a hook of this file.
  const HRESULT result = Device<K>()->CreateStateBlock(self, type, block);
  if (Traced(Row::IDirect3DDevice9_CreateStateBlock)) {
    TraceLine("IDirect3DDevice9::CreateStateBlock(%s) -> %p%s\n", StateBlockName(type).c_str(),
              Created(block), FailureText(result).c_str());
  }
  return result;
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateVertexDeclaration(IDirect3DDevice9* self,
                                                      const D3DVERTEXELEMENT9* elements,
                                                      IDirect3DVertexDeclaration9** decl) noexcept {
  // The elements are read again for the line, after the platform has seen them and whether or not
  // it accepted them. DescribeDeclaration stops at the end marker or at its bound.
  const HRESULT result = Device<K>()->CreateVertexDeclaration(self, elements, decl);
  if (Traced(Row::IDirect3DDevice9_CreateVertexDeclaration)) {
    TraceLine("IDirect3DDevice9::CreateVertexDeclaration(%s) -> %p%s\n",
              DescribeDeclaration(elements).c_str(), Created(decl), FailureText(result).c_str());
  }
  return result;
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateVertexShader(IDirect3DDevice9* self, const DWORD* function,
                                                 IDirect3DVertexShader9** shader) noexcept {
  // The version comes from the game's own byte code, not from the shader made, so a rejected
  // shader is named too, beside its failure: "vs_3_0" for a first token of 0xFFFE0300.
  const HRESULT result = Device<K>()->CreateVertexShader(self, function, shader);
  if (Traced(Row::IDirect3DDevice9_CreateVertexShader)) {
    TraceLine("IDirect3DDevice9::CreateVertexShader(%s) -> %p%s\n", ShaderVersion(function).c_str(),
              Created(shader), FailureText(result).c_str());
  }
  return result;
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreatePixelShader(IDirect3DDevice9* self, const DWORD* function,
                                                IDirect3DPixelShader9** shader) noexcept {
  // The same version text as for vertex shaders. The stage is read from the token, so byte code of
  // the wrong stage shows as "vs_..." in a CreatePixelShader line.
  const HRESULT result = Device<K>()->CreatePixelShader(self, function, shader);
  if (Traced(Row::IDirect3DDevice9_CreatePixelShader)) {
    TraceLine("IDirect3DDevice9::CreatePixelShader(%s) -> %p%s\n", ShaderVersion(function).c_str(),
              Created(shader), FailureText(result).c_str());
  }
  return result;
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookCreateQuery(IDirect3DDevice9* self, D3DQUERYTYPE type,
                                          IDirect3DQuery9** query) noexcept {
  // Passing no place for the query is the usual way to ask whether a type is supported, so a
  // failure here is often just the answer no and not an error of the game.
  const HRESULT result = Device<K>()->CreateQuery(self, type, query);
  if (Traced(Row::IDirect3DDevice9_CreateQuery)) {
    TraceLine("IDirect3DDevice9::CreateQuery(%s) -> %p%s\n", QueryName(type).c_str(),
              Created(query), FailureText(result).c_str());
  }
  return result;
}

// Scenes and draws: the line first, as a draw's in Trevan11.
template <size_t K>
HRESULT STDMETHODCALLTYPE HookBeginScene(IDirect3DDevice9* self) noexcept {
  // With the line written before the call, the log already names the call if the driver never
  // returns from it. The price is that these lines carry no result.
  if (Traced(Row::IDirect3DDevice9_BeginScene)) TraceLine("IDirect3DDevice9::BeginScene()\n");
  return Device<K>()->BeginScene(self);
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookEndScene(IDirect3DDevice9* self) noexcept {
  if (Traced(Row::IDirect3DDevice9_EndScene)) TraceLine("IDirect3DDevice9::EndScene()\n");
  return Device<K>()->EndScene(self);
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookClear(IDirect3DDevice9* self, DWORD count, const D3DRECT* rects,
                                    DWORD flags, D3DCOLOR color, float z, DWORD stencil) noexcept {
  // A clear of the target and depth to opaque black and 1 reads "Clear(0, 0x3, 0xFF000000, 1, 0)".
  // The count of 0 means the whole viewport. Rectangles, if there are some, are counted but not
  // listed.
  if (Traced(Row::IDirect3DDevice9_Clear)) {
    TraceLine("IDirect3DDevice9::Clear(%d, 0x%lX, 0x%08lX, %g, %d)\n", Signed(count),
              static_cast<unsigned long>(flags), static_cast<unsigned long>(color),
              static_cast<double>(z), Signed(stencil));
  }
  return Device<K>()->Clear(self, count, rects, flags, color, z, stencil);
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookDrawPrimitive(IDirect3DDevice9* self, D3DPRIMITIVETYPE type,
                                            UINT start, UINT count) noexcept {
  // `count` is a number of primitives, not of vertices: "TRIANGLELIST, 0, 2" draws six vertices
  // starting at the first.
  if (Traced(Row::IDirect3DDevice9_DrawPrimitive)) {
    TraceLine("IDirect3DDevice9::DrawPrimitive(%s, %d, %d)\n", PrimitiveName(type).c_str(),
              Signed(start), Signed(count));
  }
  return Device<K>()->DrawPrimitive(self, type, start, count);
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookDrawIndexedPrimitive(IDirect3DDevice9* self, D3DPRIMITIVETYPE type,
                                                   INT base, UINT minIndex, UINT vertices,
                                                   UINT start, UINT count) noexcept {
  if (Traced(Row::IDirect3DDevice9_DrawIndexedPrimitive)) {
    // `base` is the one signed number of the call and may be negative, so it is printed as it is.
    // The others are unsigned and go through Signed to suit %d.
    TraceLine("IDirect3DDevice9::DrawIndexedPrimitive(%s, %d, %d, %d, %d, %d)\n",
              PrimitiveName(type).c_str(), base, Signed(minIndex), Signed(vertices), Signed(start),
              Signed(count));
  }
  return Device<K>()->DrawIndexedPrimitive(self, type, base, minIndex, vertices, start, count);
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookDrawPrimitiveUP(IDirect3DDevice9* self, D3DPRIMITIVETYPE type,
                                              UINT count, const void* data, UINT stride) noexcept {
  if (Traced(Row::IDirect3DDevice9_DrawPrimitiveUP)) {
    // The vertices lie in the game's memory. The line gives their stride but not their address or
    // contents, and the hook does not read them.
    TraceLine("IDirect3DDevice9::DrawPrimitiveUP(%s, %d, %d)\n", PrimitiveName(type).c_str(),
              Signed(count), Signed(stride));
  }
  return Device<K>()->DrawPrimitiveUP(self, type, count, data, stride);
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookDrawIndexedPrimitiveUP(IDirect3DDevice9* self, D3DPRIMITIVETYPE type,
                                                     UINT minIndex, UINT vertices, UINT count,
                                                     const void* indices, D3DFORMAT format,
                                                     const void* data, UINT stride) noexcept {
  if (Traced(Row::IDirect3DDevice9_DrawIndexedPrimitiveUP)) {
    // The format tells the width of the indices, INDEX16 or INDEX32. In the line it stands between
    // the primitive count and the stride, and the two data pointers are left out.
    TraceLine("IDirect3DDevice9::DrawIndexedPrimitiveUP(%s, %d, %d, %d, %s, %d)\n",
              PrimitiveName(type).c_str(), Signed(minIndex), Signed(vertices), Signed(count),
              FormatName(format).c_str(), Signed(stride));
  }
  return Device<K>()->DrawIndexedPrimitiveUP(self, type, minIndex, vertices, count, indices, format,
                                             data, stride);
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookDrawRectPatch(IDirect3DDevice9* self, UINT handle,
                                            const float* segments,
                                            const D3DRECTPATCH_INFO* info) noexcept {
  if (Traced(Row::IDirect3DDevice9_DrawRectPatch)) {
    // The patch description is shown by its address and not read. The segment counts are passed on
    // but not written.
    TraceLine("IDirect3DDevice9::DrawRectPatch(%d, %p)\n", Signed(handle),
              static_cast<const void*>(info));
  }
  return Device<K>()->DrawRectPatch(self, handle, segments, info);
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookDrawTriPatch(IDirect3DDevice9* self, UINT handle,
                                           const float* segments,
                                           const D3DTRIPATCH_INFO* info) noexcept {
  if (Traced(Row::IDirect3DDevice9_DrawTriPatch)) {
    // Differs from the rectangular patch only in the type behind `info`, which again is printed as
    // an address alone.
    TraceLine("IDirect3DDevice9::DrawTriPatch(%d, %p)\n", Signed(handle),
              static_cast<const void*>(info));
  }
  return Device<K>()->DrawTriPatch(self, handle, segments, info);
}

// The device's own Release, and at its final one, the end of its use of
// the table and of its place among the states.
template <size_t K>
ULONG STDMETHODCALLTYPE DeviceRelease(IUnknown* self) noexcept {
  const ULONG count = Original<IUnknownVtbl>(g_devices, K)->Release(self);
  // At zero the device no longer exists, so `self` may serve only as an address from here on. Both
  // calls need it to drop what is kept under that address before another device is met there.
  if (count == 0) {
    Forget(self);
    Released(g_devices, K, self);
  }
  return count;
}

void* const* DeviceReleases() {
  // Makes one DeviceRelease per table number; `slot` carries its number in its type, which is what
  // lets it become a template argument. The array is static because kHooks keeps pointers into it,
  // so it has to outlive this call. It is built once, on the first call.
  static const auto hooks = PerTable(
      [](auto slot) { return reinterpret_cast<void*>(&DeviceRelease<decltype(slot)::value>); });
  return hooks.data();
}

// IDirect3DDevice9 and IDirect3DDevice9Ex.
constexpr InterfaceVersion kVersions[] = {ZORVA_VERSION(IDirect3DDevice9Ex),
                                          ZORVA_VERSION(IDirect3DDevice9)};
// Lays out each row of the method list against the Ex interface. Its table begins with the entries
// of IDirect3DDevice9 in the same order, so one list describes the methods of both.
#define ZORVA_ROW(...) ZORVA_FORWARDED_ROW(IDirect3DDevice9Ex, __VA_ARGS__)
// QueryInterface and Release are listed by hand, as their hooks deal with the interception itself
// and have no row to trace. The rest comes from the method list. The entries are filled by
// function calls, so this array has to be defined before kLayout, which takes it with its size.
const Replacement kHooks[] = {
    Replacement{kQueryInterface, nullptr, QueryInterfaceHooks<g_devices>()},
    Replacement{kRelease, nullptr, DeviceReleases()}, ZORVA_D3D9_DEVICE_METHODS(ZORVA_ROW)};
#undef ZORVA_ROW

// Stops the build if the versions are put in another order. A new version of the interface
// therefore goes in front of the Ex entry.
static_assert(NewestFirst(kVersions));

const InterfaceLayout kLayout =
    Layout(kVersions, kHooks, std::size(kHooks), "IDirect3DDevice9", &RowHooked);

}  // namespace

// The way in for a device from outside this file. The parameter has the base type, to which an Ex
// device converts, and the versions listed in kLayout cover both. The caller's reference is left
// as it is.
void InterceptDevice(IDirect3DDevice9* device) noexcept { Intercept(g_devices, kLayout, device); }

}  // namespace zorva::d3d9
