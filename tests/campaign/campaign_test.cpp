// What the World asks of the campaign.
#include <gtest/gtest.h>

#include "campaign/campaign.h"

namespace {

// Covers an empty campaign first, then a filled one. findRandomTable() gives -1 for an absent name
// and the first index for a duplicate: "Raiders" is at 1 and 2, so 1 is expected. A new core
// mission starts as "Unknown" with radius 50.
TEST(Campaign, QueriesOnTheLists) {
    Campaign c;
    EXPECT_FALSE(c.hasEncounters());
    EXPECT_TRUE(c.hasNoCoreMissions());
    EXPECT_EQ(c.findRandomTable(String("Raiders")), -1);
    c.encounters.push_back(String("Raiders"));
    c.coreMissions.emplace_back();
    c.randomForces.resize(3);
    c.randomForces[0].name = "Rats";
    c.randomForces[1].name = "Raiders";
    c.randomForces[2].name = "Raiders";
    EXPECT_TRUE(c.hasEncounters());
    EXPECT_FALSE(c.hasNoCoreMissions());
    EXPECT_EQ(c.findRandomTable(String("Raiders")), 1);
    EXPECT_EQ(c.findRandomTable(String("raiders")), -1);  // exact comparison
    EXPECT_EQ(c.coreMissions[0].name, String("Unknown"));
    EXPECT_EQ(c.coreMissions[0].radius, 50);
}

}  // namespace
