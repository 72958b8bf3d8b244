// The stand-ins' classes see the platform headers' C++ view.
#undef CINTERFACE
#include "interception/tests/cpp_standins.h"

#include <d3d11_4.h>
#include <dxgi1_6.h>

#include <cstring>
#include <initializer_list>

namespace zorva::testing {

CppCall g_cppCall;

// Not in an unnamed namespace: GCC would know every class derived from
// these and call their virtual functions directly instead of through the
// object's table, which is what the tests are about (the build turns
// devirtualisation off for this file as well).
void Saw(const char* function, const void* self, uintptr_t a = 0, uintptr_t b = 0,
         uintptr_t c = 0) {
  g_cppCall.function = function;
  g_cppCall.self = self;
  g_cppCall.args[0] = a;
  g_cppCall.args[1] = b;
  g_cppCall.args[2] = c;
}

// Virtual functions that no test calls, each of a name of its own, to put
// the called ones at their interfaces' positions: ZORVA_FILL(n); for the
// powers of two, summed where a gap needs another count (the semicolon
// keeps the formatter's layout stable). (A chain of
// templates adding one function a level would do it with any count, but
// gives every level a table of its own: hundreds of levels take the
// compiler minutes.)
#define ZORVA_FILLER_NAMED(n) \
  virtual void STDMETHODCALLTYPE Unused##n() {}
#define ZORVA_FILLER_COUNTED(n) ZORVA_FILLER_NAMED(n)
#define ZORVA_FILLER() ZORVA_FILLER_COUNTED(__COUNTER__)
#define ZORVA_FILL1(m) m()
#define ZORVA_FILL2(m) ZORVA_FILL1(m) ZORVA_FILL1(m)
#define ZORVA_FILL4(m) ZORVA_FILL2(m) ZORVA_FILL2(m)
#define ZORVA_FILL8(m) ZORVA_FILL4(m) ZORVA_FILL4(m)
#define ZORVA_FILL16(m) ZORVA_FILL8(m) ZORVA_FILL8(m)
#define ZORVA_FILL32(m) ZORVA_FILL16(m) ZORVA_FILL16(m)
#define ZORVA_FILL64(m) ZORVA_FILL32(m) ZORVA_FILL32(m)
#define ZORVA_FILL128(m) ZORVA_FILL64(m) ZORVA_FILL64(m)
#define ZORVA_FILL256(m) ZORVA_FILL128(m) ZORVA_FILL128(m)
#define ZORVA_FILL(n) ZORVA_FILL##n(ZORVA_FILLER)

// The interfaces' shapes, with the methods the tests call at their
// positions (the comments count them).
struct FactoryShape : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID key, UINT size, const void* data) {
    if (size > sizeof data_) return E_OUTOFMEMORY;
    key_ = key;
    size_ = size;
    std::memcpy(data_, data, size);
    return S_OK;
  }  // 3
  virtual HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) {
    return E_NOTIMPL;
  }  // 4
  virtual HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID key, UINT* size, void* data) {
    if (!size_ || !IsEqualGUID(key, key_)) return DXGI_ERROR_NOT_FOUND;
    if (*size < size_) return DXGI_ERROR_MORE_DATA;
    std::memcpy(data, data_, size_);
    *size = size_;
    return S_OK;
  }               // 5
  ZORVA_FILL(2);  // 6, 7
  virtual HRESULT STDMETHODCALLTYPE MakeWindowAssociation(HWND window, UINT flags) {
    Saw("unhooked", this, (uintptr_t)window, flags);
    return DXGI_ERROR_INVALID_CALL;
  }               // 8
  ZORVA_FILL(1);  // 9
  virtual HRESULT STDMETHODCALLTYPE CreateSwapChain(IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc,
                                                    IDXGISwapChain** out) {
    Saw("hooked", this, (uintptr_t)device, (uintptr_t)desc, (uintptr_t)out);
    return DXGI_ERROR_UNSUPPORTED;
  }  // 10
  ZORVA_FILL(16);
  ZORVA_FILL(4);
  ZORVA_FILL(1);  // 11 to 31

  GUID key_ = {};
  BYTE data_[8] = {};
  UINT size_ = 0;
};

