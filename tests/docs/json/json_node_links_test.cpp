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
TEST(JSONNodeLinks, ATreeOfShortTextsHoldsAtMostFortyFourBytesPerValue) {
  constexpr int kItems = 6000;
  const size_t nodes = 1 + size_t{kItems} * 7;
  JSONDocument doc;
  ASSERT_EQ(test::ParseWhole(doc, ManyValues(kItems, 3)), 0);
  ExpectConsistent(doc.Root(), nodes);
  EXPECT_LE(doc.TreeHeldBytes(), nodes * 44) << doc.TreeHeldBytes() / nodes << " bytes per value";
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

// Every child list edit keeps the list, its ends and each child's way back to the parent
// right: inserts at the front, in the middle and at the end, and unlinks of the first, a
// middle and the last child.
TEST(JSONNodeLinks, ChildListEditsKeepEveryLink) {
  JSONNodePool pool;
  JSONNode* root = pool.Allocate();
  ASSERT_NE(root, nullptr);
  root->BecomeContainer(kJSONArray);
  JSONNode* items[6];
  for (JSONNode*& item : items) {
    item = pool.Allocate();
    ASSERT_NE(item, nullptr);
    item->type = kJSONNumber;
    item->value.Set("7", 1);
  }
  auto order = [&] {
    std::string out;
    for (const JSONNode* c = root->FirstChild(); c; c = c->NextSibling()) {
      for (int i = 0; i < 6; ++i) {
        if (c == items[i]) out += static_cast<char>('0' + i);
      }
    }
    return out;
  };
  root->AppendChild(items[1]);
  root->InsertChildAfter(items[0], nullptr);
  root->InsertChildAfter(items[3], items[1]);
  root->InsertChildAfter(items[2], items[1]);
  root->InsertChildAfter(items[5], nullptr);
  root->InsertChildAfter(items[4], root->LastChild());
  EXPECT_EQ(order(), "501234");
  ExpectConsistent(root, 7);
  EXPECT_EQ(items[3]->Position(), 4);
  root->UnlinkChild(items[5]);
  root->UnlinkChild(items[2]);
  root->UnlinkChild(items[4]);
  EXPECT_EQ(order(), "013");
  ExpectConsistent(root, 4);
  for (JSONNode* gone : {items[5], items[2], items[4]}) {
    EXPECT_EQ(gone->Parent(), nullptr);
    EXPECT_EQ(gone->NextSibling(), nullptr);
  }
  EXPECT_EQ(items[0]->PreviousSibling(), nullptr);
  EXPECT_EQ(items[3]->PreviousSibling(), items[1]);
  root->UnlinkChild(items[0]);
  root->UnlinkChild(items[3]);
  root->UnlinkChild(items[1]);
  EXPECT_EQ(root->FirstChild(), nullptr);
  EXPECT_EQ(root->LastChild(), nullptr);
  // A released subtree comes back node by node, its texts and links cleared.
  root->AppendChild(items[1]);
  pool.ReleaseSubtree(root);
  for (int i = 0; i < 2; ++i) {
    JSONNode* again = pool.Allocate();
    EXPECT_TRUE(again == root || again == items[1]);
    EXPECT_EQ(again->FirstChild(), nullptr);
    EXPECT_EQ(again->Parent(), nullptr);
    EXPECT_EQ(again->name.Length(), 0);
  }
}

// The offsets of a tree index its input in 28 bits: a longer input is refused before a byte of
// it is read (the length alone decides), and the document stays usable.
TEST(JSONNodeLinks, ATreeOfAnInputBeyondItsOffsetsIsRefused) {
  JSONDocument doc;
  doc.BuildDOM = true;
  ASSERT_EQ(doc.Parse("[1,", 3), 0);
  const char* never = "";
  EXPECT_EQ(doc.Parse(never, kJSONMaxTreeInput - 2), 200);
  JSONDocument again;
  ASSERT_EQ(test::ParseWhole(again, "[1,2]"), 0);
  EXPECT_EQ(again.Root()->ChildCount(), 2);
}

}  // namespace
}  // namespace tavrel
