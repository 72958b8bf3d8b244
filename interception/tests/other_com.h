// IUnknown methods that lie in a module of their own (other_com.dll), for
// objects of "another implementation": the interception tells
// implementations apart by the module of an object's QueryInterface.
#pragma once

#include <windows.h>

#ifdef ZORVA_OTHER_COM_BUILD
#define ZORVA_OTHER_COM __declspec(dllexport)
#else
#define ZORVA_OTHER_COM __declspec(dllimport)
#endif

extern "C" {
/// Answers no interface, not even IUnknown, and counts nothing.
ZORVA_OTHER_COM HRESULT STDMETHODCALLTYPE OtherQueryInterface(void* self, REFIID iid, void** out);
ZORVA_OTHER_COM ULONG STDMETHODCALLTYPE OtherAddRef(void* self);
ZORVA_OTHER_COM ULONG STDMETHODCALLTYPE OtherRelease(void* self);
}