struct SwapChainShape : IUnknown {
  ZORVA_FILL(4);
  ZORVA_FILL(1);  // 3 to 7
  virtual HRESULT STDMETHODCALLTYPE Present(UINT sync, UINT flags) {
    Saw("hooked", this, sync, flags);
    return DXGI_STATUS_OCCLUDED;
  }               // 8
  ZORVA_FILL(8);  // 9 to 16
  virtual HRESULT STDMETHODCALLTYPE GetLastPresentCount(UINT* count) {
    Saw("unhooked", this, (uintptr_t)count);
    return S_FALSE;
  }  // 17
  ZORVA_FILL(16);
  ZORVA_FILL(4);
  ZORVA_FILL(2);
  ZORVA_FILL(1);  // 18 to 40
};

struct DeviceShape : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateBuffer(const D3D11_BUFFER_DESC* desc,
                                                 const D3D11_SUBRESOURCE_DATA* data,
                                                 ID3D11Buffer** out) {
    Saw("hooked", this, (uintptr_t)desc, (uintptr_t)data, (uintptr_t)out);
    return E_OUTOFMEMORY;
  }  // 3
  ZORVA_FILL(32);
  ZORVA_FILL(1);  // 4 to 36
  virtual D3D_FEATURE_LEVEL STDMETHODCALLTYPE GetFeatureLevel() {
    Saw("unhooked", this);
    return D3D_FEATURE_LEVEL_10_1;
  }  // 37
  ZORVA_FILL(16);
  ZORVA_FILL(8);
  ZORVA_FILL(4);
  ZORVA_FILL(2);
  ZORVA_FILL(1);  // 38 to 68
};

struct ContextHead : IUnknown {
  ZORVA_FILL(8);  // 3 to 10
  virtual void STDMETHODCALLTYPE VSSetShader(ID3D11VertexShader* shader,
                                             ID3D11ClassInstance* const* instances, UINT count) {
    Saw("unhooked", this, (uintptr_t)shader, (uintptr_t)instances, count);
  }               // 11
  ZORVA_FILL(1);  // 12
  virtual void STDMETHODCALLTYPE Draw(UINT count, UINT start) {
    Saw("hooked", this, count, start);
  }  // 13
};
struct ContextShape : ContextHead {
  ZORVA_FILL(128);
  ZORVA_FILL(4);
  ZORVA_FILL(2);
  ZORVA_FILL(1);  // 14 to 148
};
struct ContextFirstVersionShape : ContextHead {
  ZORVA_FILL(64);
  ZORVA_FILL(32);
  ZORVA_FILL(4);
  ZORVA_FILL(1);  // 14 to 114
};

// What the class adds after the interface: its destructor (two entries
// with GCC, one of them the deleting destructor that `delete this`
// calls), then functions of its own up to the far one, which takes its
// object as C++ member functions do (in ecx on 32-bit).
template <typename Shape>
class StandIn : public Shape {
 public:
  explicit StandIn(std::initializer_list<const IID*> versions) {
    size_t i = 0;
    for (const IID* iid : versions) versions_[i++] = iid;
  }
  virtual ~StandIn() { Saw("destroyed", this); }  // length, length + 1
  ZORVA_FILL(256);
  ZORVA_FILL(32);
  ZORVA_FILL(8);
  ZORVA_FILL(2);  // to length + 299
  virtual int Far(int value) {
    Saw("far", this, static_cast<uintptr_t>(value));
    return value * 3 + 1;
  }  // length + kFarDistance

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    bool known = IsEqualIID(iid, IID_IUnknown);
    for (const IID* version : versions_) known = known || (version && IsEqualIID(*version, iid));
    if (!known) return E_NOINTERFACE;
    AddRef();
    *out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = static_cast<ULONG>(--refs_);
    // The deleting destructor, through the object's table pointer.
    if (!left) delete this;
    return left;
  }

 private:
  LONG refs_ = 1;
  const IID* versions_[8] = {};
};

