#pragma once

#include <memory>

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

}  // namespace application
