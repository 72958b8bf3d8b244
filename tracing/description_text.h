// The text of one description in a line (a texture, a view, a present's
// parameters), held in the value itself, and the printf-style helpers every
// library's describing builds on. Nothing here allocates or throws: the
// hooks build these texts on the host's threads, inside the host's calls.
// It names no graphics API.
#pragma once

#include <cstddef>
#include <cstdint>

#include "log/format.h"

namespace zorva {

/// A text held in the value itself. Every description is well under its
/// capacity (the longest, a texture with every field at its widest, has
/// about 150 characters), so none of them needs the heap.
class DescriptionText {
 public:
  static constexpr size_t kCapacity = 256;

  /// The empty text.
  DescriptionText() noexcept { text_[0] = '\0'; }
  /// A copy of a fixed text (a name from a table), without formatting it:
  /// a hook that names an enum on every call pays a copy, not a printf. A
  /// text that would not fit is empty, as FormatString's.
  static DescriptionText Of(const char* text) noexcept;
  const char* c_str() const noexcept { return text_; }

 private:
  friend DescriptionText FormatString(const char* format, ...) noexcept;
  char text_[kCapacity];
};

/// The printf-style text of `format` and its values, whole: a text that
/// cannot be formatted, or that would not fit the capacity, is empty rather
/// than cut short.
DescriptionText FormatString(const char* format, ...) noexcept ZORVA_PRINTF(1, 2);

/// "%d" of the unsigned counts on purpose: 0xFFFFFFFF ("all remaining
/// levels", a count gone wrong) reads as -1.
inline int Signed(uint32_t value) { return static_cast<int>(value); }

}  // namespace zorva