// A virtual function's position in its class's table, from its member
// pointer: GCC's encodes it as one more than its offset in the table.
template <typename Member>
size_t PositionOf(Member member) {
  uintptr_t encoded;
  static_assert(sizeof member >= sizeof encoded);
  std::memcpy(&encoded, &member, sizeof encoded);
  return (encoded - 1) / sizeof(void*);
}

using CppFactory = StandIn<FactoryShape>;
using CppSwapChain = StandIn<SwapChainShape>;
using CppDevice = StandIn<DeviceShape>;
using CppContext = StandIn<ContextShape>;
using CppContextFirst = StandIn<ContextFirstVersionShape>;

void* MakeCppStandIn(CppKind kind) {
  switch (kind) {
    case CppKind::Factory:
      return static_cast<IUnknown*>(new CppFactory(
          {&IID_IDXGIObject, &IID_IDXGIFactory, &IID_IDXGIFactory1, &IID_IDXGIFactory2,
           &IID_IDXGIFactory3, &IID_IDXGIFactory4, &IID_IDXGIFactory5, &IID_IDXGIFactory6}));
    case CppKind::SwapChain:
      return static_cast<IUnknown*>(
          new CppSwapChain({&IID_IDXGIObject, &IID_IDXGISwapChain, &IID_IDXGISwapChain1,
                            &IID_IDXGISwapChain2, &IID_IDXGISwapChain3, &IID_IDXGISwapChain4}));
    case CppKind::Device:
      return static_cast<IUnknown*>(
          new CppDevice({&IID_ID3D11Device, &IID_ID3D11Device1, &IID_ID3D11Device2,
                         &IID_ID3D11Device3, &IID_ID3D11Device4, &IID_ID3D11Device5}));
    case CppKind::Context:
      return static_cast<IUnknown*>(new CppContext(
          {&IID_ID3D11DeviceChild, &IID_ID3D11DeviceContext, &IID_ID3D11DeviceContext1,
           &IID_ID3D11DeviceContext2, &IID_ID3D11DeviceContext3, &IID_ID3D11DeviceContext4}));
    case CppKind::ContextFirstVersion:
      return static_cast<IUnknown*>(
          new CppContextFirst({&IID_ID3D11DeviceChild, &IID_ID3D11DeviceContext}));
  }
  return nullptr;
}

CppLayout PositionsOf(CppKind kind) {
  switch (kind) {
    case CppKind::Factory:
      return {PositionOf(&CppFactory::Far) - kFarDistance, PositionOf(&CppFactory::CreateSwapChain),
              PositionOf(&CppFactory::MakeWindowAssociation)};
    case CppKind::SwapChain:
      return {PositionOf(&CppSwapChain::Far) - kFarDistance, PositionOf(&CppSwapChain::Present),
              PositionOf(&CppSwapChain::GetLastPresentCount)};
    case CppKind::Device:
      return {PositionOf(&CppDevice::Far) - kFarDistance, PositionOf(&CppDevice::CreateBuffer),
              PositionOf(&CppDevice::GetFeatureLevel)};
    case CppKind::Context:
      return {PositionOf(&CppContext::Far) - kFarDistance, PositionOf(&CppContext::Draw),
              PositionOf(&CppContext::VSSetShader)};
    case CppKind::ContextFirstVersion:
      return {PositionOf(&CppContextFirst::Far) - kFarDistance, PositionOf(&CppContextFirst::Draw),
              PositionOf(&CppContextFirst::VSSetShader)};
  }
  return {};
}

int CallFar(CppKind kind, void* object, int value) {
  auto* unknown = static_cast<IUnknown*>(object);
  switch (kind) {
    case CppKind::Factory: return static_cast<CppFactory*>(unknown)->Far(value);
    case CppKind::SwapChain: return static_cast<CppSwapChain*>(unknown)->Far(value);
    case CppKind::Device: return static_cast<CppDevice*>(unknown)->Far(value);
    case CppKind::Context: return static_cast<CppContext*>(unknown)->Far(value);
    case CppKind::ContextFirstVersion: return static_cast<CppContextFirst*>(unknown)->Far(value);
  }
  return 0;
}

}  // namespace zorva::testing
