// The parser: what it accepts and how it reads it, what it rejects, and the
// nesting limit.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "support.h"

namespace zorva::json::testing {
namespace {

// Accepted documents, shown through the compact writer, with the text that
// parseValue leaves after the root value.
struct Accepted {
  const char* text;
  const char* compact;
  const char* rest;
};

const Accepted kAccepted[] = {
    {" \t\r\n{}", "{}", ""},
    {"{ \t\r\n}", "{}", ""},
    {"[ \n ]", "[]", ""},
    {"{} trailing", "{}", " trailing"},
    {R"({"a":1 "b":2})", R"({"a":1,"b":2})", ""},
    {R"({,"a":1,,})", R"({"a":1})", ""},
    {R"({ "a" : 1 , })", R"({"a":1})", ""},
    {R"({"k":1,"k":2})", R"({"k":2})", ""},
    {R"({"k":[1,2],"k":{}})", R"({"k":{}})", ""},
    {R"({"b":1,"a":2,"B":3})", R"({"B":3,"a":2,"b":1})", ""},
    {R"({"ab":1,"a":2,"":3})", R"({"":3,"a":2,"ab":1})", ""},
    // Keys compare as unsigned bytes: 0xC3 sorts after 'z'.
    {"{\"\xC3\xA9\":1,\"z\":2}", "{\"z\":2,\"\xC3\xA9\":1}", ""},
    {"[1 2]", "[1,2]", ""},
    {"[,1,,2,]", "[1,2]", ""},
    {"[[],{},\"\",0]", "[[],{},\"\",0]", ""},
    {R"({"Cloud":{"Mode":"Logging","Vessor":{"D3D11":"C:\\x.dll"}}})",
     R"({"Cloud":{"Mode":"Logging","Vessor":{"D3D11":"C:\\x.dll"}}})", ""},
    // Integers: null is 0, a run of "-0-9n" is consumed whole, saturation.
    {"null", "0", ""},
    {"nul", "0", "ul"},
    {"null5", "0", "5"},
    {"n", "0", ""},
    {"-", "0", ""},
    {"--3", "0", ""},
    {"12n4", "12", ""},
    {"4-5", "4", ""},
    {"007", "7", ""},
    {"-0", "0", ""},
    {"2147483647", "2147483647", ""},
    {"2147483648", "2147483647", ""},
    {"-2147483648", "-2147483648", ""},
    {"-2147483649", "-2147483648", ""},
    {"99999999999999999999999", "2147483647", ""},
    {"1.5", "1", ".5"},
    {"1e5", "1", "e5"},
    {"[null,7]", "[0,7]", ""},
    // Booleans: the first byte decides, everything to the next lowercase e is eaten.
    {"true", "true", ""},
    {"tRUe", "true", ""},
    {"False", "false", ""},
    {"fe", "false", ""},
    {"TRUE, \"e\" x", "true", "\" x"},
    {"[t, fe]", "[true]", ""},
};

TEST(Parse, AcceptedDocuments) {
  for (const Accepted& c : kAccepted) {
    SCOPED_TRACE(c.text);
    Parsed parsed = parseText(c.text);
    ASSERT_NE(parsed.end, nullptr);
    ASSERT_NE(parsed.value, nullptr);
    EXPECT_EQ(parsed.value->toString(true, 0), c.compact);
    EXPECT_EQ(parsed.rest, c.rest);
  }
}

TEST(Parse, ChoosesTheClassByTheFirstByte) {
  const struct {
    const char* text;
    ValueType type;
  } cases[] = {
      {"{}", ValueType::Complex},  {"[]", ValueType::Array},     {"\"\"", ValueType::String},
      {"-1", ValueType::Integer},  {"null", ValueType::Integer}, {"7", ValueType::Integer},
      {"T e", ValueType::Boolean}, {"f e", ValueType::Boolean},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Parsed parsed = parseText(c.text);
    ASSERT_NE(parsed.value, nullptr);
    EXPECT_EQ(parsed.value->type, c.type);
    EXPECT_EQ(parsed.value->asComplex() != nullptr, c.type == ValueType::Complex);
    EXPECT_EQ(parsed.value->asArray() != nullptr, c.type == ValueType::Array);
    EXPECT_EQ(parsed.value->asString() != nullptr, c.type == ValueType::String);
    EXPECT_EQ(parsed.value->asInteger() != nullptr, c.type == ValueType::Integer);
    EXPECT_EQ(parsed.value->asBoolean() != nullptr, c.type == ValueType::Boolean);
  }
}

TEST(Parse, StringEscapesAndVerbatimBytes) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {R"("")", ""},
      {R"("a\nb")", "a\nb"},
      {R"("a\tb")", "a\tb"},
      {R"("say \"hi\"")", "say \"hi\""},
      {R"("C:\\dir\\f")", "C:\\dir\\f"},
      {R"("\/")", "/"},
      {R"("\r\b\f")", "rbf"},
      {R"("\u0041")", "u0041"},
      {"\"raw\ttab\nline\r\x01\xFF\"", "raw\ttab\nline\r\x01\xFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Parsed parsed = parseText(c.text);
    ASSERT_NE(parsed.value, nullptr);
    EXPECT_EQ(parsed.value->asString()->text, c.expected);
    EXPECT_EQ(parsed.rest, "");
  }
}

