/*
 * Turns one audit entry into one Info line, with the action and result numbers looked up in fixed
 * tables and each parameter written as a bracketed name and value. Before the text is built, the
 * parameters are searched for the name of a changed setting that looks secret, because that
 * decides which values are masked. Masking relies on word matching in names alone, so the word
 * list and the value-like test together determine what reaches the log.
 */
#include "events/reporters/AuditReporter.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "common/reporting/IReporting.h"
#include "common/utils/UuidText.h"
#include "events/reporters/LogLineText.h"

namespace events
{

namespace
{

// The position of a name is its action number, so a new action goes at the end; inserting or
// reordering would relabel the others.
constexpr std::string_view kActionNames[] = {
    "Unknown",
    "Login attempt",
    "Logout",
    "Rule created",
    "Rule edited",
    "Rule deleted",
    "Rule enabled",
    "Rule disabled",
    "Executable marked as safe",
    "Executable marked as unsafe",
    "Executable marked as inspected",
    "Executable marked as not inspected",
    "Hash blocked",
    "Hash unblocked",
    "Hash cleaned",
    "Alarm resolved",
    "Alarm unresolved",
    "Alarm priority changed",
    "Script marked as safe",
    "Script marked as unsafe",
    "Executable download queued",
    "Script download queued",
    "Download completed",
    "Remediation queued",
    "Task created",
    "Task deleted",
    "Task state changed",
    "Exclusion created",
    "Exclusion deleted",
    "Exclusion edited",
    "Exclusion enabled",
    "Exclusion disabled",
    "Exclusion added to rule",
    "Exclusion removed from rule",
    "Setting changed",
    "ProbelogLog downloaded",
    "Tag attached",
    "Tag detached",
    "Remote connect",
    "Remote disconnect",
    "Remote command",
    "Comment (old)",
    "Incident created",
    "Incident edited",
    "Incident assignee changed",
    "Incident status changed",
    "Incident object added",
    "Incident object removed",
    "Comment added",
    "Comment updated",
    "Comment deleted",
    "Notification resolved with accept",
    "Notification resolved with reject",
    "Notification resolved",
    "User actions modified for rule",
    "Targets modified for rule",
    "Targets modified for exclusion",
    "Access group modified for rule",
    "Access group modified for exclusion",
    "Access group modified for task",
    "Access group modified for incident",
    "Tag modified",
    "Tag deleted",
    "Incident severity changed",
};
static_assert(std::size(kActionNames) == 64);

constexpr std::string_view kResultNames[] = {"Success", "Forbidden", "Failure"};

// Index of "Setting changed" in kActionNames; the two must stay in step.
constexpr std::int32_t kSettingChanged = 34;
constexpr std::string_view kRedacted = "***";

// Matched as substrings of the lowercased name, so entries must be lowercase, and "key" also
// catches a name such as "Keyboard".
constexpr std::string_view kSecretWords[] = {"password", "passwd",     "passphrase", "pwd",    "secret",
                                             "token",    "credential", "key",        "apikey", "connectionstring"};

std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which bytes of UTF-8 text can be where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower;
}

// Tells parameters that carry a setting's old or new value from the one that names it. This too is
// a substring test, so "Threshold" counts as value-like through its "old".
bool isValueLikeName(std::string_view name)
{
    const std::string lower = lowerCase(name);
    return lower.find("value") != std::string::npos || lower.find("old") != std::string::npos ||
           lower.find("new") != std::string::npos;
}

}  // namespace

std::string_view AuditReporter::actionName(std::int32_t action) noexcept
{
    // The sign is tested before the cast, since a negative number would turn into a huge index.
    return action >= 0 && static_cast<std::size_t>(action) < std::size(kActionNames) ? kActionNames[action]
                                                                                     : kActionNames[0];
}

std::string_view AuditReporter::resultName(std::int32_t result) noexcept
{
    return result >= 0 && static_cast<std::size_t>(result) < std::size(kResultNames) ? kResultNames[result] : "Unknown";
}

bool AuditReporter::isSecretLikeName(std::string_view name)
{
    const std::string lower = lowerCase(name);
    return std::any_of(std::begin(kSecretWords), std::end(kSecretWords),
                       [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

void AuditReporter::report(const audit_log::AuditInfo& entry)
{
    // A changed setting names itself in one parameter and carries its values in others: when the
    // setting is a secret, only the parameter that names it is shown. A value parameter is never taken
    // for the name, even when the secret itself happens to look like a setting name.
    std::size_t settingName = entry.parameters.size();
    // The parameter count stands for "none found", and the loop stops at the first match. With
    // Name=SmtpPassword, OldValue=a, NewValue=b, index 0 is chosen and the line shows
    // [Name=SmtpPassword][OldValue=***][NewValue=***].
    if (entry.action == kSettingChanged)
        for (std::size_t i = 0; i < entry.parameters.size() && settingName == entry.parameters.size(); ++i)
            if (isSecretLikeName(entry.parameters[i].second) && !isValueLikeName(entry.parameters[i].first))
                settingName = i;
    const bool secretSetting = settingName != entry.parameters.size();

    std::string parameters;
    for (std::size_t i = 0; i < entry.parameters.size(); ++i)
    {
        const auto& [name, value] = entry.parameters[i];
        // A secret-like parameter name hides its value for every action, even when that parameter
        // is the one naming the setting.
        const bool hide = isSecretLikeName(name) || (secretSetting && i != settingName);
        parameters += "[" + reporters::escapeLineBreaks(name) + "=" +
                      (hide ? std::string(kRedacted) : reporters::escapeLineBreaks(value)) + "]";
    }

    // std::mktime normalises the structure it is given, so it works on a copy of the const entry.
    std::tm local = entry.time;
    std::time_t seconds = std::mktime(&local);
    // A time that cannot be converted is printed as the epoch, so the entry still gets its line.
    if (seconds == static_cast<std::time_t>(-1))
        seconds = 0;

    if (!m_reporting.passes(Info))
        return;
    m_reporting.info("{} - audit({} {} {}{}{})", reporters::localTimeText(seconds), utils::toUuidString(entry.userUuid),
                     actionName(entry.action), resultName(entry.result), parameters.empty() ? "" : " ", parameters);
}

}  // namespace events
