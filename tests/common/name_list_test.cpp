#include "name_list.h"

#include <gtest/gtest.h>

namespace halvora {
namespace {

TEST(NameList, ComparesWholeEntries) {
    EXPECT_TRUE(IsOnNameList("PC11;PC1;", "PC1"));
    EXPECT_TRUE(IsOnNameList("PC1;", "PC1"));
    EXPECT_FALSE(IsOnNameList("XPC1;", "PC1"));
    EXPECT_FALSE(IsOnNameList("PC11;", "PC1"));
    EXPECT_FALSE(IsOnNameList("PC1", "PC1"));  // no ";" ends it: not an entry
    EXPECT_FALSE(IsOnNameList("", "PC1"));
    EXPECT_FALSE(IsOnNameList("PARROR: STARTER - SECURE_ALLOW", "PC1"));
    EXPECT_FALSE(IsOnNameList("pc1;", "PC1"));  // exact comparison
}

}  // namespace
}  // namespace halvora
