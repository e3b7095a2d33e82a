/*
 * Serves the texts of a deleted shadow copy from an array indexed directly by property number,
 * filled and lower-cased by capture.
 */
#include "rules/providers/VolumeShadowCopyDeleteProvider.h"

#include "common/utils/TextConversion.h"
#include "events/model/VolumeShadowCopyDeleteEvent.h"

namespace rules
{

bool VolumeShadowCopyDeleteProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view)
{
    // The bounds test also rejects unknown property indexes.
    if (!bound() || propertyIndex >= m_texts.size())
        return false;
    view->value = m_texts[propertyIndex];
    return true;
}

void VolumeShadowCopyDeleteProvider::capture(const events::VolumeShadowCopyDeleteEvent& deleted)
{
    // The order must follow the Property enum: index 2, OriginatingMachine, reads the third entry.
    m_texts = {deleted.snapshotDeviceObject, deleted.originalVolumeName, deleted.originatingMachine,
               deleted.serviceMachine, deleted.providerName};
    for (std::u16string& text : m_texts)
        utils::toLowerInPlace(text);
}

std::unique_ptr<IPropertiesProvider> createVolumeShadowCopyDeleteProvider()
{
    return std::make_unique<VolumeShadowCopyDeleteProvider>();
}

}  // namespace rules
