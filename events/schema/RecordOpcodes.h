#pragma once

#include <cstdint>
#include <span>

namespace bundle
{

// The operation codes each record kind accepts; a record with another code is reported as invalid
// and skipped. Keyed by the record's case number in the Event union.
class RecordOpcodes
{
public:
    // The accepted codes of a record kind; empty for kinds that carry no opcode or take any value.
    static std::span<const std::uint32_t> accepted(int caseNumber);

    // True when the record kind checks its opcode and the code is one of the accepted ones; kinds
    // without an opcode check accept everything.
    static bool accepts(int caseNumber, std::uint32_t opcode);

    // The inner FileIoInfoRecord of a FileRenameRecord must be a rename.
    static constexpr std::uint32_t kFileRename = 71;

    // Logon types that make a remote logon: network, network with clear-text credentials, remote
    // interactive, cached remote interactive.
    static bool isRemoteLogonType(std::uint32_t logonType);
};

}  // namespace bundle
