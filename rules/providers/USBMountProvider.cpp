#include "rules/providers/USBMountProvider.h"

#include "common/utils/TextConversion.h"
#include "events/model/ConstVisitor.h"
#include "events/model/USBMountEvent.h"
#include "rules/engine/IConditionEvaluationCtx.h"

namespace rules
{

namespace usb_mount_provider_detail
{

std::u16string lowered(std::u16string text)
{
    utils::toLowerInPlace(text);
    return text;
}

}  // namespace usb_mount_provider_detail

USBMountProvider::USBMountProvider(const USBMountProvider& other)
    : PropertiesProviderCRT<USBMountProvider>(other), m_bound(other.m_bound)
{
    if (m_bound)
        m_device = other.m_device;
}

bool USBMountProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view)
{
    if (!m_bound)
        return false;
    switch (propertyIndex)
    {
    case Name:
        view->value = m_device.name;
        return true;
    case ClassName:
        view->value = m_device.className;
        return true;
    case BluetoothId:
        if (!m_device.bluetoothId)
            return false;
        view->value = *m_device.bluetoothId;
        return true;
    default:
        return false;
    }
}

bool USBMountProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_UnsignedInteger>* view)
{
    if (!m_bound)
        return false;
    const std::optional<std::uint32_t>* id = propertyIndex == VendorId    ? &m_device.vendorId
                                             : propertyIndex == ProductId ? &m_device.productId
                                                                          : nullptr;
    if (id == nullptr || !*id)
        return false;
    view->value = **id;
    return true;
}

bool USBMountProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_StringsSet>* view)
{
    if (!m_bound)
        return false;
    if (propertyIndex == InterfacesNames)
        view->value = OrderedSetView<std::u16string>(m_device.interfaceNames);
    else if (propertyIndex == InterfacesPaths)
        view->value = OrderedSetView<std::u16string>(m_device.interfacePaths);
    else
        return false;
    return true;
}

bool USBMountProvider::bind(IConditionEvaluationCtx& context)
{
    if (context.hasProcessLevel())
        return false;
    if (m_bound)
        return true;
    const events::BaseEvent* event = context.event();
    if (event == nullptr)
        return false;

    class Capture final : public events::ConstVisitor
    {
    public:
        explicit Capture(USBMountProvider& owner) : m_owner(owner) {}
        bool visitDefault(const events::BaseEvent*) override { return false; }
        bool visitUSBMountEvent(const events::USBMountEvent* device) override
        {
            m_owner.capture(*device);
            return true;
        }

    private:
        USBMountProvider& m_owner;
    } capture(*this);
    m_bound = event->accept(capture);
    return m_bound;
}

void USBMountProvider::capture(const events::USBMountEvent& event)
{
    using usb_mount_provider_detail::lowered;
    const events::PnPDeviceInfo& device = event.device;
    m_device = Device{};
    m_device.name = lowered(device.deviceName);
    m_device.className = lowered(device.className);
    if (device.hardwareInfo)
    {
        m_device.vendorId = device.hardwareInfo->vendorId;
        m_device.productId = device.hardwareInfo->productId;
    }
    if (device.bluetoothId)
        m_device.bluetoothId = lowered(*device.bluetoothId);
    for (const events::PnPDeviceInterface& deviceInterface : device.interfaces)
    {
        m_device.interfaceNames.insert(lowered(deviceInterface.name));
        m_device.interfacePaths.insert(lowered(deviceInterface.path));
    }
}

void USBMountProvider::reset()
{
    m_bound = false;
    m_device = Device{};
}

std::unique_ptr<IPropertiesProvider> createUSBMountProvider()
{
    return std::make_unique<USBMountProvider>();
}

}  // namespace rules
