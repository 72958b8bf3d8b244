// What every interface's file of either library's tracing shares: its
// layout as data, and the pieces its hooks build their lines from. It names
// no graphics API. Built with CINTERFACE, as every file of the tracing.
#pragma once

#include <windows.h>

#include <cstddef>

#include "interception/forwarding_table.h"
#include "interception/patched_table.h"
#include "tracing/call_group.h"
#include "tracing/description_text.h"

namespace zorva {

/// An interface's layout: its versions, newest first, its rows, its name,
/// and which of its optional rows go in (null: all of them).
template <size_t N>
InterfaceLayout Layout(const InterfaceVersion (&versions)[N], const Replacement* replacements,
                       size_t replacementCount, const char* name = "",
                       bool (*selected)(const Replacement&) = nullptr) {
  return {versions, N, replacements, replacementCount, name, selected};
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

/// IUnknown::Release, the entry that every forwarding table hooks to see
/// its objects' final Release, and QueryInterface, hooked so that a
/// table's first entry is code of ours (ReleaseHooks, QueryInterfaceHooks).
inline constexpr size_t kQueryInterface = ZORVA_METHOD_INDEX(IUnknownVtbl, QueryInterface);
inline constexpr size_t kRelease = ZORVA_METHOD_INDEX(IUnknownVtbl, Release);

/// One hooked method's row (a list such as hooked_methods.h) as the entry
/// it replaces: the index the header gives the method in the interface
/// that declares it must be the row's, and the newest version's.
template <size_t Declared, size_t Newest, size_t Published>
Replacement HookRow(const char* name, CallGroup group, void* hook, void* const* perTable) {
  static_assert(Declared == Published, "the row's index is not the header's");
  static_assert(Newest == Declared, "a later version moves the method");
  return {Declared, hook, perTable, name, true, static_cast<uint8_t>(group)};
}

/// The row X(I, method, at, group) of an interface led to forwarding
/// tables, whose newest version is `Newest`: table K's hook is
/// Hook<method><K>, of exactly the type of I's entry (else the build fails
/// here). Ends with a comma, for a list of rows.
#define ZORVA_FORWARDED_ROW(Newest, I, method, at, group)                                         \
  ::zorva::HookRow<ZORVA_METHOD_INDEX(I##Vtbl, method), ZORVA_METHOD_INDEX(Newest##Vtbl, method), \
                   at>(#I "::" #method, ::zorva::CallGroup::group, nullptr, [] {                  \
    static const auto perTable = ::zorva::PerTable([](auto slot) {                                \
      decltype(I##Vtbl::method) hook = &Hook##method<decltype(slot)::value>;                      \
      return reinterpret_cast<void*>(hook);                                                       \
    });                                                                                           \
    return perTable.data();                                                                       \
  }()),

/// The row X(I, method, at, group) of an interface hooked in its
/// implementation's own table (PatchInPlace), whose newest version is
/// `Newest`: the hook is Hook<method>, one function for every object, of
/// exactly the type of I's entry. Ends with a comma, for a list of rows.
#define ZORVA_PATCHED_ROW(Newest, I, method, at, group)                                           \
  ::zorva::HookRow<ZORVA_METHOD_INDEX(I##Vtbl, method), ZORVA_METHOD_INDEX(Newest##Vtbl, method), \
                   at>(                                                                           \
      #I "::" #method, ::zorva::CallGroup::group,                                                 \
      [] {                                                                                        \
        decltype(I##Vtbl::method) hook = &Hook##method;                                           \
        return reinterpret_cast<void*>(hook);                                                     \
      }(),                                                                                        \
      nullptr),

/// The interception's own rows of a forwarding table's interface, first in
/// its list: Release, to see each object's final Release, and
/// QueryInterface, so that a table's first entry is code of ours. Never
/// left out.
#define ZORVA_LIFECYCLE_ROWS(state)                                                               \
  ::zorva::Replacement{::zorva::kQueryInterface, nullptr, ::zorva::QueryInterfaceHooks<state>()}, \
      ::zorva::Replacement{::zorva::kRelease, nullptr, ::zorva::ReleaseHooks<state>()},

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
