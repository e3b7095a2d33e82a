#pragma once

#include <cstdint>

// The calling convention between the server, the framework core and the modules: a 32-bit message number,
// 64-bit argument slots and a 32-bit status. A caller that already holds its arguments in an array passes the
// number with the top bit set and a pointer to the slots as the only further argument.
namespace korvan_modules_framework
{
using ModuleCallback = std::uint32_t (*)(std::uint32_t message, ...);

// Filled by a module's init entry; the third pointer is the module's dispatch function.
struct ModuleInterface
{
    void* reserved0 = nullptr;
    void* reserved1 = nullptr;
    ModuleCallback dispatch = nullptr;
};

// module_init_entry (reason, out interface, 0, 0, host callback, 0, 0): reason 0 loads, 1 unloads. This is the
// form of the modules built into the program.
using ModuleInitEntry = std::uint32_t (*)(std::uint32_t reason, ModuleInterface* out, std::uint64_t, std::uint64_t,
                                          ModuleCallback host, std::uint64_t, std::uint64_t);

// The entry of a module loaded from its own shared object: (reason, slot, third, fourth, host callback, flags,
// module handle). The slot points to the interface pointer that stood before the module: the module takes the
// dispatch of that interface as the routine it passes core messages (3000-3999) to, or the host when the slot holds
// null, and then points the slot at its own interface. The handle is the module's core handle, which it passes
// with 3022, 3032 and 3033.
using LibraryModuleInitEntry = std::uint32_t (*)(std::uint32_t reason, ModuleInterface** slot, std::uint64_t third,
                                                 std::uint64_t fourth, ModuleCallback host, std::uint32_t flags,
                                                 std::uint64_t handle);

constexpr std::uint32_t kArgumentArrayFlag = 0x80000000u;

namespace status
{
constexpr std::uint32_t kSuccess = 0;
constexpr std::uint32_t kLastSuccess = 2999;
constexpr std::uint32_t kAlreadyLoaded = 3104;
constexpr std::uint32_t kFailure = 5000;
constexpr std::uint32_t kNotHandled = 7000;
constexpr std::uint32_t kOutOfMemory = 7002;
constexpr std::uint32_t kReadFailed = 7004;
constexpr std::uint32_t kWriteFailed = 7005;
constexpr std::uint32_t kSeekFailed = 7008;
constexpr std::uint32_t kBufferTooSmall = 7009;
constexpr std::uint32_t kInvalidArgument = 7010;
constexpr std::uint32_t kConversionFailed = 7013;
constexpr std::uint32_t kNotTrusted = 7014;
constexpr std::uint32_t kNoDispatch = 7015;
constexpr std::uint32_t kFileNotFound = 7016;
constexpr std::uint32_t kAccessDenied = 7018;
constexpr std::uint32_t kSharingViolation = 7019;
constexpr std::uint32_t kPathNotFound = 7020;
constexpr std::uint32_t kUnknownCodePage = 7028;
}  // namespace status

inline bool succeeded(std::uint32_t code) noexcept
{
    return code <= status::kLastSuccess;
}

// Messages of the framework core.
namespace core_message
{
constexpr std::uint32_t kApplyPackage = 3011;
constexpr std::uint32_t kOpenHandle = 3018;
constexpr std::uint32_t kCloseHandle = 3020;
constexpr std::uint32_t kGetDispatch = 3021;
constexpr std::uint32_t kGetInfo = 3022;
constexpr std::uint32_t kSetModulesDirectory = 3023;
constexpr std::uint32_t kGetNumbers = 3029;
// 3032 lends a resource block; its one layout, for data modules and for the resource module alike:
//   slot 0  core handle of the instance
//   slot 1  LCID (u32): the language of a block of a text container; 0 for a data module's resources
//   slot 2  resource id (u32): a data module's resource number, or a container block's family << 8 | sub
//   slot 3  out const std::uint8_t*: the block, valid until it is given back with 3033
//   slot 4  out std::uint64_t* (may be null): the block's size in bytes
// A caller that wants the size passes the address of a full 64-bit word; the core writes nothing else.
constexpr std::uint32_t kLendResource = 3032;
constexpr std::uint32_t kReleaseResource = 3033;
constexpr std::uint32_t kTakeOver = 3039;
}  // namespace core_message

// Messages every module instance may receive.
namespace module_message
{
constexpr std::uint32_t kReplaceInstance = 60001;
constexpr std::uint32_t kKeepRunning = 60006;
}  // namespace module_message

// What a module file is, as the core tells it from the file's header (the first number of 3029).
namespace package_kind
{
constexpr std::uint32_t kCode = 1;
constexpr std::uint32_t kData = 2;
constexpr std::uint32_t kCore = 3;
constexpr std::uint32_t kLibrary = 4;
}  // namespace package_kind

// The platform of every module file built for this program, unless its header names another one.
constexpr std::uint32_t kThisModulePlatform = 1;

// Resources of a module file that carries its own code: the shared object and its text container.
namespace module_resource
{
constexpr std::uint32_t kSharedObject = 0x45444F43;   // "CODE"
constexpr std::uint32_t kTextContainer = 0x43525352;  // "RSRC"
}  // namespace module_resource

// Open flags of message 3018.
namespace open_flag
{
constexpr std::uint32_t kDataModule = 0x40;
// With a file path: only the file's header is read (no code runs, so the file need not be trusted), for its
// package kind and platform (3029) and its type name, version text and build (3022).
constexpr std::uint32_t kByFile = 0x900;
constexpr std::uint32_t kProbe = 0x2800;
}  // namespace open_flag

// A text a module returns into memory that the host frees through the allocator table.
struct ModuleAllocator
{
    void* reserved = nullptr;
    void* (*allocate)(std::uint64_t size) = nullptr;
    void (*free)(void* pointer) = nullptr;
};

template <typename Char>
struct ModuleString
{
    static constexpr std::uint64_t kInlineBytes = 16;
    static constexpr std::uint64_t kInlineCapacity = kInlineBytes / sizeof(Char) - 1;

    union
    {
        Char inlineText[kInlineBytes / sizeof(Char)];
        Char* heapText;
    };
    std::uint64_t length = 0;
    std::uint64_t capacity = kInlineCapacity;
    const ModuleAllocator* allocator = nullptr;

    ModuleString() : inlineText{} {}
    const Char* data() const noexcept { return capacity > kInlineCapacity ? heapText : inlineText; }
    // A module tells how long its text is: a length beyond the storage it filled would read past that storage.
    bool lengthFits() const noexcept
    {
        return length <= capacity && (capacity <= kInlineCapacity || heapText != nullptr || length == 0);
    }
};

using WideModuleString = ModuleString<char16_t>;
using NarrowModuleString = ModuleString<char>;

}  // namespace korvan_modules_framework
