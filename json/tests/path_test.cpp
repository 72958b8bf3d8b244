// Path access: find, getString and set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace zorva::json::testing {
namespace {

// find on a parsed document; the result shown through the compact writer,
// "<null>" when nothing is found.
const struct {
  const char* doc;
  // The path is split at each '/', so a trailing slash adds an empty last segment: "a/" looks for
  // the member "" inside "a", while "l/" on an array reads as index 0 and finds 10. The empty path
  // is one empty segment rather than the root, so "" finds 1 in {"":1} and nothing in 5.
  const char* path;
  // The marker cannot be mistaken for a found value, because the writer puts strings in quotes and
  // no other value starts with '<'.
  const char* found;
} kFinds[] = {
    {R"({"a":{"b":"x"}})", "a/b", R"("x")"},
    {R"({"a":{"b":"x"}})", "a", R"({"b":"x"})"},
    {R"({"a":{"b":"x"}})", "a/b/c", "<null>"},
    {R"({"a":{"b":"x"}})", "a/c", "<null>"},
    {R"({"a":{"b":"x"}})", "b", "<null>"},
    {R"({"a":{"b":"x"}})", "a/", "<null>"},
    {R"({"Mode":"x"})", "mode", "<null>"},
    {R"({"":1})", "", "1"},
    {R"({"":{"":2}})", "/", "2"},
    {R"({"a":{"":3}})", "a/", "3"},
    {R"({"l":[10,20,30]})", "l/0", "10"},
    {R"({"l":[10,20,30]})", "l/2", "30"},
    {R"({"l":[10,20,30]})", "l/3", "<null>"},
    {R"({"l":[10,20,30]})", "l/-1", "<null>"},
    {R"({"l":[10,20,30]})", "l/x", "10"},
    {R"({"l":[10,20,30]})", "l/", "10"},
    {R"({"l":[10,20,30]})", "l/1x", "20"},
    {R"({"l":[10,20,30]})", "l/ 2", "30"},
    {R"({"l":[10,20,30]})", "l/+1", "20"},
    {R"({"l":[10,20,30]})", "l/99999999999", "<null>"},
    {R"({"l":[10,20,30]})", "l/-99999999999", "<null>"},
    {R"({"l":[10,20,30]})", "l/0/0", "<null>"},
    {R"({"l":[]})", "l/0", "<null>"},
    {R"({"l":[{"k":"v"}]})", "l/0/k", R"("v")"},
    {R"([{"Mode":"m"}])", "Cloud/Mode", R"("m")"},
    {R"("text")", "a", "<null>"},
    {"5", "", "<null>"},
    {"true", "a", "<null>"},
};

TEST(Path, Find) {
  for (const auto& c : kFinds) {
    SCOPED_TRACE(std::string(c.doc) + " @ " + c.path);
    Parsed parsed = parseText(c.doc);
    ASSERT_NE(parsed.value, nullptr);
    const std::string before = parsed.value->toString(true, 0);
    // The result points into the tree that `parsed` owns, so it must not be deleted here.
    Value* found = parsed.value->find(c.path);
    EXPECT_EQ(found ? found->toString(true, 0) : "<null>", c.found);
    EXPECT_EQ(parsed.value->toString(true, 0), before);  // find never adds members
  }
}

// Text comes back only when find ends on a String. A missing path, an object, an integer and a
// boolean give the same empty result as a stored "", so a caller cannot tell them apart. A String
// as root has no members, so even the path "" yields nothing there.
TEST(Path, GetString) {
  const struct {
    const char* doc;
    const char* path;
    const char* text;
  } cases[] = {
      {R"({"a":{"b":"x"}})", "a/b", "x"},
      {R"({"a":{"b":"x"}})", "a", ""},
      {R"({"a":{"b":"x"}})", "missing", ""},
      {R"({"n":5})", "n", ""},
      {R"({"t":true})", "t", ""},
      {R"({"s":""})", "s", ""},
      {R"({"l":[{"k":"v"}]})", "l/0/k", "v"},
      {R"({"p":"C:\\dir\\f.dll"})", "p", "C:\\dir\\f.dll"},
      {R"("root")", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.doc) + " @ " + c.path);
    Parsed parsed = parseText(c.doc);
    ASSERT_NE(parsed.value, nullptr);
    EXPECT_EQ(parsed.value->getString(c.path), c.text);
  }
}

TEST(Path, GetStringReturnsAnIndependentCopy) {
  Parsed parsed = parseText(R"({"a":"x"})");
  std::string copy = parsed.value->getString("a");
  // Changes the node's text in place after the call; a result that still referred to the node
  // would change with it.
  parsed.value->asComplex()->members["a"]->asString()->text = "changed";
  EXPECT_EQ(copy, "x");
}

