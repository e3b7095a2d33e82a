#include "rules/providers/OpenProcessProvider.h"

#include <string>

#include "common/utils/TextConversion.h"
#include "events/model/ConstVisitor.h"
#include "events/model/OpenProcessEvent.h"
#include "rules/engine/IConditionEvaluationCtx.h"

namespace rules
{

namespace open_process_provider_detail
{

struct AccessRightName
{
    std::string_view name;
    std::uint32_t value;
};

constexpr AccessRightName kAccessRights[] = {
    {"PROCESS_ALL_ACCESS", 0x1FFFFF},
    {"PROCESS_CREATE_PROCESS", 0x80},
    {"PROCESS_CREATE_THREAD", 0x2},
    {"PROCESS_DUP_HANDLE", 0x40},
    {"PROCESS_QUERY_INFORMATION", 0x400},
    {"PROCESS_QUERY_LIMITED_INFORMATION", 0x1000},
    {"PROCESS_SET_INFORMATION", 0x200},
    {"PROCESS_SET_QUOTA", 0x100},
    {"PROCESS_SUSPEND_RESUME", 0x800},
    {"PROCESS_TERMINATE", 0x1},
    {"PROCESS_VM_OPERATION", 0x8},
    {"PROCESS_VM_READ", 0x10},
    {"PROCESS_VM_WRITE", 0x20},
    {"DELETE", 0x10000},
    {"READ_CONTROL", 0x20000},
    {"WRITE_DAC", 0x40000},
    {"WRITE_OWNER", 0x80000},
    {"SYNCHRONIZE", 0x100000},
};

}  // namespace open_process_provider_detail

bool OpenProcessProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view)
{
    if (propertyIndex != AccessRight)
        return false;
    view->value = m_accessRights;
    return true;
}

bool OpenProcessProvider::parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                                          PropertyTypeValue<PT_Integer>& value)
{
    if (propertyIndex != AccessRight)
        return false;
    const std::string utf8 = utils::toUtf8(text);
    for (const auto& entry : open_process_provider_detail::kAccessRights)
    {
        if (utils::equalsIgnoringAsciiCase(utf8, entry.name))
        {
            value.value = entry.value;
            return true;
        }
    }
    return false;
}

bool OpenProcessProvider::bind(IConditionEvaluationCtx& context)
{
    const events::BaseEvent* event = context.event();
    if (event != nullptr)
    {
        class Capture final : public events::ConstVisitor
        {
        public:
            explicit Capture(std::uint32_t& accessRights) : m_accessRights(accessRights) {}
            bool visitDefault(const events::BaseEvent*) override { return false; }
            bool visitOpenProcessEvent(const events::OpenProcessEvent* opened) override
            {
                m_accessRights = opened->accessRights;
                return true;
            }

        private:
            std::uint32_t& m_accessRights;
        } capture(m_accessRights);
        (void)event->accept(capture);
    }
    return m_accessRights != 0;
}

void OpenProcessProvider::reset()
{
    m_accessRights = 0;
}

std::unique_ptr<IPropertiesProvider> createOpenProcessProvider()
{
    return std::make_unique<OpenProcessProvider>();
}

}  // namespace rules
