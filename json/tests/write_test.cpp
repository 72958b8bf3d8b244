// The writer's two layouts, byte for byte, and the round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support.h"
#include "tree_equal.h"

namespace zorva::json::testing {
namespace {

struct Layouts {
  const char* doc;
  // The level the value is taken to stand at. The opening bracket is never indented, as the caller
  // has already placed it: at depth 2, {} closes behind two tabs, and a member would get three.
  // The compact form ignores it.
  int depth;
  std::string compact;
  std::string indented;
};

// Strings are escaped again but keys are written raw. In the last row the key keeps its
// backslashes, while the value's \r was already read as a plain r.
const Layouts kLayouts[] = {
    {R"({"b":[1,true],"a":"x"})", 0, R"({"a":"x","b":[1,true]})",
     "{\n\t\"a\": \"x\",\n\t\"b\": [\n\t\t1,\n\t\ttrue\n\t]\n}"},
    {"{}", 0, "{}", "{\n}"},
    {"{}", 2, "{}", "{\n\t\t}"},
    {"[]", 0, "[]", "[\n]"},
    {"[]", 1, "[]", "[\n\t]"},
    {R"({"k":1})", 0, R"({"k":1})", "{\n\t\"k\": 1\n}"},
    {R"({"k":1})", 1, R"({"k":1})", "{\n\t\t\"k\": 1\n\t}"},
    {R"([1,2,3])", 0, "[1,2,3]", "[\n\t1,\n\t2,\n\t3\n]"},
    {R"({"a":{},"b":[]})", 0, R"({"a":{},"b":[]})", "{\n\t\"a\": {\n\t},\n\t\"b\": [\n\t]\n}"},
    {R"([[{"x":false}]])", 0, R"([[{"x":false}]])",
     "[\n\t[\n\t\t{\n\t\t\t\"x\": false\n\t\t}\n\t]\n]"},
    {R"("s")", 3, R"("s")", R"("s")"},
    {"-2147483648", 0, "-2147483648", "-2147483648"},
    {"0", 0, "0", "0"},
    {"null", 0, "0", "0"},
    {"False", 0, "false", "false"},
    {R"("")", 0, R"("")", R"("")"},
    {R"("tab\t lf\n quote\" bs\\")", 0, R"("tab\t lf\n quote\" bs\\")",
     R"("tab\t lf\n quote\" bs\\")"},
    {"\"cr\r \x01 \xFF\"", 0, "\"cr\r \x01 \xFF\"", "\"cr\r \x01 \xFF\""},
    {R"({"k\e\y":"\r"})", 0, R"({"k\e\y":"r"})", "{\n\t\"k\\e\\y\": \"r\"\n}"},
};

TEST(Write, Layouts) {
  for (const Layouts& c : kLayouts) {
    SCOPED_TRACE(c.doc);
    Parsed parsed = parseText(c.doc);
    ASSERT_NE(parsed.value, nullptr);
    EXPECT_EQ(parsed.value->toString(true, c.depth), c.compact);
    EXPECT_EQ(parsed.value->toString(false, c.depth), c.indented);
  }
}

TEST(Write, RoundTrip) {
  const char* docs[] = {
      R"({"b":[1,true],"a":"x"})",
      R"({"Cloud":{"Mode":"Logging","Vessor":{"D3D11":"C:\\a\\b.dll","D3D9":"\\\\srv\\x"}}})",
      "[\"\\t\\n\\\"\\\\\", \"\r\x01\xFE\", -2147483648, 2147483647, null, true, false]",
      R"({"k\z":{"":[[],{},[[[[[[]]]]]]]}})",
      R"({"a":1 "b":[,2,,3,] "c":{,}})",
  };
  for (const char* doc : docs) {
    for (bool compact : {true, false}) {
      SCOPED_TRACE(std::string(doc) + (compact ? " compact" : " indented"));
      Parsed original = parseText(doc);
      ASSERT_NE(original.value, nullptr);
      // The comparison starts from the written text, not from `doc`, because parsing normalises:
      // null becomes 0, stray commas vanish and members are sorted. From here on, reading and
      // writing must change nothing.
      const std::string text = original.value->toString(compact, 0);
      Parsed reread = parseText(text);
      ASSERT_NE(reread.value, nullptr) << text;
      EXPECT_EQ(reread.rest, "");
      EXPECT_TRUE(treesEqual(*original.value, *reread.value)) << text;
      EXPECT_EQ(reread.value->toString(compact, 0), text);
    }
  }
}

// Trees that only set or a constructor can make are written in full, but
// their text does not read back as the same tree.
TEST(Write, TreesTheParserCannotMake) {
  // The parser ends the key at the second quote and then meets b where it needs a colon.
  Complex quoted;
  ASSERT_TRUE(quoted.set("a\"b", new Integer()));
  EXPECT_EQ(quoted.toString(true, 0), "{\"a\"b\":0}");
  EXPECT_EQ(parseText(quoted.toString(true, 0)).value, nullptr);

  Complex deep;
  // Nine objects are created below `deep`, so the Boolean sits inside ten containers. The parser
  // accepts a tenth container only while it is empty.
  ASSERT_TRUE(deep.set("1/2/3/4/5/6/7/8/9/10", new Boolean()));
  const std::string deepText = deep.toString(true, 0);
  EXPECT_EQ(deepText, R"({"1":{"2":{"3":{"4":{"5":{"6":{"7":{"8":{"9":{"10":false}}}}}}}}}})");
  EXPECT_EQ(parseText(deepText).value, nullptr);

  // The explicit length keeps the bytes after the NUL; built from the bare literal, the string
  // would be just "a". The writer copies the NUL as it is, which gives three bytes and two quotes.
  String withNul(std::string("a\0b", 3));
  EXPECT_EQ(withNul.toString(true, 0), std::string("\"a\0b\"", 5));
}

TEST(Write, CommaCount) {
  for (int n = 0; n < 5; ++n) {
    SCOPED_TRACE(n);
    Complex object;
    Array array;
    for (int i = 0; i < n; ++i) {
      // The keys are distinct single segments, so each call adds a member and none replaces an
      // earlier one.
      object.set(std::to_string(i).c_str(), new Integer());
      array.elements.push_back(new Integer());
    }
    for (bool compact : {true, false}) {
      const std::string objectText = object.toString(compact, 0);
      const std::string arrayText = array.toString(compact, 0);
      // Keys and values are only digits here, so each comma found is a separator: n = 3 gives 2.
      // Zero is handled apart, as n - 1 would be -1.
      EXPECT_EQ(std::count(objectText.begin(), objectText.end(), ','), n ? n - 1 : 0);
      EXPECT_EQ(std::count(arrayText.begin(), arrayText.end(), ','), n ? n - 1 : 0);
    }
  }
}

}  // namespace
}  // namespace zorva::json::testing
