#pragma once

#include "events/model/ConstVisitor.h"

namespace rules::event_filter
{

class PathNode;

// Feeds the target path of file and registry events into a path tree; network events are accepted
// without a path, every other class is refused.
class PathsTreeBuilder final : public events::ConstVisitor
{
public:
    explicit PathsTreeBuilder(PathNode& root) : m_root(root) {}

    bool visitRegistryEvent(const events::RegistryEvent* event) override;
    bool visitFileIoCreateEvent(const events::FileIoCreateEvent* event) override;
    bool visitFileIoInfoEvent(const events::FileIoInfoEvent* event) override;
    bool visitFileRenameEvent(const events::FileRenameEvent* event) override;
    bool visitFileIoReadWriteEvent(const events::FileIoReadWriteEvent* event) override;
    bool visitTcpIpEvent(const events::TcpIpEvent* event) override;
    bool visitHttpEvent(const events::HttpEvent* event) override;

private:
    PathNode& m_root;
};

}  // namespace rules::event_filter
