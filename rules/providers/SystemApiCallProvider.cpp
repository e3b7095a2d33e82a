/*
 * Turns the function reported by an API call event into a number that rules can compare with a
 * function name. bind succeeds whether or not the event is such a call and writes the number only
 * when it is. The value for "no call" comes from construction or reset, so reset has to run
 * between events, or the number of an earlier call would remain. parseNamedValue maps the names in
 * a rule to the same numbers.
 */
#include "rules/providers/SystemApiCallProvider.h"

#include <string>

#include "common/utils/TextConversion.h"
#include "events/model/ConstVisitor.h"
#include "events/model/SystemApiCallEvent.h"
#include "rules/engine/IConditionEvaluationCtx.h"

namespace rules
{

namespace system_api_call_provider_detail
{

struct ApiCallName
{
    std::string_view name;
    std::uint16_t value;
};

// The numbers are compared with the type field of the event, so they must match what events carry.
// 16 has to stay free: a name with that number would match every event that reads as kNoApiCall.
constexpr ApiCallName kApiCalls[] = {
    {"SetWinEventHook", 0},
    {"SetWindowsHookEx", 1},
    {"RegisterRawInputDevices", 2},
    {"GetAsyncKeyState", 3},
    {"UiLimitWriteClipboard", 4},
    {"UiWriteClipboard", 5},
    {"CredEnumerate", 6},
    {"CredReadDomainCredentials", 7},
    {"CredFindBestCredential", 8},
    {"CredBackupCredentials", 9},
    {"CredRead", 10},
    {"CredReadByTokenHandle", 11},
    {"VaultEnumerateCredentials", 12},
    {"RawSocketCreated", 0x5555},
    {"SocketFilterAttached", 0x5556},
};

// Spellings older rules use.
constexpr ApiCallName kAlternativeApiCalls[] = {
    {"SetWindowsHookExt", 1},
    {"RegisterRawInputDevice", 2},
};

}  // namespace system_api_call_provider_detail

bool SystemApiCallProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view)
{
    // No check for a capture is needed, because the member holds kNoApiCall from construction on.
    if (propertyIndex != ApiName)
        return false;
    view->value = m_apiCall;
    return true;
}

bool SystemApiCallProvider::parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                                            PropertyTypeValue<PT_Integer>& value)
{
    if (propertyIndex != ApiName)
        return false;
    // The tables hold narrow names, so the rule's text is converted once before both searches.
    const std::string utf8 = utils::toUtf8(text);
    for (const auto& entry : system_api_call_provider_detail::kApiCalls)
    {
        if (utf8 == entry.name)
        {
            value.value = entry.value;
            return true;
        }
    }
    // An alternative spelling yields the number of the regular name: "SetWindowsHookExt" gives 1,
    // just as "SetWindowsHookEx" does.
    for (const auto& entry : system_api_call_provider_detail::kAlternativeApiCalls)
    {
        if (utf8 == entry.name)
        {
            value.value = entry.value;
            return true;
        }
    }
    return false;
}

bool SystemApiCallProvider::bind(IConditionEvaluationCtx& context)
{
    const events::BaseEvent* event = context.event();
    if (!context.hasProcessLevel() && event != nullptr)
    {
        class Capture final : public events::ConstVisitor
        {
        public:
            explicit Capture(std::uint16_t& apiCall) : m_apiCall(apiCall) {}
            bool visitDefault(const events::BaseEvent*) override { return false; }
            bool visitSystemApiCallEvent(const events::SystemApiCallEvent* call) override
            {
                m_apiCall = call->type;
                return true;
            }

        private:
            // Refers to the provider's own member, so the visit stores its result there directly.
            std::uint16_t& m_apiCall;
        } capture(m_apiCall);
        (void)event->accept(capture);
    }
    return true;
}

void SystemApiCallProvider::reset()
{
    m_apiCall = kNoApiCall;
}

std::unique_ptr<IPropertiesProvider> createSystemApiCallProvider()
{
    return std::make_unique<SystemApiCallProvider>();
}

}  // namespace rules
