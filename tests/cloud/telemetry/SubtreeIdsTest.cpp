#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "cloud/telemetry/SubtreeIds.h"

namespace
{

// A node with the groups tree's reading surface: the id and a copy of the children map, each under the
// node's lock.
class FakeGroup
{
public:
    using Ptr = std::shared_ptr<FakeGroup>;
    explicit FakeGroup(int id) : m_id(id) {}

    int getId() const
    {
        std::lock_guard lock(m_mutex);
        return m_id;
    }
    std::unordered_map<std::uint64_t, Ptr> getChildren() const
    {
        std::lock_guard lock(m_mutex);
        return m_children;
    }
    Ptr add(int id)
    {
        auto child = std::make_shared<FakeGroup>(id);
        std::lock_guard lock(m_mutex);
        m_children.emplace(static_cast<std::uint64_t>(id), child);
        return child;
    }

private:
    mutable std::mutex m_mutex;
    int m_id;
    std::unordered_map<std::uint64_t, Ptr> m_children;
};

TEST(SubtreeIds, GroupWithoutSubgroupsGivesItsId)
{
    FakeGroup group(7);
    std::vector<std::int32_t> ids;
    groups::collectSubtreeIds(ids, group);
    EXPECT_EQ(ids, std::vector<std::int32_t>{7});
}

TEST(SubtreeIds, ChainIsListedOutermostFirst)
{
    auto root = std::make_shared<FakeGroup>(1);
    FakeGroup::Ptr last = root;
    for (int id = 2; id <= 200; ++id)
        last = last->add(id);
    std::vector<std::int32_t> ids;
    groups::collectSubtreeIds(ids, *root);
    ASSERT_EQ(ids.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(ids[i], i + 1);
}

TEST(SubtreeIds, EveryNodeComesBeforeItsDescendantsAndTheListIsOnlyAppendedTo)
{
    FakeGroup root(1);
    auto a = root.add(2);
    auto b = root.add(3);
    a->add(4)->add(5);
    b->add(6);
    std::vector<std::int32_t> ids{99};
    groups::collectSubtreeIds(ids, root);
    ASSERT_EQ(ids.size(), 7u);
    EXPECT_EQ(ids[0], 99);
    EXPECT_EQ(ids[1], 1);
    const auto at = [&](int id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
    EXPECT_LT(at(2), at(4));
    EXPECT_LT(at(4), at(5));
    EXPECT_LT(at(3), at(6));
    // Subtrees stay together: 2's subtree is contiguous.
    EXPECT_EQ(at(4), at(2) + 1);
    EXPECT_EQ(at(5), at(2) + 2);

    // Walking a subgroup into the same list repeats its ids.
    groups::collectSubtreeIds(ids, *a);
    EXPECT_EQ(std::vector<std::int32_t>(ids.end() - 3, ids.end()), (std::vector<std::int32_t>{2, 4, 5}));
}

}  // namespace
