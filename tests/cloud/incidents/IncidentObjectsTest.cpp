/*
 * Checks that the database references of an incident become distinct cloud identities, and that
 * those identities become messages for the incident service. Four small data areas answer fixed
 * ids and record each call; the first test hands them to collectIncidentObjects as its sources,
 * then reads both the collected sets and the recorded calls. It has to count the calls before it
 * uses the same sources again. The second test goes straight to toIncidentObjects, which appends
 * to a vector the caller owns.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Microservices/IncidentManagement/incidents_common.pb.h"
#include "cloud/incidents/IncidentObjects.h"
#include "common/utils/UuidText.h"
#include "db/access/Alarm.h"
#include "db/access/IncidentRelatedObject.h"
#include "db/access/Machine.h"
#include "support/FakeAlarmDetailsData.h"
#include "support/FakeComputersData.h"
#include "support/FakeModuleInformationData.h"
#include "support/FakeProcessesData.h"

namespace
{

namespace ki = kelvo_incidents;

// Two different values, so that an indicator with computer and detection swapped would fail the
// comparison.
const boost::uuids::uuid ComputerA = utils::parseUuid("a0000000-0000-4000-8000-00000000000a");
const boost::uuids::uuid DetectionA = utils::parseUuid("d0000000-0000-4000-8000-00000000000d");

// Each area answers by database id, as the database would.
struct Modules : vqtest::FakeModuleInformationData
{
    std::optional<utils::UniqueModuleIdentifier> getModuleHash(std::int64_t id) override
    {
        // Called only to record the lookup; the answer is built below and does not come from the
        // script. The count of nine calls in the first test depends on it.
        script.call<std::optional<utils::UniqueModuleIdentifier>>("getModuleHash");
        if (id != 10)
            return std::nullopt;
        utils::UniqueModuleIdentifier identifier;
        // The digest is optional and needs a value before fill can write through it.
        identifier.sha1 = utils::UniqueModuleIdentifier::Sha1Digest{};
        identifier.sha1->fill(0x10);
        return identifier;
    }
};

struct Alarms : vqtest::FakeAlarmDetailsData
{
    std::optional<da::Alarm> getAlarm(std::int32_t id) override
    {
        script.call<std::optional<da::Alarm>>("getAlarm");
        if (id != 20)
            return std::nullopt;
        da::Alarm alarm;
        alarm.uuid = DetectionA;
        alarm.computerUuid = ComputerA;
        return alarm;
    }
};

struct Computers : vqtest::FakeComputersData
{
    std::optional<da::Machine> getMachine(std::int32_t id) override
    {
        script.call<void>("getMachine");
        // Both computers exist but only 31 gets a UUID, which separates a row without an identity
        // from a row that is missing.
        if (id != 30 && id != 31)
            return std::nullopt;
        da::Machine machine;
        if (id == 31)
            machine.uuid = ComputerA;
        return machine;
    }
};

struct Processes : vqtest::FakeProcessesData
{
    std::optional<da::KelvoProcessIdentifier> getProcessKelvoUuidById(std::int64_t id) override
    {
        script.call<bool>("getProcessKelvoUuidById");
        if (id != 40)
            return std::nullopt;
        return da::KelvoProcessIdentifier(DetectionA, ComputerA);
    }
};

TEST(IncidentObjects, ReferencesBecomeCloudIdentitiesOnce)
{
    Modules modules;
    Alarms alarms;
    Computers computers;
    Processes processes;
    const ki::IncidentObjectSources sources{modules, alarms, computers, processes};
    // Executables, alarms and processes each have an id that is found and one that is not; alarm
    // 20 comes twice to show that repeats collapse in the result.
    const std::vector<std::pair<std::int64_t, ah::DatabaseObjectType>> references = {
        {10, ah::DatabaseObjectType::Executable}, {11, ah::DatabaseObjectType::Executable},
        {20, ah::DatabaseObjectType::Alarm},      {20, ah::DatabaseObjectType::Alarm},
        {21, ah::DatabaseObjectType::Alarm},      {30, ah::DatabaseObjectType::Computer},
        {31, ah::DatabaseObjectType::Computer},   {40, ah::DatabaseObjectType::Process},
        {41, ah::DatabaseObjectType::Process},    {50, ah::DatabaseObjectType::Script},
        {60, ah::DatabaseObjectType::Incident},
    };

    const auto objects = ki::collectIncidentObjects(sources, references);

    ASSERT_EQ(objects.modules.size(), 1u);
    EXPECT_EQ(objects.modules.begin()->sha1->front(), 0x10);
    ASSERT_EQ(objects.indicators.size(), 1u);
    EXPECT_EQ(objects.indicators.begin()->first, ComputerA);
    EXPECT_EQ(objects.indicators.begin()->second, DetectionA);
    // The computer found without a UUID adds nothing.
    ASSERT_EQ(objects.devices.size(), 1u);
    EXPECT_EQ(objects.processes.size(), 1u);
    // Kinds without a cloud identity are not looked up.
    EXPECT_EQ(modules.script.calls().size() + alarms.script.calls().size() + computers.script.calls().size() +
                  processes.script.calls().size(),
              9u);

    std::vector<da::IncidentRelatedObject> related(1);
    related[0].objectId = 31;
    related[0].objectType = ah::DatabaseObjectType::Computer;
    // Rows of the database type go through their own overload, which resolves computer 31 just as
    // the pairs did.
    EXPECT_EQ(ki::collectIncidentObjects(sources, related).devices.size(), 1u);
}

TEST(IncidentObjects, AModuleWithoutDigestsIsAnEmptyObjectAndNoObjectsAppendNothing)
{
    std::vector<Taliso::Common::Microservices::IncidentManagement::IncidentObject> messages;
    ki::toIncidentObjects({}, messages);
    EXPECT_TRUE(messages.empty());

    ki::IncidentObjects objects;
    // An identifier with no digest set still counts as an element, so it yields one message whose
    // oneof is unset instead of being skipped.
    objects.modules.insert(utils::UniqueModuleIdentifier());
    ki::toIncidentObjects(objects, messages);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].object_case(),
              Taliso::Common::Microservices::IncidentManagement::IncidentObject::OBJECT_NOT_SET);
}

}  // namespace
