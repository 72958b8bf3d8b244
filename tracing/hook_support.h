// What every interface's file of either library's tracing shares: its
// layout as data, and the pieces its hooks build their lines from. It names
// no graphics API. Built with CINTERFACE, as every file of the tracing.
#pragma once

#include <windows.h>

#include <cstddef>

#include "interception/forwarding_table.h"
#include "interception/patched_table.h"
#include "tracing/description_text.h"

namespace zorva {

template <size_t N>
InterfaceLayout Layout(const InterfaceVersion (&versions)[N], const Replacement* replacements,
                       size_t replacementCount, const char* name = "") {
  return {versions, N, replacements, replacementCount, name};
}

/// Later versions extend the earlier ones' tables rather than reorder them,
/// so a list of versions is strictly shorter from one to the next.
template <size_t N>
constexpr bool NewestFirst(const InterfaceVersion (&versions)[N]) {
  for (size_t i = 1; i < N; ++i) {
    if (versions[i].length >= versions[i - 1].length) return false;
  }
  return true;
}

template <typename Function>
void* Hook(Function* function) {
  return reinterpret_cast<void*>(function);
}

/// The entry `index` of a forwarding table, replaced by table K's function
/// of the hook template `hook<K>` in every table K.
#define ZORVA_HOOK(index, hook)                           \
  ::zorva::Replacement {                                  \
    index, nullptr, [] {                                  \
      static const auto perTable = ZORVA_PER_TABLE(hook); \
      return perTable.data();                             \
    }()                                                   \
  }

/// IUnknown::Release, the entry that every forwarding table hooks to see
/// its objects' final Release, and QueryInterface, hooked so that a
/// table's first entry is code of ours (ReleaseHooks, QueryInterfaceHooks).
inline constexpr size_t kQueryInterface = ZORVA_METHOD_INDEX(IUnknownVtbl, QueryInterface);
inline constexpr size_t kRelease = ZORVA_METHOD_INDEX(IUnknownVtbl, Release);

/// The description text, or "NULL" when the host passed none.
template <typename Desc>
DescriptionText Described(const Desc* desc, DescriptionText (*describe)(const Desc&)) {
  return desc ? describe(*desc) : FormatString("NULL");
}

/// The object behind an out-pointer after the call, or null when the host
/// asked for none: a failed call shows whatever it left there.
template <typename Object>
const void* Created(Object* const* out) {
  return out ? *out : nullptr;
}

/// The object a call is known to have put behind an out-pointer: only a
/// success counts, since a failed one may leave whatever the host had there.
template <typename Object>
Object* CreatedBy(HRESULT result, Object** out) {
  return SUCCEEDED(result) && out ? *out : nullptr;
}

}  // namespace zorva
