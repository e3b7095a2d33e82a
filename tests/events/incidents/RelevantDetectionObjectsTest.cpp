// Which objects of an event are worth showing beside a detection, and how references become the entries
// the console lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/identifiers/ModuleHashMap.h"
#include "events/incidents/GetRelevantDetectionObjectsInfoVisitor.h"
#include "events/incidents/ObjectsInfoResolution.h"
#include "events/model/CodeInjectionEvent.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/DriverEvent.h"
#include "events/model/ModuleDropEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RegistryEvent.h"
#include "events/model/WinScheduledTaskEvent.h"
#include "events/model/WinServicesActivityEvent.h"
#include "events/model/WmiExecutionEvent.h"
#include "tests/support/FakeAlarmObjectsData.h"

namespace relevant_objects_test
{

// Makes an identity from a SHA-1 alone, with the same byte in each position. One number is thus
// enough to tell modules apart in the expected texts.
utils::UniqueModuleIdentifier moduleKey(std::uint8_t fill)
{
    utils::UniqueModuleIdentifier::Sha1Digest sha1{};
    sha1.fill(fill);
    return utils::UniqueModuleIdentifier(sha1, std::nullopt);
}

// A process whose image has the digest filled with its id's last byte.
events::ProcessInfoPtr process(std::int64_t id, std::uint32_t pid, events::ProcessInfoPtr parent = nullptr)
{
    auto info = std::make_shared<events::ProcessInfo>();
    info->uniqueIdentifier = id;
    info->pid = pid;
    info->imageIdentity = moduleKey(static_cast<std::uint8_t>(id));
    info->parent = std::move(parent);
    return info;
}

// "P<id>" for a process reference, "M<first digest byte>" for a module known by digests.
std::string describe(const std::vector<da::DbObjectAuxiliaryInfo>& list)
{
    std::string text;
    for (const auto& object : list)
    {
        text += text.empty() ? "" : " ";
        // A reference holds one of several alternatives. A module without a SHA-1 shows as M0, and
        // anything that is neither a process nor a module shows as a question mark, so an
        // unexpected kind fails the comparison instead of disappearing. The byte is printed in
        // decimal: 0x40 reads M64.
        if (const auto* reference = std::get_if<da::ProcessReference>(&object.value))
            text += fmt::format("P{}", reference->id);
        else if (const auto* digests = std::get_if<da::ModuleDigests>(&object.value))
            text += fmt::format("M{}", digests->sha1 ? (*digests->sha1)[0] : 0);
        else
            text += "?";
    }
    return text;
}

// One row of the table. The expected text also gives the expected result of the visit: an empty
// text means that accept must return false.
struct EventCase
{
    const char* name;
    std::function<events::EventPtr()> make;
    const char* objects;  // what the visitor keeps; "" when it keeps nothing
};

// Builds an event from the constructor arguments, gives it id 77, lets the case change it, and
// returns a clone, since the local object ends with the call. The id matters because the visitor
// files the objects it keeps under it, and the test asks for them by that number.
template <typename Event, typename... Args>
events::EventPtr make(const std::function<void(Event&)>& fill, Args&&... args)
{
    Event event(std::forward<Args>(args)...);
    event.id = 77;
    fill(event);
    return event.clone();
}

// Each case visits one event and compares the references kept, in order: processes come before
// modules. The ids 5, 6 and 9 also mark the processes' images, so P6 M6 is the child with its own
// image.
TEST(RelevantDetectionObjects, EachEventClassGivesTheObjectsItActsOn)
{
    const events::ProcessInfoPtr parent = process(5, 50);
    const events::ProcessInfoPtr child = process(6, 60, parent);
    const events::ProcessInfoPtr target = process(9, 90);
    const utils::TimePoint now{};
    const std::vector<EventCase> cases = {
        {"a registry write: the acting process and its image",
         [&] { return make<events::RegistryEvent>([](auto&) {}, child, now); }, "P6 M6"},
        {"an event without a process", [&] { return make<events::RegistryEvent>([](auto&) {}, nullptr, now); }, ""},
        {"a created process: with its parent",
         [&] { return make<events::ProcessEvent>([](auto& e) { e.type = 5; }, child, now); }, "P6 P5 M6 M5"},
        {"another process event: as the default",
         [&] { return make<events::ProcessEvent>([](auto& e) { e.type = 2; }, child, now); }, "P6 M6"},
        {"a module load: the loaded module",
         [&] {
             // The loaded module takes the place of the process's image: M64 is listed and M6 is
             // not.
             return make<events::DllLoadEvent>([](auto&) {}, child, now, 3, events::FileTarget(), moduleKey(0x40),
                                               false);
         },
         "P6 M64"},
        {"a dropped module", [&] { return make<events::ModuleDropEvent>([](auto&) {}, child, now, moduleKey(0x41)); },
         "P6 M65"},
        {"a WMI execution: its target",
         [&] { return make<events::WmiExecutionEvent>([&](auto& e) { e.targetProcess = target; }, child, now); },
         "P9 M9"},
        {"a WMI execution without a target", [&] { return make<events::WmiExecutionEvent>([](auto&) {}, child, now); },
         ""},
        {"a code injection: its target",
         [&] { return make<events::CodeInjectionEvent>([&](auto& e) { e.targetProcess = target; }, child, now); },
         "P9 M9"},
        {"a driver: its module only",
         [&] { return make<events::DriverEvent>([](auto& e) { e.moduleHash = moduleKey(0x42); }, child, now); }, "M66"},
        {"a service: its module only",
         [&] {
             // The last argument is a process, and the acting child is given too, yet neither is
             // expected in the result. M67 is the byte 0x43.
             return make<events::WinServicesActivityEvent>([](auto&) {}, child, now, 1, u"svc", 0, 0,
                                                           events::FileTarget(), moduleKey(0x43), target);
         },
         "M67"},
        {"a task that runs an executable: the executable",
         [&] {
             return make<events::WinScheduledTaskEvent>(
                 [](auto& e) {
                     // The action holds one of several kinds. With these details it names an
                     // executable, which is then the one object kept, and the acting process is
                     // dropped. The next case stores a COM handler instead and falls back to the
                     // process and its image.
                     events::ScheduledTaskDetails details;
                     details.moduleHash = moduleKey(0x44);
                     e.action = details;
                 },
                 child, now);
         },
         "M68"},
        {"a task that runs a COM handler: as the default",
         [&] {
             return make<events::WinScheduledTaskEvent>([](auto& e) { e.action = events::ComHandlerClassId{}; }, child,
                                                        now);
         },
         "P6 M6"},
    };
    for (const EventCase& c : cases)
    {
        // A new visitor for each case is needed because the events share id 77, and objects left
        // from an earlier case would mix with the next.
        events::GetRelevantDetectionObjectsInfoVisitor visitor;
        const events::EventPtr event = c.make();
        const events::BaseEvent& readOnly = *event;
        EXPECT_EQ(readOnly.accept(visitor), *c.objects != '\0') << c.name;
        EXPECT_EQ(describe(visitor.takeObjects(77)), c.objects) << c.name;
        // Taken out: a second detection of the same event gets nothing.
        EXPECT_TRUE(visitor.takeObjects(77).empty()) << c.name;
    }
}

// Checks how a single reference becomes an id, a kind and a name when the modules have already
// been looked up.
TEST(RelevantDetectionObjects, ReferencesResolveThroughTheModulesFound)
{
    utils::ModuleHashMap<da::GenericObjectInfo> modules;
    modules.insertIfAbsent(moduleKey(6), {806, 0, "a.exe"});
    utils::UniqueModuleIdentifier::Sha256Digest sha256{};
    sha256.fill(0x70);
    // Found by its SHA-256 alone, and by its SHA-1 alone.
    modules.insertIfAbsent(utils::UniqueModuleIdentifier(moduleKey(0x71).sha1, sha256), {870, 0, "lib.dll"});

    // Writes an entry as id/kind/name, so that one string comparison covers the three values.
    const auto entry = [&](da::DbObjectAuxiliaryInfo reference) {
        const da::GenericObjectInfo info = events::makeGenericObjectInfo(reference, modules);
        return fmt::format("{}/{}/{}", info.id, info.kind, info.name);
    };
    const auto digests = [](const utils::UniqueModuleIdentifier& key) {
        return da::ModuleDigests{key.sha1, key.sha256};
    };
    // An empty reference still gives an entry, with id -1, kind 255 and no name.
    EXPECT_EQ(entry({}), "-1/255/");
    // A process keeps its own id, 12, and takes its name from the module of its image, followed by
    // the pid. In the next line the image is unknown, and the name stays empty without even the
    // pid.
    EXPECT_EQ(entry({da::ProcessReference{12, 34, digests(moduleKey(6))}}), "12/4/a.exe (34)");
    EXPECT_EQ(entry({da::ProcessReference{12, 34, digests(moduleKey(7))}}), "12/4/");
    EXPECT_EQ(entry({digests(utils::UniqueModuleIdentifier(std::nullopt, sha256))}), "870/0/lib.dll");
    EXPECT_EQ(entry({digests(moduleKey(0x71))}), "870/0/lib.dll");
    // An unknown module loses its id but keeps its kind: -1/0/ differs from the -1/255/ of an
    // empty reference.
    EXPECT_EQ(entry({digests(moduleKey(0x72))}), "-1/0/");
    // An object that already has a name is passed on unchanged and needs no module.
    EXPECT_EQ(entry({da::NamedDbObject{3, ah::DatabaseObjectType::Computer, "pc"}}), "3/3/pc");
}

// The module lookup of a resolution: the digests it was asked for, answered with the modules the test
// knows.
class ModulesByDigest : public vqtest::FakeAlarmObjectsData
{
public:
    // Records the request, fills the map from the known modules, and leaves the result to the
    // scripted base class. The map is filled before the script decides, so a test can combine
    // known modules with a failing answer.
    bool getModulesIdsAndNamesByHash(const std::vector<utils::UniqueModuleIdentifier>& identifiers,
                                     utils::ModuleHashMap<da::GenericObjectInfo>* map) override
    {
        asked = identifiers;
        for (const auto& [key, info] : known)
            map->insertIfAbsent(key, info);
        return FakeAlarmObjectsData::getModulesIdsAndNamesByHash(identifiers, map);
    }

