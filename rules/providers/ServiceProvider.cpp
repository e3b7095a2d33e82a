/*
 * Reads the name, type and start kind of a service out of a service activity event. bind visits
 * the event and the visitor writes straight into the provider, which the getters then read. A bind
 * that finds no service event leaves earlier values in place, so the result of bind, not the
 * getters, tells whether they belong to the current event. The name tables let rules write words
 * for the two numeric properties.
 */
#include "rules/providers/ServiceProvider.h"

#include "common/utils/TextConversion.h"
#include "events/model/ConstVisitor.h"
#include "events/model/WinServicesActivityEvent.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/providers/NamedIntegerValue.h"

namespace rules
{

namespace service_provider_detail
{

// The two interactive values are the plain process values plus 256: 16 + 256 = 272 and 32 + 256 =
// 288. Each name stands for one whole number, not for a bit to test.
constexpr NamedIntegerValue kServiceTypes[] = {
    {u"DriverType", 1},
    {u"FileSystemType", 2},
    {u"AdapterType", 4},
    {u"RecognizerType", 8},
    {u"Win32ServiceOwnProcess", 16},
    {u"Win32ServiceShareProcess", 32},
    {u"InteractiveOwnProcess", 272},
    {u"InteractiveShareProcess", 288},
};

constexpr NamedIntegerValue kLoadTypes[] = {
    {u"BootLoad", 0}, {u"SystemLoad", 1}, {u"AutoLoad", 2}, {u"ManualLoad", 3}, {u"DisabledLoad", 4},
};

}  // namespace service_provider_detail

bool ServiceProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view)
{
    if (!m_captured || propertyIndex != Name)
        return false;
    view->value = m_name;
    return true;
}

bool ServiceProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view)
{
    // Both numbers share this overload, so the index is checked first; the choice below can then
    // treat whatever is not Type as LoadType.
    if (!m_captured || (propertyIndex != Type && propertyIndex != LoadType))
        return false;
    view->value = propertyIndex == Type ? m_type : m_loadType;
    return true;
}

bool ServiceProvider::parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                                      PropertyTypeValue<PT_Integer>& value)
{
    if (propertyIndex == Type)
        return lookupNamedInteger(service_provider_detail::kServiceTypes, text, value.value);
    if (propertyIndex == LoadType)
        return lookupNamedInteger(service_provider_detail::kLoadTypes, text, value.value);
    return false;
}

bool ServiceProvider::bind(IConditionEvaluationCtx& context)
{
    const events::BaseEvent* event = context.event();
    if (event == nullptr)
        return false;

    // Being local to a member function, the class may write the provider's private members
    // directly.
    class Capture final : public events::ConstVisitor
    {
    public:
        explicit Capture(ServiceProvider& owner) : m_owner(owner) {}
        bool visitDefault(const events::BaseEvent*) override { return false; }
        bool visitWinServicesActivityEvent(const events::WinServicesActivityEvent* service) override
        {
            m_owner.m_name = service->serviceName;
            utils::toLowerInPlace(m_owner.m_name);
            m_owner.m_type = service->serviceType;
            m_owner.m_loadType = service->serviceLoadType;
            // Set after the fields are filled, this opens the getters.
            m_owner.m_captured = true;
            return true;
        }

    private:
        ServiceProvider& m_owner;
    } capture(*this);
    return event->accept(capture);
}

std::unique_ptr<IPropertiesProvider> createServiceProvider()
{
    return std::make_unique<ServiceProvider>();
}

}  // namespace rules
