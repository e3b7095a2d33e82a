/*
 * Answers rules about the computer an event belongs to: its system, architecture, version, server
 * flag and tags. bind only notes the computer and drops what was cached for a different one; the
 * getters fetch the machine record or the tags from the groups manager when first asked. A rule
 * that reads none of these properties therefore costs no lookup. Record and tags are cached
 * separately, and a lookup that finds nothing is not remembered. The same provider also creates
 * the translator for the SQL form of its conditions.
 */
#include "rules/providers/SystemInfoProvider.h"

#include "common/utils/TextConversion.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/INode.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/providers/CaseInsensitiveLess.h"
#include "rules/sql/ISqlTranslationContext.h"
#include "rules/sql/SystemInfoProviderSQLTranslator.h"

namespace rules
{
namespace system_info_provider_detail
{

struct NamedNumber
{
    unsigned propertyIndex;
    std::u16string_view name;
    std::int64_t value;
};

// Several spellings share a number, and a name counts only for its own property: "x64" gives 1 for
// SystemArchitecture but is unknown for SystemType. The numbers must agree with the osFamily and
// osArchitecture values of the machine record.
constexpr NamedNumber kNamedNumbers[] = {
    {SystemInfoProvider::SystemType, u"Windows", 0},        {SystemInfoProvider::SystemType, u"Win", 0},
    {SystemInfoProvider::SystemType, u"Apple", 1},          {SystemInfoProvider::SystemType, u"macOs", 1},
    {SystemInfoProvider::SystemType, u"macOsx", 1},         {SystemInfoProvider::SystemType, u"Osx", 1},
    {SystemInfoProvider::SystemType, u"Linux", 2},          {SystemInfoProvider::SystemArchitecture, u"32", 0},
    {SystemInfoProvider::SystemArchitecture, u"32bit", 0},  {SystemInfoProvider::SystemArchitecture, u"x86", 0},
    {SystemInfoProvider::SystemArchitecture, u"64", 1},     {SystemInfoProvider::SystemArchitecture, u"64bit", 1},
    {SystemInfoProvider::SystemArchitecture, u"x64", 1},    {SystemInfoProvider::SystemArchitecture, u"amd64", 1},
    {SystemInfoProvider::SystemArchitecture, u"x86-64", 1},
};

}  // namespace system_info_provider_detail

// Only the address is kept, so the manager must outlive the provider.
SystemInfoProvider::SystemInfoProvider(groups::IGroupsManager& groupsManager) : m_groupsManager(&groupsManager) {}

bool SystemInfoProvider::bind(IConditionEvaluationCtx& context)
{
    const std::shared_ptr<groups::INode>& computer = context.sharedState();
    // This compares node pointers, not computer ids. Consecutive events of one node reuse the
    // cached data, and another node, or none, clears it. Holding the shared pointer keeps the old
    // node alive, so its address cannot be reused by a new node and mistaken for it.
    if (computer != m_computer)
    {
        m_record.reset();
        m_version.clear();
        m_tags.reset();
        m_computer = computer;
    }
    return true;
}

// Loads the record on first use and returns null without a computer or when the manager has no
// data; in the latter case the next call asks again. The pointer leads into the cached record, so
// it must not be kept across a bind that changes the computer.
const da::GroupMachineInfo* SystemInfoProvider::systemRecord()
{
    if (!m_computer)
        return nullptr;
    if (!m_record)
    {
        m_record = m_groupsManager->getMachineData(m_computer->getId());
        if (!m_record)
            return nullptr;
        // The version text is derived together with the record, so both are always filled and
        // cleared as a pair.
        m_version = utils::toWide(m_record->osVersion);
        utils::toLowerInPlace(m_version);
    }
    return &*m_record;
}

bool SystemInfoProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view)
{
    if (propertyIndex != SystemType && propertyIndex != SystemArchitecture)
        return false;
    const da::GroupMachineInfo* record = systemRecord();
    if (record == nullptr)
        return false;
    view->value = propertyIndex == SystemType ? record->osFamily : record->osArchitecture;
    return true;
}

bool SystemInfoProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view)
{
    // The call to systemRecord is also what fills m_version, so it has to come before the text is
    // read.
    if (propertyIndex != SystemVersion || systemRecord() == nullptr)
        return false;
    view->value = m_version;
    return true;
}

bool SystemInfoProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Bool>* view)
{
    if (propertyIndex != IsServer)
        return false;
    const da::GroupMachineInfo* record = systemRecord();
    if (record == nullptr)
        return false;
    // The machine data writer keeps the agent's server-edition flag in this member.
    view->value = record->supportsNetworkIsolation;
    return true;
}

bool SystemInfoProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_StringsSet>* view)
{
    // Tags do not go through systemRecord, so they can be answered even when the computer has no
    // machine record.
    if (propertyIndex != Tags || !m_computer)
        return false;
    if (!m_tags)
    {
        // The manager answers lower-cased names.
        m_tags = m_groupsManager->getMachineTags(m_computer->getId());
        // An empty optional stays uncached and the next read asks again, whereas an empty set of
        // tags is a valid answer and is kept.
        if (!m_tags)
            return false;
    }
    view->value = OrderedSetView<std::u16string>(*m_tags);
    return true;
}

bool SystemInfoProvider::parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                                         PropertyTypeValue<PT_Integer>& value)
{
    for (const system_info_provider_detail::NamedNumber& entry : system_info_provider_detail::kNamedNumbers)
    {
        if (entry.propertyIndex == propertyIndex && equalsIgnoringCase(entry.name, text))
        {
            value.value = entry.value;
            return true;
        }
    }
    return false;
}

// Tags is the one property held back here, although getProperty does answer it.
bool SystemInfoProvider::isPropertyOffered(unsigned propertyIndex) const
{
    return propertyIndex != Tags;
}

std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
SystemInfoProvider::createSqlTranslator(const ISqlTranslationContext* context) const
{
    // The null check must come first because the scope check and the translator both dereference
    // the context. Both refusals throw rather than return null, so a caller receives either a
    // translator or an exception.
    if (context == nullptr)
        throw UnsupportedRuleSyntax("SystemInfoProviderSQLTranslator needs a translation context");
    if (context->conditionScope() == SqlConditionScope_Operation)
        throw UnsupportedRuleSyntax("SystemInfoProviderSQLTranslator can not provide statements for operations!");
    return std::make_unique<SystemInfoProviderSQLTranslator>(*context);
}

std::unique_ptr<IPropertiesProvider> createSystemInfoProvider(groups::IGroupsManager& groupsManager)
{
    return std::make_unique<SystemInfoProvider>(groupsManager);
}

}  // namespace rules
