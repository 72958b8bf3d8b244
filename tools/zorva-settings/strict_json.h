// The inspector's JSON text: strict JSON (RFC 8259) of a zorva::json tree,
// in the layout of the library's indented writer (one member per line, one
// TAB per level, keys in the tree's order). The library's writer stays as
// it is: it writes what the interposers' parser reads, not strict JSON.
#pragma once

#include <string>

#include "json/json.h"

namespace zorva::inspector {

/// `value` as strict JSON at nesting level `depth` (the TABs before its
/// closing bracket).
std::string StrictJson(const json::Value& value, int depth = 0);

}  // namespace zorva::inspector
