// The inspector's JSON text: strict JSON (RFC 8259) of a zorva::json tree,
// in the layout of the library's indented writer (one member per line, one
// TAB per level, keys in the tree's order). The library's writer stays as
// it is: it writes what the interposers' parser reads, not strict JSON.
#pragma once

#include <cstddef>
#include <string>

#include "json/json.h"

namespace zorva::inspector {

/// `value` as strict JSON at nesting level `depth` (the TABs before its
/// closing bracket).
std::string StrictJson(const json::Value& value, int depth = 0);

/// Length of the well-formed UTF-8 sequence (RFC 3629: no overlong forms,
/// no surrogates, nothing above U+10FFFF) that starts at text[i] and has a
/// lead byte of 0x80 or above, or 0 when there is none.
size_t Utf8SequenceLength(const std::string& text, size_t i);

}  // namespace zorva::inspector
