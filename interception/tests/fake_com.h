// COM objects of our own making for the interception tests and the
// tracing's: method tables we control, of exactly the length we say, each
// ending where an inaccessible page begins (a read past the end faults);
// IUnknown methods that count references and answer the interfaces we
// list, from the object itself or from another object. Built with
// CINTERFACE, as the interception.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "interception/forwarding_table.h"
#include "interception/tests/other_com.h"

namespace zorva::testing {

/// A method table of `length` entries that ends at an inaccessible page.
/// Every entry is `fill` until the test sets it.
inline void** GuardedTable(size_t length, void* fill) {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const size_t page = system.dwPageSize;
  auto* base =
      static_cast<char*>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  DWORD previous;
  VirtualProtect(base + page, page, PAGE_NOACCESS, &previous);
  void** table = reinterpret_cast<void**>(base + page) - length;
  for (size_t i = 0; i < length; ++i) table[i] = fill;
  return table;
}

/// A fake object: its table pointer first, as every COM object.
struct Fake {
  void** lpVtbl;
  LONG refs = 1;
  const IID* own[8] = {};    // answered with this object
  const IID* other[8] = {};  // answered with `answerer`
  Fake* answerer = nullptr;
  LONG questions = 0;       // QueryInterface calls for anything but IUnknown
  DWORD questionDelay = 0;  // milliseconds each of them takes
  GUID dataKey = {};        // one item of private data (IDXGIObject)
  BYTE data[8] = {};
  UINT dataSize = 0;  // 0: none

  Fake(void** table, std::initializer_list<const IID*> ownIids = {},
       std::initializer_list<const IID*> otherIids = {}, Fake* answeredBy = nullptr)
      : lpVtbl(table), answerer(answeredBy) {
    size_t i = 0;
    for (const IID* iid : ownIids) own[i++] = iid;
    i = 0;
    for (const IID* iid : otherIids) other[i++] = iid;
  }

  template <typename Interface>
  Interface* As() {
    return reinterpret_cast<Interface*>(this);
  }
};

inline bool Listed(const IID* const (&list)[8], REFIID iid) {
  for (const IID* listed : list) {
    if (listed && IsEqualIID(*listed, iid)) return true;
  }
  return false;
}

template <typename Self>
ULONG STDMETHODCALLTYPE FakeAddRef(Self* self) {
  return static_cast<ULONG>(InterlockedIncrement(&reinterpret_cast<Fake*>(self)->refs));
}

template <typename Self>
ULONG STDMETHODCALLTYPE FakeRelease(Self* self) {
  return static_cast<ULONG>(InterlockedDecrement(&reinterpret_cast<Fake*>(self)->refs));
}

template <typename Self>
HRESULT STDMETHODCALLTYPE FakeQueryInterface(Self* self, REFIID iid, void** out) {
  Fake* fake = reinterpret_cast<Fake*>(self);
  Fake* answer = nullptr;
  if (IsEqualIID(iid, IID_IUnknown)) {
    answer = fake;
  } else {
    InterlockedIncrement(&fake->questions);
    if (fake->questionDelay) Sleep(fake->questionDelay);
    if (Listed(fake->own, iid)) answer = fake;
    if (!answer && fake->answerer && Listed(fake->other, iid)) answer = fake->answerer;
  }
  *out = answer;
  if (!answer) return E_NOINTERFACE;
  InterlockedIncrement(&answer->refs);
  return S_OK;
}

template <typename Self>
HRESULT STDMETHODCALLTYPE FakeSetPrivateData(Self* self, REFGUID key, UINT size, const void* data) {
  Fake* fake = reinterpret_cast<Fake*>(self);
  if (size > sizeof fake->data) return E_OUTOFMEMORY;
  fake->dataKey = key;
  fake->dataSize = size;
  std::memcpy(fake->data, data, size);
  return S_OK;
}

template <typename Self>
HRESULT STDMETHODCALLTYPE FakeGetPrivateData(Self* self, REFGUID key, UINT* size, void* data) {
  Fake* fake = reinterpret_cast<Fake*>(self);
  if (!fake->dataSize || !IsEqualGUID(key, fake->dataKey)) return DXGI_ERROR_NOT_FOUND;
  if (*size < fake->dataSize) return DXGI_ERROR_MORE_DATA;
  std::memcpy(data, fake->data, fake->dataSize);
  *size = fake->dataSize;
  return S_OK;
}

/// A guarded table of `length` entries with the IUnknown methods in place,
/// seen as the method table `Vtbl` of the interface `Self` (which must not
/// be longer than `length`).
template <typename Vtbl, typename Self>
Vtbl* FakeTable(size_t length, void* fill) {
  auto* table = reinterpret_cast<Vtbl*>(GuardedTable(length, fill));
  table->QueryInterface = FakeQueryInterface<Self>;
  table->AddRef = FakeAddRef<Self>;
  table->Release = FakeRelease<Self>;
  return table;
}

template <typename Vtbl>
void** Entries(Vtbl* table) {
  return reinterpret_cast<void**>(table);
}

/// Gives a table the IUnknown methods of other_com.dll: its objects are of
/// another implementation than those with the test's own.
inline void FromAnotherModule(void** table) {
  table[0] = reinterpret_cast<void*>(&OtherQueryInterface);
  table[1] = reinterpret_cast<void*>(&OtherAddRef);
  table[2] = reinterpret_cast<void*>(&OtherRelease);
}

/// Whether `object` is intercepted, led to the forwarding table of
/// `original`.
inline bool Forwards(const Fake& object, void* const* original) {
  const ForwardingTable* table = ForwardingTableOf(&object);
  return table && table->original == original;
}

}  // namespace zorva::testing
