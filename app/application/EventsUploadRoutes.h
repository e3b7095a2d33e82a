#pragma once

#include <memory>

#include "events/ingestion/UploadOutcome.h"
#include "web/http/HttpReply.h"

namespace events
{
class IEventsUploadHandler;
}
namespace impl
{
class AsioServerBase;
}

namespace application
{

// The five upload routes of the agents' listener, most specific first: a path of an earlier route also
// matches the later ones.
void addEventsUploadRoutes(impl::AsioServerBase& server, const std::shared_ptr<events::IEventsUploadHandler>& handler);

// What the agent is answered for an upload: 200 when it was accepted, else the stock reply of its refusal.
web::HttpReply replyForUpload(events::UploadOutcome outcome);

}  // namespace application
