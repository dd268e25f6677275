/*
 * Checks that counted objects die on their last release and that owners add and drop one reference
 * apiece. A Counted object bumps a counter owned by the test when it is destroyed, so deaths can
 * be checked without touching freed memory. Later cases cover manager lists, the static debug file
 * and exceptions, which share their message buffer.
 */
#include <gtest/gtest.h>

#include "morvane/core/exception.h"
#include "morvane/core/log.h"
#include "morvane/core/object_manager.h"
#include "morvane/core/refcount.h"

namespace {

// The counter has to outlive the object, because the destructor writes through the pointer.
struct Counted : Object {
    explicit Counted(int* deaths) : deaths_(deaths) {}
    ~Counted() override { ++*deaths_; }
    int* deaths_;
};

TEST(RefCount, LastReleaseDestroys) {
    int deaths = 0;
    auto* o = new Counted(&deaths);
    EXPECT_EQ(o->addRef(), 2);
    EXPECT_EQ(o->release(), 1);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(o->release(), 0);
    EXPECT_EQ(deaths, 1);
}

TEST(RefCount, StaticDebugFileSurvivesReleases) {
    DebugFile& f = staticDebugFile();
    int32_t before = f.refCount();
    f.addRef();
    EXPECT_EQ(f.release(), before);
    EXPECT_EQ(f.className(), "File");

    // Two releases with nothing between, and more: the static object stays.
    f.release();
    f.release();
    f.release();
    EXPECT_EQ(f.refCount(), 1);
    // The file still takes writes, and the loop below puts the count back for later tests.
    EXPECT_EQ(f.write("", 0), 0);
    while (f.refCount() < before) f.addRef();
}

TEST(RefCount, RefPtrAdoptsAndShares) {
    int deaths = 0;
    {
        // The constructor takes over the reference that new left, without adding one, so the copy
        // makes 2 and share() makes 3.
        RefPtr<Counted> a(new Counted(&deaths));
        RefPtr<Counted> b = a;
        EXPECT_EQ(a->refCount(), 2);
        RefPtr<Counted> c = RefPtr<Counted>::share(a.get());
        EXPECT_EQ(a->refCount(), 3);
    }
    EXPECT_EQ(deaths, 1);
}

struct TestManager : ObjectManager {
    bool create() override { return true; }
    void destroy() override { releaseObjects(); }
};

TEST(ObjectManager, DestructionReleasesEachObjectOnce) {
    int deaths = 0;
    auto* a = new Counted(&deaths);
    auto* b = new Counted(&deaths);
    {
        TestManager m;
        EXPECT_TRUE(createManager(m));
        EXPECT_TRUE(m.isCreated());
        m.addObject(a);
        m.addObject(b);
        // With the creator's references dropped, the manager's list alone keeps both objects
        // alive.
        a->release();
        b->release();
        EXPECT_EQ(deaths, 0);
        EXPECT_EQ(m.className(), "ObjectManager");
    }
    EXPECT_EQ(deaths, 2);
}

TEST(ObjectManager, RemoveReleasesTheListReference) {
    int deaths = 0;
    auto* a = new Counted(&deaths);
    TestManager m;
    m.addObject(a);
    EXPECT_TRUE(m.removeObject(a));
    // Nothing is released the second time, so the creator's reference remains.
    EXPECT_FALSE(m.removeObject(a));
    EXPECT_EQ(a->refCount(), 1);
    a->release();
    EXPECT_EQ(deaths, 1);
}

TEST(Exception, WhatSharesTheMessage) {
    String key("net_CnotConnected");
    XNetwork e(key);
    EXPECT_TRUE(e.what().sharesWith(key));
    try {
        throw XMissionRead(String("mission_spawn"));
    } catch (const XMission& m) {
        EXPECT_EQ(m.what(), "mission_spawn");
    }
    try {
        throw XNetwork(String("net"));
    } catch (const XRuntime& r) {
        EXPECT_EQ(r.what(), "net");
    }
}

}  // namespace
