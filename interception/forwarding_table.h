// Method tables of our own, each with forwarding code of its own, that an
// intercepted object's table pointer is led to.
//
// Entry i of a forwarding table that is not a hook is a stub made for that
// table alone: it jumps through entry i of the original table the
// forwarding table serves, as that entry is at the moment of the call. A
// copy of the entries, taken once, would not do: a runtime may rewrite the
// entries of a table that lies inside its object between calls (Windows'
// Direct3D 11 does, every frame). The stub holds the original table's address
// itself and looks at nothing the object points at now, nor at `this`, so:
//   - a layer that copies the object's table into a shadow table of its own
//     and points the object at it still reaches the object's methods
//     through the entries it copied;
//   - an address read from one table is code of that table only: a hooker
//     that patches it catches that method of that table's objects, never
//     another interface's entry of the same number;
//   - both 32-bit conventions pass untouched (a COM method has the object on
//     the stack, a C++ class's own functions past the interface may have it
//     in ecx or on the stack: the stub touches neither).
// A hook is a function of its own for each table (Replacement::perTable), and
// reaches the original through the table it was made for (Original), for
// the same reasons.
//
// Where the code lives: in memory of our own, reserved once per interface
// for all its tables and committed table by table as each is made, written
// while it is read-write and only then made execute-read, never writable and
// executable at once. A pool in the image would have to be as large as the
// bound for every interface at load, and cost that much in every process that
// never traces.
//
// Which table an object gets: the one of the same original table and the
// same length of the interface's methods (ImplementedLength), since the two
// decide where the hooks go. Objects that share one original table (the
// objects of a C++ class) share one forwarding table, as they share their
// methods' code without us; an object whose table is its own gets one of its
// own.
//
// Tables go back to use: an object's final Release (the Release hook
// reports it, ReleaseHooks) ends its use of its table, and a table without
// objects serves the next original that needs one, the one given back
// longest ago first. Objects that belong to an owner (an immediate context to
// its device) live as long as the owner: their own final Release is not
// their end, their owner's is. At most kTablesPerInterface tables per
// interface are in use at once, of which the last `reserved` only for owned
// objects; an object beyond that runs untraced, and the log says so.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "interception/forwarding_code.h"
#include "interception/interface_layout.h"

