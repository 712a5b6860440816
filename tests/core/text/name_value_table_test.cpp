#include <gtest/gtest.h>

#include "core/text/name_value_table.h"
#include "platform/heap.h"

namespace tavrel {
namespace {

TEST(NameValueTable, GetFindsTheFirstPairWithTheName) {
  NameValueTable table;
  ASSERT_EQ(0, table.Add("Proc-Type", "4,ENCRYPTED"));
  ASSERT_EQ(0, table.Add("DEK-Info", "AES-128-CBC,00FF"));
  ASSERT_EQ(0, table.Add("Proc-Type", "second"));
  ASSERT_EQ(0, table.Add(nullptr, nullptr));
  EXPECT_EQ(4, table.Count());
  EXPECT_STREQ("4,ENCRYPTED", table.Get("Proc-Type"));
  EXPECT_STREQ("AES-128-CBC,00FF", table.Get("DEK-Info"));
  EXPECT_STREQ("", table.Get("Comment"));
  EXPECT_STREQ("", table.Get(""));  // the empty name has an empty value
  EXPECT_STREQ("second", table.Value(2));
  EXPECT_STREQ("DEK-Info", table.Name(1));
}

TEST(NameValueTable, AFailedAddKeepsTheListsInStep) {
  NameValueTable table;
  ASSERT_EQ(0, table.Add(std::string(60, 'n').c_str(), "v"));
  std::string longValue(200, 'v');
  plat::SetHeapFailureAfter(0);
  // The short name still fits inline; the long value needs a block it cannot have.
  EXPECT_EQ(kResultOutOfMemory, table.Add("x", longValue.c_str()));
  plat::SetHeapFailureAfter(-1);
  EXPECT_EQ(1, table.Names().Count());
  EXPECT_EQ(1, table.Values().Count());
  ASSERT_EQ(0, table.Add("x", "y"));
  EXPECT_STREQ("y", table.Get("x"));
}

}  // namespace
}  // namespace tavrel
