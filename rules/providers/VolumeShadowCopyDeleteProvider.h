#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "rules/providers/SingleEventProvider.h"

namespace rules
{

// The component "VolumeShadowCopyInfo": the five texts of a deleted volume shadow copy, lower-cased
// when captured. Conditions stand only inside the shadow-copy deletion operation; a context that
// examines a process of a chain is refused.
class VolumeShadowCopyDeleteProvider final
    : public SingleEventProvider<VolumeShadowCopyDeleteProvider, events::VolumeShadowCopyDeleteEvent>
{
public:
    enum Property : unsigned
    {
        SnapshotDeviceObject = 0,
        OriginalVolumeName = 1,
        OriginatingMachine = 2,
        ServiceMachine = 3,
        ProviderName = 4,
    };

    static constexpr std::u16string_view kComponentName = u"VolumeShadowCopyInfo";
    static constexpr std::array<PropertyDescriptor, 5> kProperties{{
        {SnapshotDeviceObject, u"SnapshotDeviceObject", PT_String},
        {OriginalVolumeName, u"OriginalVolumeName", PT_String},
        {OriginatingMachine, u"OriginatingMachine", PT_String},
        {ServiceMachine, u"ServiceMachine", PT_String},
        {ProviderName, u"ProviderName", PT_String},
    }};
    static constexpr std::array<EOperationType, 1> kAllowedOperationTypes{EOperationType::DeleteVolumeShadowCopy};

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view) override;

    // Keeps what the properties read of the event.
    void capture(const events::VolumeShadowCopyDeleteEvent& event);

private:
    std::array<std::u16string, 5> m_texts;  // by property index
};

std::unique_ptr<IPropertiesProvider> createVolumeShadowCopyDeleteProvider();

}  // namespace rules