namespace zorva {

/// How many owners one forwarding table counts; a table whose objects have
/// more owners at once is kept for good.
inline constexpr size_t kOwnersPerTable = 8;

struct ForwardingTable {
  /// The original table; every stub jumps through one of its entries.
  void* const* original;
  /// How many entries of the original are the interface's methods: the
  /// length of the newest version the first object of this table answers
  /// (ImplementedLength).
  size_t implemented;
  /// Whether objects are led here now; a table out of use may serve
  /// another original.
  bool inUse;
  /// Objects without an owner that are led here and had no final Release.
  LONG live;
  /// The owners of the objects led here, while they live.
  const void* owners[kOwnersPerTable];
  size_t ownerCount;
  /// More owners than counted: the table stays in use for good.
  bool kept;
  /// When the table went out of use, in the order of such events.
  ULONGLONG outOfUseAt;
  /// The table's own forwarding code, a stub per entry, just after it.
  unsigned char* code;
  /// What an object's table pointer leads to.
  void* entries[kForwardedEntries];
};

/// The interception of one interface whose objects are led to forwarding
/// tables, in static storage: intercepted objects point into its tables
/// as long as they live.
struct InterceptedInterface {
  /// Slots at the end of `tables` that only owned objects may take, so
  /// that objects without an owner cannot take all room.
  size_t reserved = 0;
  /// Makes the first interception happen once.
  INIT_ONCE once = INIT_ONCE_STATIC_INIT;
  /// What the objects of the first object's implementation have in common
  /// on every runtime: the module that their QueryInterface entry lies in
  /// (or, for code in no module, that entry itself).
  const void* implementation = nullptr;
  /// The tables made so far, in use or not, in memory of the interface's
  /// own (a region with a table and its code per slot, reserved with the
  /// first). A table is never freed, since an object may still call
  /// through a stale copy of its pointer. Changed only under the
  /// interception's lock, which is taken while an object is intercepted or
  /// ends, never on a call.
  ForwardingTable* tables[kTablesPerInterface] = {};
  size_t tableCount = 0;
  size_t region = 0;  // 1 + its index among the process's regions; 0: none yet
  /// Whether the debugger output was told of an object left untraced: once
  /// per interface is enough to know that the bound was met.
  bool untracedNoted = false;
};

/// Leads `object`'s table pointer to the forwarding table of its original
/// table and length, making or reusing one first if there is none
/// yet. The object's table pointer is read once and replaced only if it
/// still holds that value (a compare-exchange): two threads that meet one
/// object at the same moment lead it to one table, never one table to
/// another. An object of another implementation than the first object's is
/// left alone and keeps running its own methods; so is one that is
/// intercepted already, and one for which no table can be had (the log
/// says so). `owner`, when given, is the object whose final Release ends
/// this one's use of its table. Changes no reference count; `object` must
/// not be null.
void Intercept(InterceptedInterface& state, const InterfaceLayout& layout, void* object,
               const void* owner = nullptr) noexcept;

/// The forwarding table that `object`'s table pointer leads to, or null
/// when the object is not led to one.
const ForwardingTable* ForwardingTableOf(const void* object) noexcept;

/// The slot of `state`'s tables that `table` is, or kTablesPerInterface.
size_t SlotOf(const InterceptedInterface& state, const ForwardingTable* table) noexcept;

/// `object`, which called through table `slot` of `state`, had its final
/// Release: the end of its use of the table (unless its table's objects
/// have owners), and the end of every owned object's that it owns.
void Released(InterceptedInterface& state, size_t slot, const void* object) noexcept;

/// The methods of the original table that forwarding table `slot` serves,
/// seen as the interface's method table: a hook made for that table calls
/// through it, whatever the object points at now.
template <typename Vtbl>
const Vtbl* Original(const InterceptedInterface& state, size_t slot) noexcept {
  return reinterpret_cast<const Vtbl*>(state.tables[slot]->original);
}

/// One function per table: `make(std::integral_constant<size_t, K>{})` is
/// table K's.
template <typename Make, size_t... K>
std::array<void*, sizeof...(K)> PerTableOf(Make make, std::index_sequence<K...>) {
  return {{make(std::integral_constant<size_t, K>{})...}};
}
template <typename Make>
std::array<void*, kTablesPerInterface> PerTable(Make make) {
  return PerTableOf(make, std::make_index_sequence<kTablesPerInterface>{});
}

/// The functions of a hook template `hook<K>` for every table K.
#define ZORVA_PER_TABLE(hook) \
  ::zorva::PerTable([](auto slot) { return reinterpret_cast<void*>(&hook<decltype(slot)::value>); })

/// The Release hook of table K of `State`: the object's own Release, then,
/// at its final one, the end of its use of the table.
template <InterceptedInterface& State, size_t K>
ULONG STDMETHODCALLTYPE ReleaseHook(IUnknown* self) noexcept {
  const ULONG count = Original<IUnknownVtbl>(State, K)->Release(self);
  if (count == 0) Released(State, K, self);
  return count;
}

/// The QueryInterface of table K of `State`: the object's own, through a
/// function of ours, so that a table's first entry tells that it is ours.
template <InterceptedInterface& State, size_t K>
HRESULT STDMETHODCALLTYPE QueryInterfaceHook(IUnknown* self, REFIID iid, void** out) noexcept {
  return Original<IUnknownVtbl>(State, K)->QueryInterface(self, iid, out);
}

/// The Release and QueryInterface hooks of every table of `State`, for the
/// interface's layout.
template <InterceptedInterface& State>
void* const* ReleaseHooks() {
  static const std::array<void*, kTablesPerInterface> hooks = PerTable([](auto slot) {
    return reinterpret_cast<void*>(&ReleaseHook<State, decltype(slot)::value>);
  });
  return hooks.data();
}
template <InterceptedInterface& State>
void* const* QueryInterfaceHooks() {
  static const std::array<void*, kTablesPerInterface> hooks = PerTable([](auto slot) {
    return reinterpret_cast<void*>(&QueryInterfaceHook<State, decltype(slot)::value>);
  });
  return hooks.data();
}

}  // namespace zorva
