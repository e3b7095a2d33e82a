// The objects an alarm relates to, as the console reaches them over 127.0.0.1 through the login gate: alarms
// stored in a real MariaDB beside the stored events of a synthetic upload written by the real event writer.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/routing/StoredEventsSource.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "events/model/ConstVisitor.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/IEventsConsumer.h"
#include "events/model/ProcessInfo.h"
#include "events/stored/EventFilterSet.h"
#include "events/stored/RangeEventFilter.h"
#include "events/stored/StoredEventsAccess.h"
#include "support/WriterSyntheticUpload.h"
#include "tests/app/routing/FrontendRoutesFixture.h"
#include "tests/app/routing/StoredUploadWriter.h"

namespace
{

constexpr std::int32_t kUploadRule = 9301;

// Keeps the first module load it is given.
class FirstDllLoad : public events::IEventsConsumer
{
public:
    bool consume(events::BaseEvent& event) override
    {
        if (const auto* load = dynamic_cast<const events::DllLoadEvent*>(&event); load && !found && load->process)
        {
            kept = event.clone();
            found = dynamic_cast<const events::DllLoadEvent*>(kept.get());
        }
        return true;
    }
    events::EventPtr kept;
    const events::DllLoadEvent* found = nullptr;
};

// Counts the events it is shown by id.
class CountingVisitor : public events::ConstVisitor
{
public:
    bool visitDefault(const events::BaseEvent* event) override
    {
        ++seen[event->id];
        return true;
    }
    std::map<std::int64_t, int> seen;
};

// The handler with stored events: a synthetic upload on pc-lab (200). Beside it, written by hand on pc-lab:
// processes 9100 (a.exe, module 8801, pid 30) started by 9101 (svc.exe, module 8802, pid 31), the target
// 9102 (b.exe, module 8803, pid 32), the module 8804 (lib.dll), and on pc-sales the process 9200.
class FrontendAlarmObjects : public frontendtest::FrontendRoutesFixture
{
protected:
    FrontendAlarmObjects()
    {
        web::FrontendConsoleServices services = baseServices();
        services.storedEvents = &source;
        rebind(services);

        world.database.query(fmt::format(
            "INSERT INTO rules (id, family_id, guid, name, xml, enabled) VALUES"
            " ({}, 9300, NULL, 'read back', '<rule/>', 1),"
            " (70, 700, NULL, 'parent', '<rule><maliciousTarget name=\"Parent\"/></rule>', 1),"
            " (71, 710, NULL, 'current', '<rule><maliciousTarget name=\" Current \"/></rule>', 1),"
            " (72, 720, NULL, 'no target', '<rule><name>x</name></rule>', 1);"
            "INSERT INTO modules_file (mfId, mfName) VALUES (8801, 'a.exe'), (8802, 'svc.exe'), (8803, 'b.exe'),"
            " (8804, 'lib.dll');"
            "INSERT INTO modules (moduleId, mfId, sha1, sha256) VALUES"
            " (8801, 8801, UNHEX(REPEAT('E1', 20)), NULL), (8802, 8802, UNHEX(REPEAT('E2', 20)), NULL),"
            " (8803, 8803, UNHEX(REPEAT('E3', 20)), NULL), (8804, 8804, NULL, UNHEX(REPEAT('E4', 32)));"
            "INSERT INTO processes (systemPid, moduleId, clientId, start, ownerId, cmdLineId, p_last_used, processId,"
            " fileId, dirId, mountPoint, parentId) VALUES"
            " (30, 8801, 200, NOW(), 0, 0, CURDATE(), 9100, 8801, 0, 0, 9101),"
            " (31, 8802, 200, NOW(), 0, 0, CURDATE(), 9101, 8802, 0, 0, NULL),"
            " (32, 8803, 200, NOW(), 0, 0, CURDATE(), 9102, 8803, 0, 0, NULL),"
            " (40, 8801, 100, NOW(), 0, 0, CURDATE(), 9200, 8801, 0, 0, NULL)",
            kUploadRule));
        uploads.write(200, vqtest::makeWriterSyntheticUpload("objects", kUploadRule, 9300));
    }

    // An alarm on a computer: kind, rule, event, process, target process, module, digests (SQL text).
    void alarm(int id, int computer, int kind, int rule, std::int64_t event, std::int64_t process, std::int64_t target,
               std::int64_t module, const char* sha1 = "NULL")
    {
        world.database.query(
            fmt::format("INSERT INTO alarms (id, created, client_id, alarm_type, rule_id, event_id, process_id,"
                        " target_process_id, module_id, sha1) VALUES ({}, NOW(), {}, {}, {}, {}, {}, {}, {}, {})",
                        id, computer, kind, rule, event, process, target, module, sha1));
    }

