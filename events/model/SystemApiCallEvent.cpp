/*
 * Builds the event for a watched system call and translates its numeric type into a name. The
 * constructor leaves type at 0, which is itself a valid code, so the creator must set it.
 */
#include "events/model/SystemApiCallEvent.h"

#include "events/model/CodeName.h"
#include "events/model/EventDefinition.h"

namespace events
{

SystemApiCallEvent::SystemApiCallEvent(ProcessInfoPtr process, utils::TimePoint timestamp)
    : BaseEvent(std::move(process), timestamp)
{
}

std::string_view SystemApiCallEvent::typeName(std::int64_t code)
{
    // The codes jump from 12 to 21845, so each entry carries its own code instead of relying on
    // its position. For example, 10 gives "CredRead", while 13 has no entry.
    static constexpr CodeName kNames[] = {
        {0, "SetWinEventHook"},
        {1, "SetWindowsHookEx"},
        {2, "RegisterRawInputDevices"},
        {3, "GetAsyncKeyState"},
        {4, "UiLimitWriteClipboard"},
        {5, "UiWriteClipboard"},
        {6, "CredEnumerate"},
        {7, "CredReadDomainCredentials"},
        {8, "CredFindBestCredential"},
        {9, "CredBackupCredentials"},
        {10, "CredRead"},
        {11, "CredReadByTokenHandle"},
        {12, "VaultEnumerateCredentials"},
        {21845, "RawSocketCreated"},
        {21846, "SocketFilterAttached"},
    };
    return nameOfCode(kNames, code);
}

VQ_DEFINE_EVENT_OPERATIONS(SystemApiCallEvent)

}  // namespace events
