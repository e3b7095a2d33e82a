#include "agents/remediations/MendrixTaskRemediationHandler.h"

#include <chrono>

#include <fmt/format.h>

#include "agents/remediations/ConsoleTaskError.h"
#include "common/identifiers/MachineKey.h"
#include "common/json/JsonEscape.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"
#include "db/groups/IGroupsManager.h"
#include "web/auth/AccessRights.h"

namespace remediations
{
namespace
{

// The console keeps a task this long for the computer to pick up.
constexpr std::chrono::hours kTaskLifetime{24};

std::string taskMessage(const char* member, const std::string& text)
{
    return fmt::format(R"({{"{}":"{}"}})", member, utils::jsonEscaped(text));
}

}  // namespace

template <typename T>
MendrixTaskRemediationHandler<T>::MendrixTaskRemediationHandler(IReporting& reporting, groups::IGroupsManager& groups,
                                                                IConsoleTasks* consoleTasks, utils::ITimeSource& time)
    : m_reporting(reporting),
      m_groups(groups),
      m_consoleTasks(consoleTasks),
      m_time(time),
      m_rights{{{web::consoleRightId(0x7004, 0x0), taliso::AccessType::Use},
                {web::consoleRightId(0x7004, T::writeRight), taliso::AccessType::Write}}}
{
}

template <typename T>
std::vector<int> MendrixTaskRemediationHandler<T>::targetComputers(const utils::JsonValuePtr& action)
{
    try
    {
        return {static_cast<int>(utils::JsonObject::get(action, "computer")->asInt())};
    }
    catch (const utils::JsonParserError&)
    {
        return {};
    }
}

template <typename T>
RemediationResult MendrixTaskRemediationHandler<T>::remediate(const utils::JsonValuePtr& action,
                                                              audit_log::IAuditContext*,
                                                              const std::optional<RemediationCaller>& caller)
{
    if (!m_consoleTasks)
        return fail("Korvan Orvel Server api not initialized", nullptr);
    int computerId = 0;
    try
    {
        computerId = static_cast<int>(utils::JsonObject::get(action, "computer")->asInt());
    }
    catch (const utils::JsonParserError&)
    {
        return fail("Not valid remediation request", nullptr);
    }
    const groups::INodePtr node = m_groups.findById(computerId);
    if (!node || node->isGroup())
        return fail("Unknown machine id", nullptr);
    const utils::MachineKey& machine = node->name();
    if (machine.uuid.is_nil())
        return fail("it is not managed by Korvan Orvel", &machine);

    boost::uuids::uuid task{};
    try
    {
        const utils::TimePoint validUntil = m_time.now() + std::chrono::duration_cast<utils::Ticks>(kTaskLifetime);
        task = m_consoleTasks->createTask(T::task, machine.uuid, validUntil, caller);
    }
    catch (const ConsoleTaskError& e)
    {
        return fail(e.what(), &machine);
    }
    try
    {
        m_consoleTasks->sendWakeUpCall(machine.uuid);
    }
    catch (const ConsoleTaskError& e)
    {
        // The task is made: the computer picks it up at its next contact with the console anyway.
        m_reporting.debug("Wake-up call for {} failed: {}", machine.toUtf8String(), e.what());
    }
    return {true, taskMessage("taskUuid", utils::toUuidString(task))};
}

template <typename T>
RemediationResult MendrixTaskRemediationHandler<T>::fail(const std::string& text,
                                                         const utils::MachineKey* machine) const
{
    const std::string message =
        machine ? fmt::format("Machine {} cannot be {}, {}.", utils::toUtf8(machine->toString(u':')), T::verb, text)
                : text;
    m_reporting.debug("{}", message);
    return {false, taskMessage("message", message)};
}

template class MendrixTaskRemediationHandler<MendrixLogOut>;
template class MendrixTaskRemediationHandler<MendrixIntegrate>;
template class MendrixTaskRemediationHandler<MendrixIsolate>;
template class MendrixTaskRemediationHandler<MendrixProbelogLog>;
template class MendrixTaskRemediationHandler<MendrixTaskScan>;
template class MendrixTaskRemediationHandler<MendrixTaskShutdown>;
template class MendrixTaskRemediationHandler<MendrixTaskReboot>;

}  // namespace remediations
