#include "strict_json.h"

#include <charconv>

namespace zorva::inspector {
namespace {

void appendEscape(std::string& out, unsigned char byte) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\u00";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

// The strings are bytes with no declared encoding: paths and names from the
// settings file and the platform, which on Windows are in the ANSI code page.
// Valid UTF-8 passes through; any other byte is written as the code point of
// its Latin-1 reading, which is what the common letters of the Windows ANSI
// code pages mean, so that the output is always valid UTF-8.
void appendString(std::string& out, const std::string& text) {
  out += '"';
  for (size_t i = 0; i < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80) {
      const size_t length = Utf8SequenceLength(text, i);
      if (length == 0) {
        appendEscape(out, byte);
        ++i;
      } else {
        out.append(text, i, length);
        i += length;
      }
      continue;
    }
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20) {
          appendEscape(out, byte);
        } else {
          out += static_cast<char>(byte);
        }
    }
    ++i;
  }
  out += '"';
}

void appendTabs(std::string& out, int count) { out.append(static_cast<size_t>(count), '\t'); }

void appendValue(std::string& out, const json::Value& value, int depth) {
  switch (value.type) {
    case json::ValueType::Complex: {
      const auto& members = static_cast<const json::Complex&>(value).members;
      out += "{\n";
      size_t left = members.size();
      for (const auto& [key, member] : members) {
        appendTabs(out, depth + 1);
        appendString(out, key);
        out += ": ";
        appendValue(out, *member, depth + 1);
        out += --left ? ",\n" : "\n";
      }
      appendTabs(out, depth);
      out += '}';
      break;
    }
    case json::ValueType::Array: {
      const auto& elements = static_cast<const json::Array&>(value).elements;
      out += "[\n";
      for (size_t i = 0; i < elements.size(); ++i) {
        appendTabs(out, depth + 1);
        appendValue(out, *elements[i], depth + 1);
        out += i + 1 < elements.size() ? ",\n" : "\n";
      }
      appendTabs(out, depth);
      out += ']';
      break;
    }
    case json::ValueType::String:
      appendString(out, static_cast<const json::String&>(value).text);
      break;
    case json::ValueType::Integer: {
      char buffer[16];
      const auto result = std::to_chars(buffer, buffer + sizeof buffer,
                                        static_cast<const json::Integer&>(value).value);
      out.append(buffer, result.ptr);
      break;
    }
    case json::ValueType::Boolean:
      out += static_cast<const json::Boolean&>(value).value ? "true" : "false";
      break;
  }
}

}  // namespace

std::string StrictJson(const json::Value& value, int depth) {
  std::string out;
  appendValue(out, value, depth < 0 ? 0 : depth);
  return out;
}

size_t Utf8SequenceLength(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() - i < length) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

}  // namespace zorva::inspector