    // Holds the digests of the latest call, since each call overwrites them.
    std::vector<utils::UniqueModuleIdentifier> asked;
    std::vector<std::pair<utils::UniqueModuleIdentifier, da::GenericObjectInfo>> known;
};

// Covers the step from a list of references to listed entries: one lookup for the whole list,
// results in the order of the references, and no partial result on failure.
TEST(RelevantDetectionObjects, AllReferencesResolveThroughOneLookupOrNoneIsAppended)
{
    const std::vector<da::DbObjectAuxiliaryInfo> references = {
        {da::ProcessReference{12, 34, da::ModuleDigests{moduleKey(6).sha1, std::nullopt}}},
        {da::NamedDbObject{3, ah::DatabaseObjectType::Computer, "pc"}},
        {da::ModuleDigests{moduleKey(9).sha1, std::nullopt}},
        {},
    };
    // Two of the four references carry digests, the process through its image and the module
    // itself. The named object and the empty reference add nothing to the request.
    const std::vector<utils::UniqueModuleIdentifier> digests = {moduleKey(6), moduleKey(9)};

    ModulesByDigest data;
    // The image of process 12 is left out on purpose of the known modules, so its entry is
    // expected without a name while module 9 resolves to 909.
    data.known = {{moduleKey(9), {909, 0, "b.dll"}}};
    data.script.answer("getModulesIdsAndNamesByHash", true);
    // The list starts with an entry of its own to show that results are appended after it and do
    // not replace it.
    std::vector<da::GenericObjectInfo> objects = {{1, 2, "kept"}};
    ASSERT_TRUE(events::resolveObjectsInfo(data, references, &objects));
    EXPECT_EQ(data.script.count("getModulesIdsAndNamesByHash"), 1u);
    EXPECT_EQ(data.asked, digests) << "the digests of the process and of the module, in order";
    std::vector<std::string> listed;
    for (const auto& object : objects)
        listed.push_back(fmt::format("{}/{}/{}", object.id, object.kind, object.name));
    EXPECT_EQ(listed, (std::vector<std::string>{"1/2/kept", "12/4/", "3/3/pc", "909/0/b.dll", "-1/255/"}));

    // A lookup that fails appends nothing; one the database refuses reaches the caller.
    ModulesByDigest failing;
    // The same list serves both failures. It must still be empty after the false result and after
    // the exception, so a caller can go on using its list in either case.
    std::vector<da::GenericObjectInfo> none;
    EXPECT_FALSE(events::resolveObjectsInfo(failing, references, &none));
    EXPECT_TRUE(none.empty());
    ModulesByDigest refusing;
    refusing.script.refuse("getModulesIdsAndNamesByHash");
    EXPECT_ANY_THROW(events::resolveObjectsInfo(refusing, references, &none));
    EXPECT_TRUE(none.empty());
}

}  // namespace relevant_objects_test
