#include "rules/eventfilter/PathsTreeBuilder.h"

#include "events/model/FileIoCreateEvent.h"
#include "events/model/FileIoInfoEvent.h"
#include "events/model/FileIoReadWriteEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/HttpEvent.h"
#include "events/model/RegistryEvent.h"
#include "events/model/TcpIpEvent.h"
#include "rules/eventfilter/PathNode.h"

namespace rules::event_filter
{

bool PathsTreeBuilder::visitRegistryEvent(const events::RegistryEvent* event)
{
    m_root.insert(event->registryKey.path.toString(false));
    return true;
}

bool PathsTreeBuilder::visitFileIoCreateEvent(const events::FileIoCreateEvent* event)
{
    m_root.insert(event->targetFile.path.toString(false));
    return true;
}

bool PathsTreeBuilder::visitFileIoInfoEvent(const events::FileIoInfoEvent* event)
{
    m_root.insert(event->targetFile.path.toString(false));
    return true;
}

bool PathsTreeBuilder::visitFileRenameEvent(const events::FileRenameEvent* event)
{
    m_root.insert(event->targetFile.path.toString(false));
    return true;
}

bool PathsTreeBuilder::visitFileIoReadWriteEvent(const events::FileIoReadWriteEvent* event)
{
    m_root.insert(event->targetFile.path.toString(false));
    return true;
}

bool PathsTreeBuilder::visitTcpIpEvent(const events::TcpIpEvent* /*event*/)
{
    return true;
}

bool PathsTreeBuilder::visitHttpEvent(const events::HttpEvent* /*event*/)
{
    return true;
}

}  // namespace rules::event_filter
