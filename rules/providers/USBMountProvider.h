#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "rules/providers/SingleEventProvider.h"

namespace events
{
class USBMountEvent;
}

namespace rules
{

// The component "PnPDeviceInfo": the device of a plug-and-play connect or disconnect event. Texts are
// lower-cased when captured, since rule values are compared in lower case. Conditions stand only
// inside the two device operations; a context that examines a process of a chain is refused.
class USBMountProvider final : public SingleEventProvider<USBMountProvider, events::USBMountEvent>
{
public:
    enum Property : unsigned
    {
        Name = 0,
        ClassName = 1,
        VendorId = 2,
        ProductId = 3,
        BluetoothId = 4,
        InterfacesNames = 5,
        InterfacesPaths = 6,
    };

    static constexpr std::u16string_view kComponentName = u"PnPDeviceInfo";
    static constexpr std::array<PropertyDescriptor, 7> kProperties{{
        {Name, u"Name", PT_String},
        {ClassName, u"ClassName", PT_String},
        {VendorId, u"VendorId", PT_UnsignedInteger},
        {ProductId, u"ProductId", PT_UnsignedInteger},
        {BluetoothId, u"BluetoothId", PT_String},
        {InterfacesNames, u"InterfacesNames", PT_StringsSet},
        {InterfacesPaths, u"InterfacesPaths", PT_StringsSet},
    }};
    static constexpr std::array<EOperationType, 2> kAllowedOperationTypes{EOperationType::PnPDeviceConnected,
                                                                          EOperationType::PnPDeviceDisconnected};

    USBMountProvider() = default;
    // A copy carries the captured device only while bound.
    USBMountProvider(const USBMountProvider& other);

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_UnsignedInteger>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_StringsSet>* view) override;

    // Keeps what the properties read of the event; clearCaptured drops it again on reset.
    void capture(const events::USBMountEvent& event);
    void clearCaptured();

private:
    struct Device
    {
        std::u16string name;
        std::u16string className;
        std::optional<std::uint32_t> vendorId;
        std::optional<std::uint32_t> productId;
        std::optional<std::u16string> bluetoothId;
        std::set<std::u16string> interfaceNames;
        std::set<std::u16string> interfacePaths;
    };

    Device m_device;
};

std::unique_ptr<IPropertiesProvider> createUSBMountProvider();

}  // namespace rules
