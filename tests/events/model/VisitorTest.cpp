/*
 * Checks how events dispatch to visitors. Every sample from eventsamples::oneOfEachClass is
 * accepted by a mutable and a const visitor that note which operation ran, and the noted slot is
 * compared with the slot stored beside the sample. The recording visitors are generated from
 * VQ_CONCRETE_EVENT_CLASSES, so the class list, the samples and the accept methods have to agree.
 * Smaller visitors that override little or nothing show where an event goes when its own operation
 * is not overridden.
 */
#include "EventSamples.h"

#include "events/model/ConstVisitor.h"
#include "events/model/Visitor.h"

#include <gtest/gtest.h>

#include <set>

using events::BaseEvent;
using events::ConstVisitor;
using events::FileIoInfoEvent;
using events::FileRenameEvent;
using events::ProcessInfo;
using events::Visitor;

namespace
{

// Visitors that record which operation an event reached: each operation records the slot of its class's
// line in the class list, and the samples say on their own which slot each class must reach.
class SlotRecorder : public Visitor
{
public:
    // Stays -1 until an operation runs, so an accept that calls nothing is told apart from one
    // that reaches a listed class.
    int slot = -1;
    bool record(int s)
    {
        slot = s;
        return true;
    }
    // An event that falls through to the default leaves 1, which disagrees with its sample unless
    // that slot is 1 as well.
    bool visitDefault(BaseEvent*) override { return record(1); }
// Expands to one override per list entry; the override keyword makes a listed class without a
// matching operation in Visitor a compile error.
#define VQ_RECORD_SLOT(slot, Class)                                                                                    \
    bool visit##Class(events::Class*) override                                                                         \
    {                                                                                                                  \
        return record(slot);                                                                                           \
    }
    VQ_CONCRETE_EVENT_CLASSES(VQ_RECORD_SLOT)
#undef VQ_RECORD_SLOT
};

class ConstSlotRecorder : public ConstVisitor
{
public:
    int slot = -1;
    bool record(int s)
    {
        slot = s;
        return true;
    }
    bool visitDefault(const BaseEvent*) override { return record(1); }
#define VQ_RECORD_CONST_SLOT(slot, Class)                                                                              \
    bool visit##Class(const events::Class*) override                                                                   \
    {                                                                                                                  \
        return record(slot);                                                                                           \
    }
    VQ_CONCRETE_EVENT_CLASSES(VQ_RECORD_CONST_SLOT)
#undef VQ_RECORD_CONST_SLOT
};

class NothingOverridden : public Visitor
{
};

class DefaultOnly : public ConstVisitor
{
public:
    bool visitDefault(const BaseEvent*) override { return true; }
};

// The two operations give opposite answers and set separate flags, so a test can tell which one
// produced the result of accept.
class InfoOnly : public Visitor
{
public:
    bool visitFileIoInfoEvent(FileIoInfoEvent*) override
    {
        sawInfo = true;
        return true;
    }
    bool visitDefault(BaseEvent*) override
    {
        sawDefault = true;
        return false;
    }
    bool sawInfo = false;
    bool sawDefault = false;
};

TEST(Visitor, EveryClassReachesItsOwnSlotInBothVisitors)
{
    auto process = std::make_shared<ProcessInfo>();
    const auto events = eventsamples::oneOfEachClass(process);
    ASSERT_EQ(events.size(), 70u);
    std::set<int> slots;
    for (const auto& [slot, event] : events)
    {
        SlotRecorder visitor;
        EXPECT_TRUE(event->accept(visitor));
        EXPECT_EQ(visitor.slot, slot);

        ConstSlotRecorder constVisitor;
        // Goes through a const reference, so accept must be callable on an event that may not be
        // changed.
        EXPECT_TRUE(static_cast<const BaseEvent&>(*event).accept(constVisitor));
        EXPECT_EQ(constVisitor.slot, slot);
        slots.insert(visitor.slot);
    }
    // A set drops duplicates: 70 samples leave 70 entries only if no two classes recorded the same
    // number.
    EXPECT_EQ(slots.size(), 70u) << "two classes share a slot";
    EXPECT_EQ(slots.count(53), 0u);
    EXPECT_EQ(slots.count(65), 0u);

#define VQ_LISTED_SLOT(slot, Class) slot,
    const std::set<int> listed = {VQ_CONCRETE_EVENT_CLASSES(VQ_LISTED_SLOT)};
#undef VQ_LISTED_SLOT
    EXPECT_EQ(slots, listed) << "a listed class has no sample, or a sample's class is not listed";
}

TEST(Visitor, DefaultsFallBackToVisitDefault)
{
    auto process = std::make_shared<ProcessInfo>();
    for (const auto& [slot, event] : eventsamples::oneOfEachClass(process))
    {
        NothingOverridden nothing;
        EXPECT_FALSE(event->accept(nothing)) << "slot " << slot;
        DefaultOnly all;
        EXPECT_TRUE(static_cast<const BaseEvent&>(*event).accept(all)) << "slot " << slot;
    }
}

TEST(Visitor, DerivedConcreteClassIsNotVisitedAsItsBase)
{
    // Only the FileIoInfoEvent operation is overridden here, so a rename has to end in
    // visitDefault and bring back its false.
    FileRenameEvent rename(nullptr, eventsamples::kTime);
    InfoOnly visitor;
    EXPECT_FALSE(rename.accept(visitor));
    EXPECT_TRUE(visitor.sawDefault);
    EXPECT_FALSE(visitor.sawInfo);

    FileIoInfoEvent info(nullptr, eventsamples::kTime);
    InfoOnly infoVisitor;
    EXPECT_TRUE(info.accept(infoVisitor));
    EXPECT_TRUE(infoVisitor.sawInfo);
}

}  // namespace
