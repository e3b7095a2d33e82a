#pragma once

#include "agents/remediations/RemediationsManager.h"
#include "db/access/DataAreaSupplier.h"
#include "tests/agents/remediations/RemediationData.h"
#include "tests/support/RealTime.h"

namespace remediationstest
{

// The handlers' collaborators with their database areas made by the factory's objects, as the application
// wires them; the factory outlives the manager.
inline remediations::RemediationsManager::Services servicesOf(IReporting& reporting, da::IDataAccessFactory& factory,
                                                              groups::IGroupsManager& groups,
                                                              remediations::IConsoleTasks* consoleTasks,
                                                              control_channel::ISqlClientsStatusWriter* statusWriter)
{
    return {reporting,
            da::supplyDataAreas<da::IDatabaseServerData, da::IBlockedHashesData, da::IObjectTargetsData>(factory),
            da::supplyDataAreas<da::IProcessesData, da::IModuleInformationData>(factory),
            da::supplyDataArea<da::IActionHistoryData>(factory),
            groups,
            vqtest::realTime(),
            consoleTasks,
            statusWriter};
}

// The same collaborators over the fakes; every call of a supplier hands out the same fakes.
inline remediations::RemediationsManager::Services servicesOf(IReporting& reporting, const RemediationData& data,
                                                              groups::IGroupsManager& groups,
                                                              remediations::IConsoleTasks* consoleTasks,
                                                              control_channel::ISqlClientsStatusWriter* statusWriter)
{
    return {reporting,
            [data] {
                return std::make_tuple(std::shared_ptr<da::IDatabaseServerData>(data.server),
                                       std::shared_ptr<da::IBlockedHashesData>(data.bans),
                                       std::shared_ptr<da::IObjectTargetsData>(data.targets));
            },
            [data] {
                return std::make_tuple(std::shared_ptr<da::IProcessesData>(data.processes),
                                       std::shared_ptr<da::IModuleInformationData>(data.modules));
            },
            [data] { return std::shared_ptr<da::IActionHistoryData>(data.audits); },
            groups,
            vqtest::realTime(),
            consoleTasks,
            statusWriter};
}

}  // namespace remediationstest
