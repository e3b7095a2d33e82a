/*
 * Decides whether an operation code is valid for a record kind by looking up the kind's set of
 * codes. A kind without a set is unrestricted, which is why the lookup's empty result counts as
 * acceptance. Remote logon types are a separate list, tied to no case number.
 */
#include "events/schema/RecordOpcodes.h"

#include <algorithm>

namespace bundle
{

namespace
{

struct OpcodeSet
{
    int caseNumber;
    // A view of one of the constant arrays below, so several kinds can share a set.
    std::span<const std::uint32_t> codes;
};

constexpr std::uint32_t kStartProcess[] = {1, 3, 40};
constexpr std::uint32_t kTerminateProcess[] = {2, 4};
constexpr std::uint32_t kRemoteThread[] = {255};
constexpr std::uint32_t kTcp[] = {10, 11, 12, 13, 14, 15, 16, 17, 18};
// Not the same as having no set: these kinds accept 0 and nothing else.
constexpr std::uint32_t kZero[] = {0};
constexpr std::uint32_t kRegistry[] = {32, 33, 34, 36, 37, 38};
constexpr std::uint32_t kFileIoCreate[] = {2, 64, 255};
constexpr std::uint32_t kFileIoInfo[] = {69, 70, 71, 72};
constexpr std::uint32_t kFileIoReadWrite[] = {1, 67, 68, 73};
constexpr std::uint32_t kRemoteLogonTypes[] = {3, 8, 10, 12};

// By case number: the Event union's numbers of the records that carry an opcode.
constexpr OpcodeSet kSets[] = {
    {6, kTerminateProcess},
    {8, kRemoteThread},
    {9, kTcp},
    {10, kTcp},
    {12, kRegistry},
    {13, kFileIoCreate},
    {14, kFileIoInfo},
    {15, kFileIoReadWrite},
    {23, kZero},
    {24, kZero},
    {27, kZero},
    {37, kStartProcess},
    {55, kZero},
    {56, kZero},
};

}  // namespace

std::span<const std::uint32_t> RecordOpcodes::accepted(int caseNumber)
{
    // A linear scan, so the result does not depend on the order of the sets.
    for (const OpcodeSet& set : kSets)
        if (set.caseNumber == caseNumber)
            return set.codes;
    return {};
}

bool RecordOpcodes::accepts(int caseNumber, std::uint32_t opcode)
{
    const auto codes = accepted(caseNumber);
    // For case 6, code 4 passes and 3 fails; case 25 has no set, so any code passes, as it does
    // for an unknown case number.
    return codes.empty() || std::find(codes.begin(), codes.end(), opcode) != codes.end();
}

bool RecordOpcodes::isRemoteLogonType(std::uint32_t logonType)
{
    return std::find(std::begin(kRemoteLogonTypes), std::end(kRemoteLogonTypes), logonType) !=
           std::end(kRemoteLogonTypes);
}

}  // namespace bundle
