// Structural equality of two zorva::json trees, for tests and the fuzzer.
#pragma once

#include "json/json.h"

namespace zorva::json::testing {

inline bool treesEqual(Value& a, Value& b) {
  // Once the types match, the as... calls on `b` below cannot return null, though the switch looks
  // only at `a`.
  if (a.type != b.type) return false;
  switch (a.type) {
    case ValueType::Complex: {
      auto& x = a.asComplex()->members;
      auto& y = b.asComplex()->members;
      if (x.size() != y.size()) return false;
      // Members are sorted by key, so equal objects line up pair by pair, whatever order they were
      // written in. The size check above keeps `j` from running past its end.
      for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
        if (i->first != j->first || !treesEqual(*i->second, *j->second)) return false;
      }
      return true;
    }
    case ValueType::Array: {
      auto& x = a.asArray()->elements;
      auto& y = b.asArray()->elements;
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i) {
        if (!treesEqual(*x[i], *y[i])) return false;
      }
      return true;
    }
    case ValueType::String: return a.asString()->text == b.asString()->text;
    case ValueType::Integer: return a.asInteger()->value == b.asInteger()->value;
    case ValueType::Boolean: return a.asBoolean()->value == b.asBoolean()->value;
  }
  // Reached only if `type` holds none of the listed values.
  return false;
}

}  // namespace zorva::json::testing
