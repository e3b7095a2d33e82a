/*
 * Reduces a process reference or digest-only module to one module identifier, appended even when
 * both of its digests are unknown.
 */
#include "db/access/DbObjectAuxiliaryInfo.h"

namespace da
{

void DbObjectAuxiliaryInfo::extractHash(std::vector<utils::UniqueModuleIdentifier>& out) const
{
    const ModuleDigests* digests = nullptr;
    if (const auto* process = std::get_if<ProcessReference>(&value))
        digests = &process->digests;
    else
        digests = std::get_if<ModuleDigests>(&value);
    if (digests)
        out.emplace_back(digests->sha1, digests->sha256);
}

}  // namespace da
