#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform
{

// One reply text the console library produced; released by the library's own release function, once.
class ReplyText
{
public:
    using Release = void (*)(char*);

    ReplyText() = default;
    ReplyText(ReplyText&& other) noexcept;
    ReplyText& operator=(ReplyText&& other) noexcept;
    ReplyText(const ReplyText&) = delete;
    ReplyText& operator=(const ReplyText&) = delete;
    ~ReplyText() { reset(); }

    // Releases the text held so far, then keeps the new one.
    void reset(char* text = nullptr, Release release = nullptr) noexcept;
    const char* text() const noexcept { return m_text; }
    bool empty() const noexcept { return m_text == nullptr; }

private:
    char* m_text = nullptr;
    Release m_release = nullptr;
};

// The loaded console server library: one JSON request in, one JSON reply out. Not thread-safe.
class ITalisoPlugin
{
public:
    // De-initialises and unloads the library. Replies must be released before.
    virtual ~ITalisoPlugin() = default;
    // The library's status, 0 when it handled the request; without a holder the reply is released at once.
    virtual std::uint32_t processRequest(const std::string& request, ReplyText* reply) = 0;
    // The library's file version packed as major | minor << 16 | build << 32 | revision << 48; 0 when unknown.
    virtual std::uint64_t libraryVersion() const = 0;
};

// The library's file name on this platform.
inline constexpr const char* kTalisoLibraryFileName = "libBrokwire.so";

// Loads the library from `directory` (relative to the program's folder), or from the program's folder when
// no directory is given, and initialises it. Throws std::system_error when it cannot be loaded or lacks an
// export. `programDirectory` is the running program's folder unless a test names another.
std::unique_ptr<ITalisoPlugin>
loadTalisoPlugin(const std::optional<std::string>& directory,
                 const std::optional<std::filesystem::path>& programDirectory = std::nullopt);

}  // namespace platform
