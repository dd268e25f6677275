// The trigger manager's empty block and its event data.
#include <gtest/gtest.h>

#include "tests/model/entity/entity_test_util.h"
#include "morvane/file/ram_file.h"
#include "model/script/trigger_manager.h"

namespace {

bool readFrom(TriggerManager& m, const std::string& bytes) {
    auto* file = new RamFile;
    file->open(bytes.data(), int32_t(bytes.size()));
    BIStream in(file);
    const bool ok = m.read(in);
    file->release();
    return ok;
}

TEST(TriggerManager, EmptyBlock) {
    TriggerManager m;
    const std::string bytes = entity_test::writtenBy([&](BOStream& o) { EXPECT_TRUE(m.write(o)); });
    EXPECT_EQ(bytes, std::string("<TriggerManager>\0" "1\0" "\0\0\0\0", 23));
    EXPECT_TRUE(readFrom(m, bytes));
    // Any version reads; a wrong tag, a cut block or a count of triggers
    // the bytes cannot hold does not.
    std::string v3 = bytes;
    v3[17] = '3';
    EXPECT_TRUE(readFrom(m, v3));
    std::string wrong = bytes;
    wrong[1] = 't';
    EXPECT_FALSE(readFrom(m, wrong));
    EXPECT_FALSE(readFrom(m, bytes.substr(0, 21)));
    std::string holding = bytes;
    holding[19] = 1;
    EXPECT_FALSE(readFrom(m, holding));
}

TEST(TriggerManager, EventDataLastsOneDelivery) {
    TriggerManager m;
    m.speechOccured(String("hello"));
    EXPECT_TRUE(m.speechName.isEmpty());
    m.skillUsed(EntityHandle(1, 2), EntityHandle(3, 4), String("sneak"));
    EXPECT_TRUE(m.skillUser.isNull());
    EXPECT_TRUE(m.skillTarget.isNull());
    EXPECT_TRUE(m.skillName.isEmpty());
    m.update();
    EXPECT_EQ(m.triggerCount(), 0u);
}

}  // namespace