TEST(Parse, KeysAreVerbatim) {
  Parsed parsed = parseText(R"({"a\n":1,"b\\":2})");
  ASSERT_NE(parsed.value, nullptr);
  auto& members = parsed.value->asComplex()->members;
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members.begin()->first, "a\\n");
  EXPECT_EQ(members.rbegin()->first, "b\\\\");
}

// Rejected documents, and whether the first byte already started a value
// (then `out` is set to null; otherwise it is left as it was).
struct Rejected {
  const char* text;
  bool startsAValue;
};

const Rejected kRejected[] = {
    {"", false},
    {" \t\r\n", false},
    {"\f1", false},
    {"\v1", false},
    {"\xA0"
     "1",
     false},
    {"+1", false},
    {".5", false},
    {"'a'", false},
    {"N", false},
    {"}", false},
    {"t", true},
    {"TRUE", true},
    {"\"abc", true},
    {"\"abc\\", true},
    {"\"abc\\\"", true},
    {"{", true},
    {"{\"a", true},
    {"{\"a\"", true},
    {"{\"a\" 1}", true},
    {"{a:1}", true},
    {"{\"a\":}", true},
    {"{\"a\":1", true},
    {"{\"a\":1]", true},
    {"{\"a\":1 2}", true},
    {"{\"a\":[1,{\"b\":\"x\"},3}", true},
    {"[", true},
    {"[1", true},
    {"[1,", true},
    {"[1.5]", true},
    {"[nul]", true},
    {"[1 +2]", true},
    {"[}", true},
    {"[\"a\",{\"b\":[true, \"c\"]}, \"unterminated]", true},
};

TEST(Parse, RejectedDocumentsLeaveNothingAllocated) {
  for (const Rejected& c : kRejected) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    Integer sentinel;
    Value* out = &sentinel;
    const long before = liveAllocations();
    EXPECT_EQ(parseValue(text.c_str(), out, 0), nullptr);
    EXPECT_EQ(liveAllocations(), before);
    EXPECT_EQ(out, c.startsAValue ? nullptr : &sentinel);
  }
}

TEST(Parse, LongArraysKeepOrderAndFreeEverythingOnFailure) {
  for (int n : {15, 16, 17, 33, 100}) {
    SCOPED_TRACE(n);
    std::string text = "[", expected = "[";
    for (int i = 0; i < n; ++i) {
      text += std::to_string(i) + " ";
      expected += (i ? "," : "") + std::to_string(i);
    }
    EXPECT_EQ(compactOf(text + "]"), expected + "]");
    const long before = liveAllocations();
    EXPECT_EQ(parseText(text + "\"x").value, nullptr);  // fails after n elements
    EXPECT_EQ(parseText(text + "{\"k\":[1,+]}]").value, nullptr);
    EXPECT_EQ(liveAllocations(), before);
  }
}

// `levels` containers nested around `inner`, each array "[" or object {"k":.
std::string nested(int levels, const std::string& inner, bool objects = false) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += objects && i % 2 ? "{\"k\":" : "[";
  text += inner;
  for (int i = levels - 1; i >= 0; --i) text += objects && i % 2 ? "}" : "]";
  return text;
}

TEST(Parse, NestingLimit) {
  const struct {
    int levels;
    const char* inner;
    bool objects;
    bool accepted;
  } cases[] = {
      {9, "1", false, true},   {10, "1", false, false}, {10, "", false, true},
      {11, "", false, false},  {9, "1", true, true},    {10, "1", true, false},
      {10, "{}", true, false}, {9, "{}", true, true},
  };
  for (const auto& c : cases) {
    const std::string text = nested(c.levels, c.inner, c.objects);
    SCOPED_TRACE(text);
    const long before = liveAllocations();
    {
      Parsed parsed = parseText(text);
      EXPECT_EQ(parsed.value != nullptr, c.accepted);
    }
    EXPECT_EQ(liveAllocations(), before);
  }
}

TEST(Parse, DepthArgumentCountsTowardsTheLimit) {
  Value* out = nullptr;
  EXPECT_NE(parseValue("[[]]", out, 8), nullptr);
  delete out;
  EXPECT_EQ(parseValue("[[]]", out, 9), nullptr);
  EXPECT_NE(parseValue("[]", out, 9), nullptr);
  delete out;
  EXPECT_EQ(parseValue("[1]", out, INT32_MAX), nullptr);  // no overflow in the check
}

// Parsing a hostile document on a thread with a small stack: the limit makes
// the recursion shallow, so this must neither crash nor take long.
TEST(Parse, HundredThousandBracketsOnASmallStack) {
  const std::string text(100000, '[');
  bool rejected = false;
  ASSERT_TRUE(RunOnSmallStack([&] {
    Value* out = nullptr;
    rejected = parseValue(text.c_str(), out, 0) == nullptr;
  }));
  EXPECT_TRUE(rejected);
}

TEST(Parse, NeverReadsPastTheTerminator) {
  // Every prefix of a document, copied into a buffer of exactly its size, so
  // that the sanitizers see a read past the NUL.
  const std::string doc = R"({"Cloud":{"Mode":"Lo\"g","L":[1,-2,null,true,False,"x\\"]}})";
  for (size_t n = 0; n <= doc.size(); ++n) {
    std::unique_ptr<char[]> buffer(new char[n + 1]);
    doc.copy(buffer.get(), n);
    buffer[n] = '\0';
    Value* out = nullptr;
    const char* end = parseValue(buffer.get(), out, 0);
    if (end) {
      EXPECT_LE(end, buffer.get() + n);
      delete out;
    }
  }
}

}  // namespace
}  // namespace zorva::json::testing