    // The reply's entries as "id/type/name", comma-separated.
    std::string objects(const std::string& path, const char* user = webtest::aliceUuid)
    {
        const auto reply = send("GET", path, "", user);
        EXPECT_EQ(reply.status(), 200) << path << ": " << reply.body();
        if (reply.status() != 200)
            return {};
        EXPECT_EQ(reply.header("Content-Type").value_or(""), "application/json");
        std::string text;
        const utils::JsonValuePtr body = utils::JsonValue::parseTextDefault(reply.body());
        for (const utils::JsonValuePtr& element : body->asArray().elements())
        {
            const utils::JsonObject& entry = element->asObject();
            text += fmt::format("{}{}/{}/{}", text.empty() ? "" : ", ", entry.find("id")->asInt(),
                                entry.find("type")->asInt(), entry.find("name")->asString());
        }
        return text;
    }

    application::StoredEventsSource source{world.database.log, world.database.connections(),
                                           world.database.statementsHandler(), &world.configuration, nullptr};
    frontendtest::StoredUploadWriter uploads{world.database};
};

// An alarm that no rule raised lists the objects of its kind, with the process names "name (pid)"; a
// module known only by digests is looked up, and one the store does not know is listed without id.
TEST_F(FrontendAlarmObjects, AnAlarmOfNoRuleListsTheObjectsOfItsKind)
{
    alarm(601, 200, 2, 0, 0, 9100, 9102, 8804);
    alarm(602, 200, 3, 0, 0, 9100, 9102, 8804, "UNHEX(REPEAT('E3', 20))");
    alarm(603, 200, 3, 0, 0, 9100, 9102, 8804, "UNHEX(REPEAT('77', 20))");
    alarm(604, 200, 4, 0, 0, 9100, 9102, 8804);
    alarm(605, 200, 8, 0, 0, 9100, 9102, 8804);
    alarm(606, 200, 5, 0, 0, 9100, 9102, 8804);
    alarm(607, 200, 6, 0, 0, 0, -1, 0);

    const struct
    {
        int alarm;
        const char* objects;
    } cases[] = {
        {601, "200/3/pc-lab, 8804/0/lib.dll"},
        {602, "200/3/pc-lab, 8803/0/b.exe"},
        {603, "200/3/pc-lab, -1/0/"},
        {604, "200/3/pc-lab, 9100/4/a.exe (30), 9101/4/svc.exe (31), 8802/0/svc.exe"},
        {605, "200/3/pc-lab, 8804/0/lib.dll, 9100/4/a.exe (30), 9101/4/svc.exe (31), 8802/0/svc.exe"},
        {606, "200/3/pc-lab, 9100/4/a.exe (30), 8804/0/lib.dll"},
        {607, "200/3/pc-lab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(objects(fmt::format("/FRONTEND/ALARM/{}/OBJECTS", c.alarm), webtest::bobUuid), c.objects) << c.alarm;
}

// A rule's alarm lists what its rule's malicious target names: the parent process as stored now with its
// module, or the detected process with the alarm's module.
TEST_F(FrontendAlarmObjects, ARuleAlarmListsWhatItsRulesMaliciousTargetNames)
{
    alarm(611, 200, 1, 70, 0, 9100, 9102, 8804);
    alarm(612, 200, 1, 71, 0, 9100, 9102, 8804);
    // The parent is gone from the store: only the computer is left.
    alarm(613, 200, 1, 70, 0, 9101, 9102, 8804);
    EXPECT_EQ(objects("/FRONTEND/ALARM/611/OBJECTS"), "200/3/pc-lab, 9101/4/svc.exe (31), 8802/0/svc.exe");
    EXPECT_EQ(objects("/FRONTEND/ALARM/612/OBJECTS"), "200/3/pc-lab, 9100/4/a.exe (30), 8804/0/lib.dll");
    EXPECT_EQ(objects("/FRONTEND/ALARM/613/OBJECTS"), "200/3/pc-lab");
}

// A rule's alarm whose rule names no target lists what its stored event names: for a module load the
// loading process, by the name of its image, and the loaded module; then the computer.
TEST_F(FrontendAlarmObjects, ARuleAlarmWithoutTargetListsWhatItsStoredEventNames)
{
    FirstDllLoad load;
    ASSERT_TRUE(source.read([&](da::StoredEventsAccess& events) {
        da::EventFilterSet filters;
        filters.add(std::make_shared<da::RangeEventFilter>(0, 100000, 0));
        return events.readEventsWithDefaults(load, nullptr, filters, {});
    }));
    ASSERT_TRUE(load.found) << "the upload holds a module load";
    const events::DllLoadEvent& event = *load.found;
    ASSERT_GT(event.id, 0);
    ASSERT_GT(event.process->uniqueIdentifier, 0);
    ASSERT_GT(event.moduleId, 0);

    // What the store holds of the process's image and of the loaded module.
    const auto row = [&](const std::string& sql) {
        std::string text = world.database.query(sql);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    };
    const std::string image = row(
        fmt::format("SELECT f.mfName FROM processes p JOIN modules m ON m.moduleId = p.moduleId JOIN modules_file f ON"
                    " f.mfId = m.mfId WHERE p.processId = {}",
                    event.process->uniqueIdentifier));
    const std::string loaded = row(fmt::format(
        "SELECT f.mfName FROM modules m JOIN modules_file f ON f.mfId = m.mfId WHERE m.moduleId = {}", event.moduleId));
    ASSERT_FALSE(image.empty());
    ASSERT_FALSE(loaded.empty());

    alarm(621, 200, 1, 72, event.id, 9100, 9102, 8804);
    EXPECT_EQ(objects("/FRONTEND/ALARM/621/OBJECTS", webtest::bobUuid),
              fmt::format("{}/4/{} ({}), {}/0/{}, 200/3/pc-lab", event.process->uniqueIdentifier, image,
                          event.process->pid, event.moduleId, loaded));

    // An event the store no longer holds leaves the computer.
    alarm(622, 200, 1, 72, 99999999, 9100, 9102, 8804);
    EXPECT_EQ(objects("/FRONTEND/ALARM/622/OBJECTS"), "200/3/pc-lab");
}

// Events read by id come each once, whatever repeats or ids of no event the list holds; the id table is
// emptied afterwards, so the next read on the connection sees only its own ids.
TEST_F(FrontendAlarmObjects, EventsReadByIdComeOnceEach)
{
    FirstDllLoad load;
    ASSERT_TRUE(source.read([&](da::StoredEventsAccess& events) {
        da::EventFilterSet filters;
        filters.add(std::make_shared<da::RangeEventFilter>(0, 100000, 0));
        return events.readEventsWithDefaults(load, nullptr, filters, {});
    }));
    ASSERT_TRUE(load.found);
    const std::int64_t id = load.found->id;

    CountingVisitor first;
    ASSERT_TRUE(source.read([&](da::StoredEventsAccess& events) {
        return events.readEventsByIds({id, 0, id, -4, 99999999}, first);
    }));
    EXPECT_EQ(first.seen, (std::map<std::int64_t, int>{{id, 1}}));

    CountingVisitor second;
    ASSERT_TRUE(
        source.read([&](da::StoredEventsAccess& events) { return events.readEventsByIds({99999999}, second); }));
    EXPECT_TRUE(second.seen.empty());
    CountingVisitor none;
    ASSERT_TRUE(source.read([&](da::StoredEventsAccess& events) { return events.readEventsByIds({}, none); }));
    EXPECT_TRUE(none.seen.empty());
}

TEST_F(FrontendAlarmObjects, StatusesOfTheObjectsRoute)
{
    alarm(631, 100, 2, 0, 0, 9200, -1, 8801);
    alarm(632, 100, 1, 72, 0, 9200, -1, 8801);
    const struct
    {
        const char* path;
        const char* user;
        int status;
    } cases[] = {
        {"/FRONTEND/ALARM/631/OBJECTS", webtest::aliceUuid, 200},
        {"/FRONTEND/ALARM/631/OBJECTS", webtest::bobUuid, 403},  // pc-sales is not bob's
        {"/FRONTEND/ALARM/632/OBJECTS", webtest::bobUuid, 403},
        {"/FRONTEND/ALARM/999/OBJECTS", webtest::aliceUuid, 500},  // no such alarm
        {"/FRONTEND/ALARM/99999999999/OBJECTS", webtest::aliceUuid, 400},
        {"/FRONTEND/ALARM/631/OBJECTS", nullptr, 401},
    };
    for (const auto& c : cases)
        EXPECT_EQ(send("GET", c.path, "", c.user).status(), c.status) << c.path << " as " << (c.user ? c.user : "-");
    EXPECT_TRUE(world.database.log.contains("Cannot handle request while getting alarm"));

    // Without stored events a rule's alarm cannot be answered; another alarm still is.
    rebind(baseServices());
    EXPECT_EQ(send("GET", "/FRONTEND/ALARM/632/OBJECTS").status(), 503);
    EXPECT_EQ(send("GET", "/FRONTEND/ALARM/631/OBJECTS").status(), 200);
}

}  // namespace
