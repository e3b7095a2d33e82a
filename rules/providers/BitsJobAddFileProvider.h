#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "events/model/PrefixedPath.h"
#include "rules/providers/SingleEventProvider.h"

namespace rules
{

// The component "BitsJobAddFile": a file added to a background transfer job, with the job's owner.
// Texts are lower-cased when captured; the two paths are kept as prefixed paths. A context that
// examines a process of a chain is refused.
class BitsJobAddFileProvider final : public SingleEventProvider<BitsJobAddFileProvider, events::BitsJobAddFileEvent>
{
public:
    enum Property : unsigned
    {
        JobTitle = 0,
        UserSid = 1,
        UserName = 2,
        SidNameUse = 3,
        FileCount = 4,
        RemoteName = 5,
        LocalName = 6,
    };

    static constexpr std::u16string_view kComponentName = u"BitsJobAddFile";
    static constexpr std::array<PropertyDescriptor, 7> kProperties{{
        {JobTitle, u"JobTitle", PT_String},
        {UserSid, u"UserSid", PT_String},
        {UserName, u"UserName", PT_String},
        {SidNameUse, u"SidNameUse", PT_Integer},
        {FileCount, u"FileCount", PT_UnsignedInteger},
        {RemoteName, u"RemoteName", PT_Path},
        {LocalName, u"LocalName", PT_Path},
    }};

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_UnsignedInteger>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Path>* view) override;
    // SidNameUse: the account kinds by name (User, Group, ...; the empty text is 0).
    bool parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                         PropertyTypeValue<PT_Integer>& value) override;

    // Keeps what the properties read of the event.
    void capture(const events::BitsJobAddFileEvent& event);

private:
    std::u16string m_jobTitle;
    std::u16string m_userSid;
    std::u16string m_userName;
    std::int32_t m_sidNameUse = 0;
    std::uint64_t m_fileCount = 0;
    events::PrefixedPath m_remoteName;
    events::PrefixedPath m_localName;
};

std::unique_ptr<IPropertiesProvider> createBitsJobAddFileProvider();

}  // namespace rules
