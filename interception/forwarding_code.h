// The forwarding code of one forwarding table (forwarding_table.h): a stub
// per entry that jumps through the same entry of the original table, made
// in memory of our own that is never writable and executable at once.
#pragma once

#include <cstddef>

namespace zorva {

/// Entries of every forwarding table. An implementation written in C++
/// puts the virtual functions of its own classes after the interface's
/// methods, in the same table, and calls them through the object's table
/// pointer, which leads to us once the object is intercepted: they must
/// reach the object's own functions as well. The longest interface
/// intercepted has fewer than 150 methods; 1024 entries leave room for
/// over 870 virtual functions of a class's own, far beyond what any
/// runtime's classes are known to add (two or three).
inline constexpr size_t kForwardedEntries = 1024;

/// Bytes of one stub. x86-64: `movabs rax, &original[i]` and `jmp [rax]`
/// (rax carries no argument in any convention); x86: `jmp [&original[i]]`,
/// which touches no register at all. The rest of a stub is int3.
#ifdef __x86_64__
inline constexpr size_t kForwardingStubBytes = 16;
#else
inline constexpr size_t kForwardingStubBytes = 8;
#endif

/// Bytes of one table's code: whole pages, so that each table's code has
/// its protection to itself.
inline constexpr size_t kForwardingCodeBytes = kForwardedEntries * kForwardingStubBytes;
static_assert(kForwardingCodeBytes % 4096 == 0);

/// Writes the stubs of one table, whose code begins at `code` (within a
/// reservation), for `original`: commits the pages read-write, writes,
/// then makes them execute-read. False when the pages could not be had or
/// made executable; they are then not executable.
bool WriteForwardingCode(unsigned char* code, void* const* original) noexcept;

}  // namespace zorva
