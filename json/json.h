// zorva::json: a small, lenient JSON document model.
//
// A document is a tree of heap-allocated values; containers own what they
// hold and destroy it through the virtual destructor. The parser works in one
// pass over a NUL-terminated byte string and never reads past the NUL. It is
// deliberately lenient (optional commas, booleans by first letter, null as
// the integer 0, integers only, only the \n and \t escapes) and bounded (a
// nesting limit of ten levels), because these rules decide which settings
// files the interposers accept.
//
// The library has no global state and throws nothing of its own; failures
// are reported only as null, false or empty results.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zorva::json {

/// Code of a value's class; stored in Value::type.
enum class ValueType : int32_t {
  Complex = 0,
  Array = 1,
  String = 2,
  Integer = 3,
  Boolean = 4,
};

/// Values nested deeper than this (root at depth 0) are rejected by the
/// parser: a container at depth 9 may only be empty.
constexpr int32_t kMaxDepth = 10;

class Complex;
class Array;
class String;
class Integer;
class Boolean;

/// Abstract base of the five value classes.
class Value {
 public:
  explicit Value(ValueType t) : type(t) {}
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  virtual ~Value() = default;

  /// JSON text of the value: compact (no whitespace at all) or indented (one
  /// member per line, one TAB per level). `depth` is the nesting level of the
  /// value, i.e. the number of TABs before its closing bracket.
  virtual std::string toString(bool compact, int depth) const = 0;

  /// Typed casts: the object itself if it is of that class, else null.
  virtual Complex* asComplex() { return nullptr; }
  virtual Array* asArray() { return nullptr; }
  virtual String* asString() { return nullptr; }
  virtual Integer* asInteger() { return nullptr; }
  virtual Boolean* asBoolean() { return nullptr; }

  /// The value at a "/"-separated path (keys of objects, indices of arrays),
  /// borrowed, or null. Never changes the tree.
  virtual Value* find(const char* path);

  /// Stores `value` at `path`, creating intermediate objects. True when the
  /// tree took ownership of `value`; false when nothing changed and the
  /// caller still owns it.
  virtual bool set(const char* path, Value* value);

  /// Fills a freshly constructed value from text; see parseValue. Returns
  /// the position after the value, or null on a syntax error.
  virtual const char* parse(const char* text, int32_t depth) = 0;

  /// Copy of the text of the String at `path`, or the empty text when there
  /// is none (missing path, or a value of another class).
  std::string getString(const char* path);

  const ValueType type;
};

/// JSON object: members ordered by key as unsigned byte strings.
class Complex final : public Value {
 public:
  Complex() : Value(ValueType::Complex) {}
  ~Complex() override;

  std::string toString(bool compact, int depth) const override;
  Complex* asComplex() override { return this; }
  Value* find(const char* path) override;
  bool set(const char* path, Value* value) override;
  const char* parse(const char* text, int32_t depth) override;

  /// Owned member values, in ascending unsigned byte order of their keys;
  /// never null in a parsed tree.
  std::map<std::string, Value*, std::less<>> members;
};

/// JSON array: owned elements in text order.
class Array final : public Value {
 public:
  Array() : Value(ValueType::Array) {}
  ~Array() override;

  std::string toString(bool compact, int depth) const override;
  Array* asArray() override { return this; }
  Value* find(const char* path) override;
  const char* parse(const char* text, int32_t depth) override;

  std::vector<Value*> elements;
};

/// JSON string: any bytes, no encoding check.
class String final : public Value {
 public:
  explicit String(std::string t = std::string()) : Value(ValueType::String), text(std::move(t)) {}
  ~String() override = default;

  std::string toString(bool compact, int depth) const override;
  String* asString() override { return this; }
  const char* parse(const char* text, int32_t depth) override;

  std::string text;
};

/// JSON number (integers only, 32-bit signed, saturating); also the literal null.
class Integer final : public Value {
 public:
  Integer() : Value(ValueType::Integer) {}

  std::string toString(bool compact, int depth) const override;
  Integer* asInteger() override { return this; }
  const char* parse(const char* text, int32_t depth) override;

  int32_t value = 0;
};

/// JSON truth value.
class Boolean final : public Value {
 public:
  Boolean() : Value(ValueType::Boolean) {}

  std::string toString(bool compact, int depth) const override;
  Boolean* asBoolean() override { return this; }
  const char* parse(const char* text, int32_t depth) override;

  bool value = false;
};

/// Parses one value at `text` (leading whitespace skipped) as a value at
/// nesting level `depth` (0 for a whole document). On success stores the new
/// value, owned by the caller, in `out` and returns the position just after
/// it; text after the value is not looked at. On failure returns null and
/// leaves nothing allocated; `out` then holds null, or is untouched when no
/// value starts at `text`.
const char* parseValue(const char* text, Value*& out, int32_t depth);

}  // namespace zorva::json
