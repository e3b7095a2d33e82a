/*
 * Builds HTTP events, names their protocol codes and defines their cloning and visitor dispatch.
 */
#include "events/model/HttpEvent.h"

#include "events/model/CodeName.h"
#include "events/model/EventDefinition.h"

namespace events
{

HttpEvent::HttpEvent(ProcessInfoPtr process, utils::TimePoint timestamp) : NetworkEvent(std::move(process), timestamp)
{
}

// Code 1 gives "HttpRequest"; 3 is in no row and gives an empty name.
std::string_view HttpEvent::protocolName(std::int64_t code)
{
    static constexpr CodeName kNames[] = {
        {0, "TlsRequest"},
        {1, "HttpRequest"},
        {2, "HttpsRequest"},
    };
    return nameOfCode(kNames, code);
}

VQ_DEFINE_EVENT_OPERATIONS(HttpEvent)

}  // namespace events
