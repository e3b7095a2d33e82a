/*
 * Answers rule conditions about the device of a plug-and-play event. capture copies the event's
 * device into m_device, with its texts in lower case, and the getProperty overloads, one per value
 * type, read that copy instead of the event. Each overload returns false when nothing is bound,
 * when the index belongs to another type, or when the device lacks the value.
 */
#include "rules/providers/USBMountProvider.h"

#include "common/utils/TextConversion.h"
#include "events/model/USBMountEvent.h"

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

USBMountProvider::USBMountProvider(const USBMountProvider& other) : SingleEventProvider(other)
{
    // bound() is asked of the new object, after its base part has been copied; when it says no,
    // m_device stays empty.
    if (bound())
        m_device = other.m_device;
}

bool USBMountProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view)
{
    if (!bound())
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
        // A device without a Bluetooth id gives no answer, which differs from answering with an
        // empty text.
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
    if (!bound())
        return false;
    const std::optional<std::uint32_t>* id = propertyIndex == VendorId    ? &m_device.vendorId
                                             : propertyIndex == ProductId ? &m_device.productId
                                                                          : nullptr;
    // The null test must come first: it covers an index that is neither id, while the second test
    // covers an id the device did not report.
    if (id == nullptr || !*id)
        return false;
    view->value = **id;
    return true;
}

bool USBMountProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_StringsSet>* view)
{
    if (!bound())
        return false;
    if (propertyIndex == InterfacesNames)
        view->value = OrderedSetView<std::u16string>(m_device.interfaceNames);
    else if (propertyIndex == InterfacesPaths)
        view->value = OrderedSetView<std::u16string>(m_device.interfacePaths);
    else
        return false;
    return true;
}

void USBMountProvider::capture(const events::USBMountEvent& event)
{
    using usb_mount_provider_detail::lowered;
    const events::PnPDeviceInfo& device = event.device;
    // The interface sets are only ever inserted into below, and the optional ids are set only when
    // present, so without this fresh start values of an earlier device would remain.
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
        // Sets merge duplicates after lowering: "Disk" and "disk" leave one name, so names and
        // paths cannot be paired by position.
        m_device.interfaceNames.insert(lowered(deviceInterface.name));
        m_device.interfacePaths.insert(lowered(deviceInterface.path));
    }
}

void USBMountProvider::clearCaptured()
{
    m_device = Device{};
}

std::unique_ptr<IPropertiesProvider> createUSBMountProvider()
{
    return std::make_unique<USBMountProvider>();
}

}  // namespace rules
