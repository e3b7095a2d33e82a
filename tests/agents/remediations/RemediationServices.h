#pragma once

#include "agents/remediations/RemediationsManager.h"
#include "db/access/DataAreaSupplier.h"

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
            da::supplyDataAreas<da::IDatabaseServerData, da::IBlockedHashesData, da::IRulesContentData>(factory),
            da::supplyDataAreas<da::IProcessesData, da::IModuleInformationData>(factory),
            da::supplyDataArea<da::IActionHistoryData>(factory),
            groups,
            consoleTasks,
            statusWriter};
}

}  // namespace remediationstest
