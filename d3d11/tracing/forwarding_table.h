// Method tables of our own that forward each call, at the moment it is
// made, to the calling object's own table.
//
// An intercepted object's table pointer leads to a ForwardingTable. Each
// of its entries that is not a hook is a forwarder (forwarders.S) that
// jumps to the same entry of the object's original table as that entry is
// at the moment of the call, and the hooks call the original entry the same
// way (Original). A copy of the entries, taken once, would not do: Windows'
// d3d11 rewrites the drawing entries of an immediate context's table, which
// lies inside the context object, every frame, and a context held to a
// copy keeps calling the set that was current when the copy was made, which
// hangs the GPU.
//
// Objects that share one original table (the objects of a C++ class, or of
// a C implementation) share one forwarding table; an object whose table is
// its own gets one of its own. A forwarding table is known by the address
// of the original table it serves, and lives until the process ends:
// nothing tells us when the objects that point at it are gone.
//
// Built with CINTERFACE, as every file of the tracing.
#pragma once

#include <windows.h>

#include <cstddef>

#include "d3d11/tracing/forwarding_bound.h"
#include "d3d11/tracing/patched_table.h"

namespace zorva::d3d11 {

/// Entries of every forwarding table. An implementation written in C++
/// puts the virtual functions of its own classes after the interface's
/// methods, in the same table, and calls them through the object's table
/// pointer, which leads to us once the object is intercepted (DXVK's device
/// destructor calls a context's entry 150, a swap chain's entry 42): they
/// must reach the object's own functions as well. The longest interface
/// intercepted here has 149 methods (ID3D11DeviceContext4); 1024 entries
/// leave room for 875 virtual functions of a class's own, four times as
/// many as the device and the context interfaces have together: a class
/// that adds more is far beyond what any runtime's classes are known to
/// add (DXVK's add two or three). The price is one table of 8 KiB (4 KiB
/// on 32-bit) per original table.
inline constexpr size_t kForwardedEntries = TREVAN11_FORWARDED_ENTRIES;

/// At most this many forwarding tables per interface: a runtime that gives
/// every object a table of its own in fresh memory cannot make the process
/// grow without end. An object beyond it is left alone and runs untraced.
inline constexpr size_t kMaxForwardingTables = 1024;

struct ForwardingTable {
  /// The next forwarding table of the same interface.
  ForwardingTable* next;
  /// How many entries of the original are the interface's methods: the
  /// length of the newest version the first object of this table answers
  /// (ImplementedLength). On 32-bit the entries from here on forward as
  /// __thiscall functions (the object in ecx): they are the class's own.
  size_t implemented;
  /// The original table; the forwarders find it just before `entries`.
  void* const* original;
  /// What an object's table pointer leads to.
  void* entries[kForwardedEntries];
};

/// The interception of one interface whose objects are led to forwarding
/// tables, in static storage: intercepted objects point into its tables
/// as long as they live.
struct InterceptedInterface {
  /// Makes the first interception happen once.
  INIT_ONCE once;
  /// What the objects of the first object's implementation have in common
  /// on every runtime: the module that their QueryInterface entry lies in
  /// (or, for code in no module, that entry itself). Their tables need not
  /// be one: each Windows immediate context has its own.
  const void* implementation;
  /// Guards the list of tables; taken only while an object is intercepted,
  /// never on a call.
  SRWLOCK lock;
  ForwardingTable* tables;
  size_t tableCount;
};

/// Leads `object`'s table pointer to the forwarding table of its original
/// table, making that table first if there is none yet. An object of
/// another implementation than the first object's is left alone and keeps
/// running its own methods; so is one that is intercepted already, and one
/// for which no table can be had. Changes no reference count; `object`
/// must not be null.
void Intercept(InterceptedInterface& state, const InterfaceLayout& layout, void* object) noexcept;

/// The forwarding table that `object`'s table pointer leads to, or null
/// when the object is not intercepted.
const ForwardingTable* ForwardingTableOf(const void* object) noexcept;

/// An intercepted object's own methods: its original table, as its
/// implementation keeps it at this moment, seen as the interface's method
/// table. `object` must be intercepted; the hooks are reached only through
/// forwarding tables, so theirs always is.
template <typename Vtbl>
const Vtbl* Original(const void* object) noexcept {
  auto* entries = *static_cast<void* const* const*>(object);
  return reinterpret_cast<const Vtbl*>(reinterpret_cast<void* const*>(entries[-1]));
}

}  // namespace zorva::d3d11
