// What a module's own image file holds at an address of its data: the
// value a method table of the module had before anything in the process
// wrote over it.
#pragma once

namespace zorva {

/// The pointer that the image file of the module `entry` lies in holds at
/// that place, moved to where the module is loaded, when it is code of that
/// module; null when `entry` lies in no module, the file cannot be read, or
/// the value is not such code. Reads the file; never writes anything.
void* ImageEntry(const void* const* entry) noexcept;

/// Whether `address` lies in committed memory that can run (executable,
/// not a guard page), as code that another layer gave back no longer is;
/// `allocation`, when given and the answer is yes, receives the base of
/// the allocation it lies in (a module's handle, for a module's code).
bool IsRunnableCode(const void* address, const void** allocation = nullptr) noexcept;

}  // namespace zorva
