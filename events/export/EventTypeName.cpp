/*
 * Turns an event into its short type name by letting it accept a visitor whose visit methods store
 * a constant string. The names are worked out while compiling, from the class name as text, so no
 * text is compared at run time.
 */
#include "events/export/EventTypeName.h"

#include "events/model/BaseEvent.h"
#include "events/model/ConstVisitor.h"

#include <string_view>

namespace events
{
namespace
{

// The names that are not simply the class name; everything else is named after its class.
constexpr const char* renamed(std::string_view className, const char* fallback) noexcept
{
    if (className == "OpenProcessEvent")
        return "OpenProcess";
    if (className == "BlockModuleEvent")
        return "BlockModule";
    if (className == "MarkAsCompromisedEvent")
        return "MarkAsCompromised";
    if (className == "MarkAsResolvedEvent")
        return "MarkAsResolved";
    if (className == "BehavioralEvent")
        return "MultipleFilesChanged";
    if (className == "RuleMarkedSuspiciousModuleEvent")
        return "MarkedSuspiciousModule";
    if (className == "WinVirtualDiskMountedEvent")
        return "WinVirtualDiskMounted";
    // Both classes get the same name that visitDefault() stores, so a dump does not tell them
    // apart.
    if (className == "AttachAlarmsToIncidentEvent" || className == "DropProcessEvent")
        return "DefaultEvent";
    return fallback;
}

class NameGetter final : public ConstVisitor
{
public:
    bool visitDefault(const BaseEvent* /*event*/) override
    {
        name = "DefaultEvent";
        return true;
    }

// The class name goes in twice, as the text to look up and as the fallback: TcpIpEvent has no row
// and keeps its name, while BehavioralEvent becomes MultipleFilesChanged.
#define VQ_NAME_VISIT(slot, Class)                                                                                     \
    bool visit##Class(const Class* /*event*/) override                                                                 \
    {                                                                                                                  \
        static constexpr const char* kName = renamed(#Class, #Class);                                                  \
        name = kName;                                                                                                  \
        return true;                                                                                                   \
    }
    VQ_CONCRETE_EVENT_CLASSES(VQ_NAME_VISIT)
#undef VQ_NAME_VISIT

    const char* name = "DefaultEvent";
};

}  // namespace

const char* getEventTypeName(const BaseEvent& event)
{
    // A getter per call means calls share no state. The name outlives it because it points at a
    // string literal.
    NameGetter getter;
    event.accept(getter);
    return getter.name;
}

}  // namespace events
