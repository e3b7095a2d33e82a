#pragma once

#include "db/access/DataAreaSupplier.h"

namespace da
{
class IAlarmFloodData;
}  // namespace da

namespace web
{

// The parts of the rule engine that must hear of a change of rules or exclusions. They live above the
// web library; the application connects them.
class IRulesReloadTarget
{
public:
    virtual ~IRulesReloadTarget() = default;

    // Reads the computers and groups that rules and exclusions are limited to again, now.
    virtual void reloadTargets() = 0;
    // The engine's next use loads all active rules and exclusions afresh.
    virtual void markEngineForReload() = 0;
    // Flood prevention reads its state again through the supplier's objects; full also rereads the exclusion
    // hashes.
    virtual void refreshFloodPrevention(const da::DataAreaSupplier<da::IAlarmFloodData>& data, bool full) = 0;
};

}  // namespace web
