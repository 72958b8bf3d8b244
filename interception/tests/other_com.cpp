#define ZORVA_OTHER_COM_BUILD
#include "interception/tests/other_com.h"

HRESULT STDMETHODCALLTYPE OtherQueryInterface(void*, REFIID, void** out) {
  *out = nullptr;
  return E_NOINTERFACE;
}
ULONG STDMETHODCALLTYPE OtherAddRef(void*) { return 1; }
ULONG STDMETHODCALLTYPE OtherRelease(void*) { return 1; }
