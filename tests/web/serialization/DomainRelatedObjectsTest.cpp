/*
 * Checks which objects are collected as related to a detection, a process or an incident's
 * detection, and in what order. Two describe overloads turn the collected objects into short text,
 * so that a whole list is compared as one string. Most inputs come from a record with a different
 * id in each slot, which lets the text reveal the slot an object was taken from. The incident case
 * also uses a fake process reader that records the ids it is asked for.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "events/incidents/IProcessBasicsReader.h"
#include "events/incidents/RelatedObjectWriters.h"
#include "events/model/ProcessInfo.h"
#include "tests/web/serialization/DomainWriterSamples.h"

namespace domain_writers_test
{

// A related object as one short text, so that whole lists compare at a glance: "C3 pc" for a named
// object (type letter: C computer, M module, P process, I incident), "R5/7" for a process reference
// with its digests, "D" for module digests.
std::string describe(const da::DbObjectAuxiliaryInfo& object)
{
    // The value is a variant, so the checks run through its alternatives one after another.
    if (const auto* named = std::get_if<da::NamedDbObject>(&object.value))
    {
        const char letter = named->type == ah::DatabaseObjectType::Computer     ? 'C'
                            : named->type == ah::DatabaseObjectType::Process    ? 'P'
                            : named->type == ah::DatabaseObjectType::Executable ? 'M'
                                                                                : '?';
        return letter + std::to_string(named->id) + " " + named->displayName;
    }
    if (const auto* process = std::get_if<da::ProcessReference>(&object.value))
        return "R" + std::to_string(process->id) + "/" + std::to_string(process->systemProcessId);
    if (std::holds_alternative<da::ModuleDigests>(object.value))
        return "D";
    // Reached when the object holds none of the three alternatives above.
    return "empty";
}

// Joins the single texts with ", ". An empty list gives an empty text.
std::string describe(const std::vector<da::DbObjectAuxiliaryInfo>& list)
{
    std::string text;
    for (const auto& object : list)
        text += (text.empty() ? "" : ", ") + describe(object);
    return text;
}

// The ids run from 1 to 8 without repeats. A process is given as id, system process id and name,
// so {2, 20, "a.exe"} is later described as "P2 a.exe (20)".
da::AlarmRelatedObjectsInfo fullRecord(std::int32_t type)
{
    da::AlarmRelatedObjectsInfo info;
    info.alarmType = type;
    info.computer = {1, "pc"};
    info.moduleDigests.sha1 = digestOf<20>(1);
    info.process = {2, 20, "a.exe"};
    info.secondProcess = {3, 30, "b.exe"};
    info.parentProcess = {4, 40, "p.exe"};
    info.firstModule = {5, "m1"};
    info.secondModule = {6, "m2"};
    info.thirdModule = {7, "m3"};
    info.fourthModule = {8, "m4"};
    return info;
}

TEST(DomainRelatedObjectsTest, TheDetectionsTypeChoosesItsObjects)
{
    // The order inside each text matters too. Type 8 gives the list of type 4 with the first
    // module added after the computer, while types 0 and 15 give the same list, with the process
    // before the module.
    const std::map<std::int32_t, std::string> expected = {
        {2, "C1 pc, M5 m1"},
        {3, "C1 pc, D"},
        {4, "C1 pc, P2 a.exe (20), P4 p.exe (40), M7 m3"},
        {8, "C1 pc, M5 m1, P2 a.exe (20), P4 p.exe (40), M7 m3"},
        {0, "C1 pc, P2 a.exe (20), M5 m1"},
        {15, "C1 pc, P2 a.exe (20), M5 m1"},
    };
    for (const auto& [type, list] : expected)
        EXPECT_EQ(describe(events::collectAlarmRelatedObjects(fullRecord(type))), list) << type;

    // This call does not select by type: the record has type 0, yet all nine objects come back,
    // with the digests last.
    EXPECT_EQ(describe(events::collectAllAlarmRelatedObjects(fullRecord(0))),
              "C1 pc, P2 a.exe (20), P3 b.exe (30), P4 p.exe (40), M5 m1, M6 m2, M7 m3, M8 m4, D");
}

TEST(DomainRelatedObjectsTest, ObjectsThatNameNothingAreLeftOut)
{
    // Type 3 normally yields the computer and the digests. The two steps build on each other:
    // clearing the digests leaves the computer, and a computer id of 0 then leaves nothing.
    auto noDigests = fullRecord(3);
    noDigests.moduleDigests = {};
    EXPECT_EQ(describe(events::collectAlarmRelatedObjects(noDigests)), "C1 pc");
    noDigests.computer.id = 0;
    EXPECT_TRUE(events::collectAlarmRelatedObjects(noDigests).empty());

    // A negative id counts as naming nothing, just like 0.
    auto negative = fullRecord(2);
    negative.firstModule.id = -1;
    EXPECT_EQ(describe(events::collectAlarmRelatedObjects(negative)), "C1 pc");
    EXPECT_EQ(events::formatProcessDisplayName("a.exe", 7), "a.exe (7)");
}

TEST(DomainRelatedObjectsTest, ProcessesOfTheEventModelAndTheirDigests)
{
    auto parent = std::make_shared<events::ProcessInfo>();
    parent->uniqueIdentifier = 10;
    parent->pid = 100;
    // The parent gets a SHA-256 and the process a SHA-1, so the hashes collected below can be told
    // apart.
    parent->imageIdentity.sha256 = digestOf<32>(2);
    auto process = std::make_shared<events::ProcessInfo>();
    process->uniqueIdentifier = 11;
    process->pid = 101;
    process->imageIdentity.sha1 = digestOf<20>(3);

    // Taken before the parent is linked, so the tree is the process alone: its reference, then its
    // digests.
    EXPECT_EQ(describe(events::relatedObjectsOfProcessTree(process.get())), "R11/101, D");
    process->parent = parent;
    const auto tree = events::relatedObjectsOfProcessTree(process.get());
    // All references come first, from the process to its parent, and the digests follow them.
    EXPECT_EQ(describe(tree), "R11/101, R10/100, D, D");
    EXPECT_TRUE(events::relatedObjectsOfProcessTree(nullptr).empty());

    // The digests of process references and digest-only modules are collected for the look-up by hash.
    std::vector<utils::UniqueModuleIdentifier> hashes;
    // extractHash appends to the list and does not drop duplicates: two references and two digest
    // objects give four entries, although they stem from two processes.
    for (const auto& object : tree)
        object.extractHash(hashes);
    // An assertion rather than an expectation, because the lines below index the list and must not
    // run if it is too short.
    ASSERT_EQ(hashes.size(), 4u);
    EXPECT_EQ(hashes[0].sha1, process->imageIdentity.sha1);
    EXPECT_EQ(hashes[1].sha256, parent->imageIdentity.sha256);
    // A named object has no digests to give, so the list keeps its four entries.
    da::DbObjectAuxiliaryInfo named{da::NamedDbObject{1, ah::DatabaseObjectType::Computer, "pc"}};
    named.extractHash(hashes);
    EXPECT_EQ(hashes.size(), 4u);

    // A positive id without digests is no process reference; no process leaves the module digests.
    events::ProcessInfo bare;
    bare.uniqueIdentifier = 5;
    EXPECT_TRUE(events::makeRelatedObject(bare).empty());
    da::ModuleDigests digests;
    digests.sha1 = digestOf<20>(9);
    EXPECT_EQ(describe(events::relatedObjectsOfProcess(&bare, digests)), "D");
    EXPECT_EQ(describe(events::relatedObjectsOfProcess(nullptr, digests)), "D");
    EXPECT_TRUE(events::relatedObjectsOfDigests({}).empty());
}

// Knows process 50 alone and remembers each id it was asked for, so a test can check both the
// answer and whether a look-up took place.
class DomainFakeProcessBasicsReader : public events::IProcessBasicsReader
{
public:
    std::optional<da::Process> getProcessBasics(std::int64_t processId) override
    {
        // Recorded before the id is checked, so failed look-ups are listed as well.
        asked.push_back(processId);
        if (processId != 50)
            return std::nullopt;
        da::Process process;
        process.processId = 50;
        process.systemProcessId = 7;
        process.moduleId = 60;
        process.moduleName = "svc.exe";
        return process;
    }
    std::vector<std::int64_t> asked;
};

TEST(DomainRelatedObjectsTest, TheIncidentGraphsObjectsOfADetectionByKind)
{
    da::AlarmInfoForIncidentWriter info{9, {1, "pc"}, {2, 20, "a.exe"}, 50, {3, "a.exe"}};
    DomainFakeProcessBasicsReader reader;
    // Kind 0 takes the process and the module from the record itself, and the reader stays unused.
    EXPECT_EQ(describe(events::collectIncidentAlarmObjects(reader, info, 0)), "C1 pc, P2 a.exe (20), M3 a.exe");
    EXPECT_TRUE(reader.asked.empty());
    // Kind 1 looks up process 50 and takes both the process and the module from the answer, so ids
    // 2 and 3 of the record do not appear.
    EXPECT_EQ(describe(events::collectIncidentAlarmObjects(reader, info, 1)), "C1 pc, P50 svc.exe (7), M60 svc.exe");
    // A look-up that finds nothing leaves the computer alone; there is no return to the process
    // stored in the record.
    info.processToLookUpId = 51;
    EXPECT_EQ(describe(events::collectIncidentAlarmObjects(reader, info, 1)), "C1 pc");
    EXPECT_EQ(reader.asked, (std::vector<std::int64_t>{50, 51}));
    EXPECT_EQ(describe(events::collectIncidentAlarmObjects(reader, info, 2)), "C1 pc");
}

}  // namespace domain_writers_test
