#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "events/model/PrefixedPath.h"
#include "events/model/ProcessInfo.h"
#include "events/parser/ProcessInfoBuilder.h"
#include "support/RecordingReporter.h"

// A named namespace: the unity build compiles this folder's tests together.
namespace process_info_builder_test
{

using events::PrefixedPath;
using events::ProcessInfo;
using events::ProcessInfoBuilder;

std::shared_ptr<ProcessInfo> processOf(std::uint32_t pid, std::shared_ptr<ProcessInfo> parent = nullptr,
                                       std::u16string name = u"p.exe")
{
    auto process = std::make_shared<ProcessInfo>();
    process->pid = pid;
    process->imagePath = PrefixedPath(1, u"\\dir\\" + name);
    process->parent = std::move(parent);
    return process;
}

std::string setParentError(ProcessInfo& child, std::shared_ptr<ProcessInfo> parent, int depthLimit)
{
    try
    {
        child.setParent(std::move(parent), depthLimit);
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "";
}

TEST(ProcessInfoBuilderTest, SetParentRefusesSelfParentsCyclesAndChainsPastTheLimit)
{
    const auto grandParent = processOf(10);
    const auto parent = processOf(20, grandParent);
    const auto unrelated = processOf(30, processOf(31));

    struct Case
    {
        const char* what;
        std::uint32_t pid;
        std::shared_ptr<ProcessInfo> parent;
        int depthLimit;
        std::string error;
    };
    const Case cases[] = {
        {"no parent", 5, nullptr, 10, "Missing process ancestor or self parenting"},
        {"parent of the same pid", 20, parent, 10, "Missing process ancestor or self parenting"},
        {"ancestor of the same pid", 10, parent, 10, "Circular dependency in process hierarchy"},
        {"chain of exactly the limit", 40, unrelated, 2, ""},
        {"chain one past the limit", 40, parent, 1, "Process hierarchy too long"},
    };
    for (const Case& c : cases)
    {
        ProcessInfo child;
        child.pid = c.pid;
        EXPECT_EQ(setParentError(child, c.parent, c.depthLimit), c.error) << c.what;
        EXPECT_EQ(child.parent, c.error.empty() ? c.parent : nullptr) << c.what;
    }
}

TEST(ProcessInfoBuilderTest, RefusedLinksAreLoggedWithBothProcessesAndLeaveNoParent)
{
    vqtest::RecordingReporter reporter;
    ProcessInfoBuilder builder(reporter, 2, true);
    const auto root = processOf(1);
    const auto middle = processOf(2, root);
    const auto deep = processOf(3, middle);

    struct Case
    {
        std::uint32_t pid;
        std::u16string name;
        std::shared_ptr<ProcessInfo> parent;
        std::string line;
    };
    const Case cases[] = {
        {7, u"a.exe", processOf(7),
         "Missing process ancestor or self parenting. Process: 'a.exe' (7), Parent: 'p.exe' (7)"},
        {7, u"b.exe", nullptr, "Missing process ancestor or self parenting. Process: 'b.exe' (7)"},
        {1, u"c.exe", middle, "Circular dependency in process hierarchy. Process: 'c.exe' (1), Parent: 'p.exe' (2)"},
        {9, u"d.exe", deep, "Process hierarchy too long. Process: 'd.exe' (9), Parent: 'p.exe' (3)"},
        // An agent's file name must not start a line of its own in the log.
        {8, u"e\r\nforged.exe", nullptr,
         "Missing process ancestor or self parenting. Process: 'e\\r\\nforged.exe' (8)"},
    };
    for (const Case& c : cases)
    {
        reporter.clear();
        ProcessInfo& process = builder.beginProcess(c.pid);
        process.imagePath = PrefixedPath(1, u"\\dir\\" + c.name);
        builder.linkParent(c.parent);
        const auto built = builder.takeProcess();
        EXPECT_EQ(built->parent, nullptr) << c.line;
        const auto lines = reporter.lines();
        ASSERT_EQ(lines.size(), 1u) << c.line;
        EXPECT_EQ(lines[0].first, Info);
        EXPECT_EQ(lines[0].second, c.line);
    }

    // Under the limit the link holds and the parent knows its child.
    builder.beginProcess(4);
    builder.linkParent(middle);
    const auto child = builder.takeProcess();
    EXPECT_EQ(child->parent, middle);
    EXPECT_EQ(middle->children(), (std::vector<std::shared_ptr<ProcessInfo>>{child}));
}

TEST(ProcessInfoBuilderTest, NoLineIsFormattedAboveInfo)
{
    vqtest::RecordingReporter reporter(Error);
    ProcessInfoBuilder builder(reporter, 2, true);
    builder.beginProcess(7);
    builder.linkParent(nullptr);
    EXPECT_TRUE(reporter.lines().empty());
}

TEST(ProcessInfoBuilderTest, ADestroyedChildLeavesItsParentsChildrenInOrder)
{
    const auto parent = processOf(1);
    auto first = processOf(2, parent);
    auto second = processOf(3, parent);
    auto third = processOf(4, parent);
    for (const auto& child : std::vector{first, second, third})
        parent->addChild(child);

    const std::weak_ptr<ProcessInfo> watch = second;
    second.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(parent->children(), (std::vector<std::shared_ptr<ProcessInfo>>{first, third}));

    // Children dying on several threads at once compact the same list under its lock.
    std::vector<std::shared_ptr<ProcessInfo>> many;
    for (std::uint32_t pid = 100; pid < 500; ++pid)
    {
        many.push_back(processOf(pid, parent));
        parent->addChild(many.back());
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&many, t] {
            for (std::size_t i = static_cast<std::size_t>(t); i < many.size(); i += 4)
                std::shared_ptr<ProcessInfo>(std::move(many[i])).reset();
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(parent->children(), (std::vector<std::shared_ptr<ProcessInfo>>{first, third}));
}

TEST(ProcessInfoBuilderTest, MarkProcessChainMarksTheProcessAndEveryAncestor)
{
    const auto root = processOf(1);
    const auto parent = processOf(2, root);
    const auto process = processOf(3, parent);
    const auto sibling = processOf(4, parent);
    process->markProcessChain();
    for (const auto& marked : std::vector{process, parent, root})
        EXPECT_EQ(marked->state(), ProcessInfo::kStateAlarmChain) << marked->pid;
    EXPECT_EQ(sibling->state(), 0);
}

TEST(ProcessInfoBuilderTest, IsSelfParentedComparesPids)
{
    EXPECT_FALSE(processOf(5)->isSelfParented());
    EXPECT_FALSE(processOf(5, processOf(6))->isSelfParented());
    EXPECT_TRUE(processOf(5, processOf(5))->isSelfParented());
}

TEST(ProcessInfoBuilderTest, SynthesisedIdentifiersMatchTheirIndependentComputation)
{
    // Expected values from a Python transcription of the hash (FNV-1a over the start time's bytes,
    // then the 64-bit combine of pid, the SHA-1's range hash and the ancestor count).
    std::array<std::uint8_t, 20> sha1{};
    for (std::size_t i = 0; i < sha1.size(); ++i)
        sha1[i] = static_cast<std::uint8_t>((0x11 * i + 5) & 0xFF);
    const auto chainOf = [](int ancestors) {
        std::shared_ptr<ProcessInfo> parent;
        for (int i = 0; i < ancestors; ++i)
            parent = processOf(static_cast<std::uint32_t>(1000 + i), parent);
        return parent;
    };
    const utils::TimePoint start{utils::Ticks(17'040'672'000'000'000)};

    struct Case
    {
        std::uint32_t pid;
        utils::TimePoint start;
        std::optional<std::array<std::uint8_t, 20>> sha1;
        int ancestors;
        std::int64_t expected;
    };
    const Case cases[] = {
        {4, utils::TimePoint{}, std::nullopt, 0, 3050088477796685052},
        {100, start, sha1, 0, 72277474362300102},
        {100, start, sha1, 1, 8781451449820069541},
        {100, start, sha1, 2, -6379908688790365570},
        {0xFFFFFFFE, utils::TimePoint{utils::Ticks(-1)}, std::array<std::uint8_t, 20>{}, 3, -2749408839015789083},
    };
    for (const Case& c : cases)
    {
        // The count is of the processes from the given parent upwards.
        const auto parent = c.ancestors == 0 ? nullptr : chainOf(c.ancestors);
        EXPECT_EQ(ProcessInfoBuilder::synthesiseUniqueId(c.pid, c.start, c.sha1, parent.get()), c.expected)
            << c.pid << " " << c.ancestors;
    }
}

}  // namespace process_info_builder_test
