// Trees larger than one node slab, several trees alive at once and trees built on several
// threads: the links between nodes stay right whatever slabs the nodes come from.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "docs/json/json_document.h"
#include "docs/json/json_test_util.h"

namespace tavrel {
namespace {

// An array of `items` objects, each with a number, a string and a nested array, so that the
// nodes of one container are spread over many slabs.
std::string ManyValues(int items, int seed) {
  std::string text = "[";
  for (int i = 0; i < items; ++i) {
    if (i) text += ',';
    text += "{\"n\":" + std::to_string(i * 7 + seed) + ",\"s\":\"v" + std::to_string(i) +
            "\",\"a\":[" + std::to_string(seed) + ",true,null]}";
  }
  return text + "]";
}

// Walks the tree both ways: forward through NextInSubtree and each child list backwards, and
// checks that every child names its parent.
void ExpectConsistent(const JSONNode* root, size_t expectedNodes) {
  size_t nodes = 0;
  for (const JSONNode* n = root; n; n = NextInSubtree(n, root)) {
    ++nodes;
    int32_t children = 0;
    const JSONNode* previous = nullptr;
    for (const JSONNode* c = n->FirstChild(); c; c = c->NextSibling()) {
      ASSERT_EQ(c->Parent(), n);
      ASSERT_EQ(c->PreviousSibling(), previous);
      previous = c;
      ++children;
    }
    ASSERT_EQ(n->LastChild(), previous);
    ASSERT_EQ(children, n->ChildCount());
  }
  EXPECT_EQ(nodes, expectedNodes);
}

TEST(JSONNodeLinks, TreesOverManySlabsStayLinkedWhileOthersComeAndGo) {
  constexpr int kItems = 3000;  // 7 nodes each: a couple of dozen slabs
  const size_t nodes = 1 + size_t{kItems} * 7;
  JSONDocument first;
  JSONDocument second;
  ASSERT_EQ(test::ParseWhole(first, ManyValues(kItems, 1)), 0);
  const std::string firstTree = test::DumpTree(first.Root());
  for (int round = 0; round < 3; ++round) {
    // The second document gives its slabs back and takes new ones each round, between the
    // slabs the first one holds.
    ASSERT_EQ(test::ParseWhole(second, ManyValues(kItems, round + 2)), 0);
    ExpectConsistent(second.Root(), nodes);
    ASSERT_EQ(second.SetXPath("/json/[3000]/a/[1]"), 0);
    EXPECT_STREQ(second.GetXText(), std::to_string(round + 2).c_str());
  }
  ExpectConsistent(first.Root(), nodes);
  EXPECT_EQ(test::DumpTree(first.Root()), firstTree);
  ASSERT_EQ(first.SetXPath("/json/[2999]/s"), 0);
  EXPECT_STREQ(first.GetXText(), "v2998");
}

TEST(JSONNodeLinks, EditsReuseFreedNodesAcrossSlabs) {
  JSONDocument doc;
  ASSERT_EQ(test::ParseWhole(doc, ManyValues(2000, 5)), 0);
  // Replacing a container frees its nodes; the new values take them again.
  for (int i = 1; i <= 2000; i += 97) {
    ASSERT_EQ(doc.SetXPath(("/json/[" + std::to_string(i) + "]").c_str()), 0);
    ASSERT_EQ(doc.SetValue("[[1],[2,[3]],{\"k\":\"w\"}]", kJSONAny), 0);
  }
  ExpectConsistent(doc.Root(), 1 + (2000 - 21) * size_t{7} + 21 * size_t{9});
  ASSERT_EQ(doc.SetXPath("/json/[98]/[2]/[2]/[1]"), 0);
  EXPECT_STREQ(doc.GetXText(), "3");
}

TEST(JSONNodeLinks, TreesBuiltOnSeveralThreadsAtOnce) {
  constexpr int kThreads = 4;
  std::vector<std::string> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &results] {
      JSONDocument doc;
      for (int round = 0; round < 4; ++round) {
        if (test::ParseWhole(doc, ManyValues(1500, t * 10 + round)) != 0) return;
        size_t nodes = 0;
        for (const JSONNode* n = doc.Root(); n; n = NextInSubtree(n, doc.Root())) ++nodes;
        if (doc.SetXPath("/json/[1500]/n") != 0) return;
        results[static_cast<size_t>(t)] = std::to_string(nodes) + ":" + doc.GetXText();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(results[static_cast<size_t>(t)],
              std::to_string(1 + 1500 * 7) + ":" + std::to_string(1499 * 7 + t * 10 + 3));
  }
}

// A tree of short texts holds little more heap than its nodes: code.json-like trees run to
// some 150,000 values, and every byte a node takes is paid that many times over.
TEST(JSONNodeLinks, ATreeOfShortTextsHoldsAtMostFiftySixBytesPerValue) {
  constexpr int kItems = 6000;
  const size_t nodes = 1 + size_t{kItems} * 7;
  JSONDocument doc;
  ASSERT_EQ(test::ParseWhole(doc, ManyValues(kItems, 3)), 0);
  ExpectConsistent(doc.Root(), nodes);
  EXPECT_LE(doc.TreeHeldBytes(), nodes * 56) << doc.TreeHeldBytes() / nodes << " bytes per value";
}

// An object or array keeps its child links where a string or number keeps its text: a scalar
// of the longest inline text turned into a container, and back, keeps no stray link.
TEST(JSONNodeLinks, ValuesTurnedIntoContainersAndBackKeepNoStrayLinks) {
  JSONDocument doc;
  ASSERT_EQ(test::ParseWhole(doc, "{\"s\":\"abcdefghijk\",\"n\":12345678901,\"o\":{\"k\":[1,2]}}"),
            0);
  ASSERT_EQ(doc.SetXPath("/json/s"), 0);
  ASSERT_EQ(doc.SetValue("", kJSONObject), 0);
  ASSERT_EQ(doc.InsertProperty("a", "1", kJSONNumber, 3), 0);
  ASSERT_EQ(doc.SetXPath("/json/n"), 0);
  ASSERT_EQ(doc.SetValue("[\"zyxwvutsrqp\",{}]", kJSONAny), 0);
  ASSERT_EQ(doc.SetXPath("/json/o"), 0);
  ASSERT_EQ(doc.SetValue("\"abcdefghijk\"", kJSONAny), 0);
  ExpectConsistent(doc.Root(), 7);
  JSONDocument expected;
  ASSERT_EQ(test::ParseWhole(expected,
                             "{\"s\":{\"a\":1},\"n\":[\"zyxwvutsrqp\",{}],\"o\":\"abcdefghijk\"}"),
            0);
  EXPECT_EQ(test::DumpTree(doc.Root()), test::DumpTree(expected.Root()));
}

}  // namespace
}  // namespace tavrel
