#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "db/access/GroupRecords.h"
#include "rules/providers/PropertiesProviderCRT.h"

namespace groups
{
class IGroupsManager;
class INode;
}  // namespace groups

namespace rules
{

// The component "SystemInfo": the computer whose events are evaluated: its operating-system family,
// version text, architecture, server edition and tags. The values come from the groups manager by
// the computer's id, fetched at the first read and kept until a bind brings another computer; an
// unsuccessful fetch is tried again at the next read. The version text is kept lower-cased, the form
// in which rule values are compared.
class SystemInfoProvider final : public PropertiesProviderCRT<SystemInfoProvider>
{
public:
    enum Property : unsigned
    {
        SystemType = 0,
        SystemVersion = 1,
        SystemArchitecture = 2,
        Tags = 3,
        IsServer = 4,
    };

    static constexpr std::u16string_view kComponentName = u"SystemInfo";
    static constexpr std::array<PropertyDescriptor, 5> kProperties{{
        {SystemType, u"SystemType", PT_Integer},
        {SystemVersion, u"SystemVersion", PT_String},
        {SystemArchitecture, u"SystemArchitecture", PT_Integer},
        {Tags, u"Tags", PT_StringsSet},
        {IsServer, u"IsServer", PT_Bool},
    }};

    // The manager outlives the provider and its clones, which share it.
    explicit SystemInfoProvider(groups::IGroupsManager& groupsManager);
    SystemInfoProvider(const SystemInfoProvider&) = default;

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Bool>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_StringsSet>* view) override;
    // "Windows", "macOs", "Linux"... for SystemType; "x86", "amd64"... for SystemArchitecture.
    bool parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                         PropertyTypeValue<PT_Integer>& value) override;
    // The editor of syntax version 2 does not list the tags.
    bool isPropertyOffered(unsigned propertyIndex) const override;

    // Takes the computer of the context; always true. Nothing is fetched yet.
    bool bind(IConditionEvaluationCtx& context) override;

    std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
    createSqlTranslator(const ISqlTranslationContext* context) const override;

private:
    // The computer's record, fetched when not held yet; null without a computer or a record.
    const da::GroupMachineInfo* systemRecord();

    groups::IGroupsManager* m_groupsManager;
    std::shared_ptr<groups::INode> m_computer;
    std::optional<da::GroupMachineInfo> m_record;
    std::u16string m_version;
    std::optional<std::set<std::u16string>> m_tags;
};

// The prototype the rule loading gives a new engine.
std::unique_ptr<IPropertiesProvider> createSystemInfoProvider(groups::IGroupsManager& groupsManager);

}  // namespace rules
