#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform
{

class CCrashDumpSupport;

// Kinds of local dump the process writes when it dies of a fatal signal.
enum LocalDumpMode : int
{
    LocalDumpNone = 0,
    LocalDumpMini = 1,  // the signal, the faulting address, the crashing thread's stack and the memory map
    LocalDumpFull = 2,  // the same plus the process's status and limits
};

// Registers the process for local dumps: for a mode other than None (Mini for 1, Full for any other), a handler of the fatal signals (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS) writes "<name>.<pid>.dmp" into the folder and lets the signal end
// the process as it would have without the handler (so a core file is still made where the system makes
// one). None removes the handler. An absent name is the executable's file name. An empty folder or name
// leaves everything as it is. Never throws; failures are ignored. A dump begins with the header text of the
// support object and carries its application name, context text and extra memory ranges; without one given,
// the process's CAppCrashDumpSupport serves. A given object outlives the registration.
void registerLocalDumps(int mode, const std::filesystem::path& folder,
                        const std::optional<std::string>& name = std::nullopt,
                        const CCrashDumpSupport* support = nullptr);

// Whether a dump handler is installed now.
bool localDumpsRegistered() noexcept;

}  // namespace platform