// set on a parsed document: its answer and the tree afterwards. When set
// refuses, the caller still owns the value and the tree is unchanged.
const struct {
  const char* doc;
  const char* path;
  // Unlike find, set walks through objects only: "a/0" is refused when "a" is an array, although
  // find would take 0 as an index.
  bool stored;
  const char* after;
} kSets[] = {
    {"{}", "a/b", true, R"({"a":{"b":"v"}})"},
    {"{}", "a", true, R"({"a":"v"})"},
    {"{}", "", true, R"({"":"v"})"},
    {"{}", "a/", true, R"({"a":{"":"v"}})"},
    {"{}", "x/y/z", true, R"({"x":{"y":{"z":"v"}}})"},
    {R"({"a":1})", "a", true, R"({"a":"v"})"},
    {R"({"a":{"b":1,"c":2}})", "a/b", true, R"({"a":{"b":"v","c":2}})"},
    {R"({"a":{"c":2}})", "a/b", true, R"({"a":{"b":"v","c":2}})"},
    {R"({"a":[1]})", "a/b", false, R"({"a":[1]})"},
    {R"({"a":[1]})", "a/0", false, R"({"a":[1]})"},
    {R"({"a":"s"})", "a/b", false, R"({"a":"s"})"},
    {R"({"a":{"b":5}})", "a/b/c/d", false, R"({"a":{"b":5}})"},
    {"[1]", "0", false, "[1]"},
    {R"("s")", "a", false, R"("s")"},
    {"7", "a", false, "7"},
};

TEST(Path, Set) {
  for (const auto& c : kSets) {
    SCOPED_TRACE(std::string(c.doc) + " @ " + c.path);
    Parsed parsed = parseText(c.doc);
    ASSERT_NE(parsed.value, nullptr);
    // Taken before the new String, so that after a refusal and the delete below the count must
    // match exactly. An object that set had created on the way and left behind would show as a
    // surplus.
    const long before = liveAllocations();
    auto* value = new String("v");
    // After a true result the tree owns `value` and frees it along with `parsed`; only the refused
    // case may delete it here.
    const bool stored = parsed.value->set(c.path, value);
    EXPECT_EQ(stored, c.stored);
    EXPECT_EQ(parsed.value->toString(true, 0), c.after);
    if (!stored) {
      EXPECT_EQ(value->text, "v");  // untouched, still ours
      delete value;
      EXPECT_EQ(liveAllocations(), before);
    }
  }
}

TEST(Path, SetReplacesAndFreesTheOldValue) {
  Parsed parsed = parseText(R"({"a":{"big":[1,2,3,{"x":"y"}]},"b":1})");
  Complex& root = *parsed.value->asComplex();
  const long before = liveAllocations();
  ASSERT_TRUE(root.set("a", new Integer()));
  EXPECT_EQ(root.members.size(), 2u);
  // One Integer comes in, while an object, its array and everything in them go out. Asking only
  // for a lower count keeps the test independent of how many nodes the containers allocate.
  EXPECT_LT(liveAllocations(), before);  // the replaced subtree is gone
  EXPECT_EQ(root.toString(true, 0), R"({"a":0,"b":1})");
}

TEST(Path, LongPathsDoNotExhaustTheStack) {
  // A chain of 100,000 objects, each the member "k" of the one above, built
  // and taken apart in loops: the tree's own destructor would recurse.
  constexpr int kDepth = 100000;
  std::vector<Complex*> chain{new Complex()};
  for (int i = 1; i < kDepth; ++i) {
    chain.push_back(new Complex());
    // Each object below the first is now held twice, by `chain` and by its parent's members, which
    // is why the links are cut before anything is deleted.
    chain[i - 1]->members.emplace("k", chain[i]);
  }
  auto* leaf = new String("deep");
  chain.back()->members.emplace("leaf", leaf);
  std::string path;
  // The walk starts in the first object, so kDepth - 1 segments, 99,999 of them, lead to the last
  // one.
  for (int i = 1; i < kDepth; ++i) path += "k/";
  const std::string leafPath = path + "leaf";

  Value* found = nullptr;
  bool stored = false;
  auto* replacement = new Integer();
  // The thread is joined before RunOnSmallStack returns, so `found` and `stored` can be read
  // afterwards without locking.
  ASSERT_TRUE(RunOnSmallStack([&] {
    found = chain.front()->find(leafPath.c_str());
    stored = chain.front()->set((path + "new").c_str(), replacement);
  }));
  EXPECT_EQ(found, leaf);
  EXPECT_TRUE(stored);
  auto it = chain.back()->members.find("new");
  EXPECT_TRUE(it != chain.back()->members.end() && it->second == replacement);
  if (!stored) delete replacement;

  for (Complex* node : chain) {
    auto next = node->members.find("k");
    // Erasing drops the map entry but not the object it points to, since members holds plain
    // pointers. Without this, deleting the first object would recurse down the whole chain.
    if (next != node->members.end()) node->members.erase(next);  // owned by the chain
  }
  // The last object still holds the leaf and, if it was stored, the replacement, so both are freed
  // here.
  for (Complex* node : chain) delete node;
}

}  // namespace
}  // namespace zorva::json::testing
