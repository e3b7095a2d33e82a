/*
 * Turns a request into one JSON message and queues it as a single job for a list of computers.
 * remediate needs a control channel, set beforehand through setControlHandler, and refuses at once
 * without one. It then reads the members strictly, builds the message, checks the computer list
 * and hands list and message to the channel.
 */
#include "agents/remediations/SubmitToSandvaultHandler.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "agents/control/IControlHandler.h"
#include "agents/remediations/MessageJob.h"
#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/json/JsonEscape.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/utils/HexText.h"
#include "common/utils/TextConversion.h"
#include "common/vocabulary/tasks/TaskVocabulary.h"
#include "events/model/SubmitToSandvaultEvent.h"
#include "web/auth/AccessRights.h"

namespace remediations
{
namespace
{

// Kept at namespace scope because requiredAccessRights returns a span, which refers to this array
// and does not own it.
const taliso::AccessRight kSandboxRights[] = {{web::consoleRightId(0x7004, 0x2039), taliso::AccessType::Use}};

}  // namespace

int SubmitToSandvaultHandler::kind() const
{
    return static_cast<int>(utils::AgentTaskType::Unknown);
}

std::span<const taliso::AccessRight> SubmitToSandvaultHandler::requiredAccessRights() const
{
    return kSandboxRights;
}

std::vector<int> SubmitToSandvaultHandler::targetComputers(const utils::JsonValuePtr& action)
{
    try
    {
        // An unreadable list means no targets here, while remediate lets the same error through to
        // its caller.
        return utils::JsonObject::get(action, "computerIds")->asIntVector();
    }
    catch (const utils::JsonParserError&)
    {
        return {};
    }
}

RemediationResult SubmitToSandvaultHandler::remediate(const utils::JsonValuePtr& action, audit_log::IAuditContext*,
                                                      const std::optional<RemediationCaller>&)
{
    // Loaded once, so the null check and the later submitJob use the same channel even if
    // setControlHandler changes it in between.
    control_channel::IControlHandler* channel = m_control.load();
    if (!channel)
        return {false, std::nullopt};

    const std::string commandLine = utils::JsonObject::get(action, "commandLine")->asString();
    const std::string sha256 = utils::JsonObject::get(action, "sha256")->asString();
    const std::string sha1 = utils::JsonObject::get(action, "sha1")->asString();
    // The hashes are read a second time as optional binary values for the key; the texts above go
    // into the message as they came.
    const utils::UniqueModuleIdentifier module(utils::JsonObject::get(action, "sha1")->asOptionalSha1(),
                                               utils::JsonObject::get(action, "sha256")->asOptionalSha256());
    const events::SubmissionHashKey key = events::computeSubmissionHashKey(module, utils::toWide(commandLine));
    const std::int64_t moduleId = utils::JsonObject::get(action, "moduleId")->asInt();
    const bool fromRule = utils::JsonObject::get(action, "fromRule")->asBool();

    const bool noKey = std::all_of(key.begin(), key.end(), [](std::uint8_t byte) { return byte == 0; });
    // Doubled braces are fmt's escape for literal ones. The key is either a bare null or quoted
    // hex text, so its quotes are added in the argument and not in the format.
    const std::string message = fmt::format(
        R"({{"submitToSandvault":{{"submissionHashKey":{},"sha1":"{}","sha256":"{}","commandLine":"{}",)"
        R"("fromRule":{},"moduleId":{}}}}})",
        noKey ? std::string("null") : "\"" + utils::toHexString(key.data(), key.size(), false) + "\"",
        utils::jsonEscaped(sha1), utils::jsonEscaped(sha256), utils::jsonEscaped(commandLine), fromRule, moduleId);

    std::vector<int> computers = utils::JsonObject::get(action, "computerIds")->asIntVector();
    // The channel reads the all-computers id as a broadcast: a request may not name it.
    if (computers.empty() || std::find(computers.begin(), computers.end(),
                                       control_channel::IControlHandler::allComputers) != computers.end())
        return {false, std::nullopt};
    // One job for the whole list: the first of the computers whose agent takes it uploads the file.
    channel->submitJob(std::move(computers), actionName, MessageJob(message));
    // True says that the job was queued, not that an agent has taken it.
    return {true, std::nullopt};
}

}  // namespace remediations
