// The inspector's JSON text: strict JSON for any bytes, in the library
// writer's layout.
#include "tools/zorva-settings/strict_json.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zorva::inspector {
namespace {

// Wraps raw bytes in a JSON string value, so the expected text includes the surrounding quotes.
std::string StringText(const std::string& bytes) { return StrictJson(json::String(bytes)); }

TEST(StrictJson, EscapesControlBytesAndKeepsValidUtf8) {
  const struct {
    const char* name;
    // These are std::string so that a case can hold a NUL; that case passes its length, 4, because
    // construction from a plain literal would stop at the NUL.
    std::string in, out;
  } cases[] = {
      {"plain", "C:\\Games/a b", "\"C:\\\\Games/a b\""},
      {"quote", "say \"hi\"", "\"say \\\"hi\\\"\""},
      {"short escapes", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {"other control bytes", std::string("\x01\x1f\0.", 4), "\"\\u0001\\u001f\\u0000.\""},
      {"DEL is not a control byte for JSON", "\x7f", "\"\x7f\""},
      {"two-byte sequence", "\xc3\xa9", "\"\xc3\xa9\""},
      {"three-byte sequence", "\xe2\x82\xac", "\"\xe2\x82\xac\""},
      {"four-byte sequence, highest code point", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},
      {"lone Latin-1 byte", "caf\xe9!", "\"caf\\u00e9!\""},
      {"lone continuation byte", "\x80", "\"\\u0080\""},
      {"overlong two bytes", "\xc0\xaf", "\"\\u00c0\\u00af\""},
      {"overlong three bytes", "\xe0\x9f\xbf", "\"\\u00e0\\u009f\\u00bf\""},
      {"overlong four bytes", "\xf0\x8f\xbf\xbf", "\"\\u00f0\\u008f\\u00bf\\u00bf\""},
      {"surrogate", "\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},
      {"above U+10FFFF", "\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},
      {"lead byte F5", "\xf5\x80\x80\x80", "\"\\u00f5\\u0080\\u0080\\u0080\""},
      {"cut short at the end", "a\xe2\x82", "\"a\\u00e2\\u0082\""},
      {"cut short by ASCII", "\xe2\x82x", "\"\\u00e2\\u0082x\""},
      {"valid after invalid", "\xe9\xc3\xa9", "\"\\u00e9\xc3\xa9\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StringText(c.in), c.out) << c.name;
  }
}

// Keys must follow the same rules as string values: here a quote, a carriage return and a lone E9
// byte.
TEST(StrictJson, EscapesKeys) {
  json::Complex root;
  auto* one = new json::Integer();
  one->value = 1;
  ASSERT_TRUE(root.set("a\"b\r\xe9", one));
  EXPECT_EQ(StrictJson(root), "{\n\t\"a\\\"b\\r\\u00e9\": 1\n}");
}

// Where nothing needs escaping beyond what the library writer escapes, the
// text is the library writer's, byte for byte.
TEST(StrictJson, LayoutOfTheLibraryWriter) {
  // Covers empty and nested containers at several levels, with keys out of alphabetical order so
  // that a difference in member order would show.
  const char* document =
      "{\"b\":{\"x\":[1,-2,[],{}],\"y\":true,\"z\":{}},\"a\":\"t\\tq\\\"\",\"c\":[false,"
      "[\"s\",[3]]],\"d\":[]}";
  json::Value* raw = nullptr;
  ASSERT_NE(json::parseValue(document, raw, 0), nullptr);
  std::unique_ptr<json::Value> tree(raw);
  // A nonzero starting depth checks that both writers indent alike when the value sits inside a
  // larger text.
  for (int depth : {0, 2}) {
    EXPECT_EQ(StrictJson(*tree, depth), tree->toString(false, depth)) << "depth " << depth;
  }
}

}  // namespace
}  // namespace zorva::inspector
