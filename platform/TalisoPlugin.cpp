#include "platform/TalisoPlugin.h"

#include <dlfcn.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace platform
{

namespace
{

using ProcessRequest = std::uint32_t (*)(const char*, char**);
using FreeReply = void (*)(char*);
using DeinitLib = void (*)();
using InitLib = void (*)();
using InitLibEx = void (*)(const char*);
// A Linux library has no version resource: the stand-in exports its file version instead.
using FileVersion = std::uint64_t (*)();

struct ModuleClose
{
    void operator()(void* module) const noexcept { dlclose(module); }
};
using ModuleHandle = std::unique_ptr<void, ModuleClose>;

template <typename Function>
Function bind(void* module, const char* name)
{
    dlerror();
    void* symbol = dlsym(module, name);
    if (symbol == nullptr)
        throw std::system_error(std::make_error_code(std::errc::function_not_supported),
                                std::string("failed to find '") + name + "' in library 'Brokwire'");
    return reinterpret_cast<Function>(symbol);
}

std::filesystem::path programFolder()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : program.parent_path();
}

class TalisoPluginImpl : public ITalisoPlugin
{
public:
    TalisoPluginImpl(ModuleHandle module, ProcessRequest process, FreeReply release, DeinitLib deinit,
                     std::uint64_t version)
        : m_module(std::move(module)), m_process(process), m_free(release), m_deinit(deinit), m_version(version)
    {
    }

    ~TalisoPluginImpl() override
    {
        m_deinit();
        m_module.reset();
    }

    std::uint32_t processRequest(const std::string& request, ReplyText* reply) override
    {
        char* text = nullptr;
        const std::uint32_t status = m_process(request.c_str(), &text);
        if (reply != nullptr)
            reply->reset(text, m_free);
        else if (text != nullptr)
            m_free(text);
        return status;
    }

    std::uint64_t libraryVersion() const override { return m_version; }

private:
    ModuleHandle m_module;
    ProcessRequest m_process;
    FreeReply m_free;
    DeinitLib m_deinit;
    std::uint64_t m_version;
};

}  // namespace

ReplyText::ReplyText(ReplyText&& other) noexcept
    : m_text(std::exchange(other.m_text, nullptr)), m_release(std::exchange(other.m_release, nullptr))
{
}

ReplyText& ReplyText::operator=(ReplyText&& other) noexcept
{
    if (this != &other)
        reset(std::exchange(other.m_text, nullptr), std::exchange(other.m_release, nullptr));
    return *this;
}

void ReplyText::reset(char* text, Release release) noexcept
{
    if (m_text != nullptr && m_release != nullptr)
        m_release(m_text);
    m_text = text;
    m_release = release;
}

std::unique_ptr<ITalisoPlugin> loadTalisoPlugin(const std::optional<std::string>& directory,
                                                const std::optional<std::filesystem::path>& programDirectory)
{
    std::filesystem::path path = directory ? std::filesystem::path(*directory) / kTalisoLibraryFileName
                                           : std::filesystem::path(kTalisoLibraryFileName);
    if (path.is_relative())
        path = programDirectory.value_or(programFolder()) / path;

    errno = 0;
    ModuleHandle module(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!module)
        throw std::system_error(errno != 0 ? errno : ENOENT, std::system_category(),
                                "failed to load library 'Brokwire'");

    // Any failure from here on releases the module with the handle.
    const auto process = bind<ProcessRequest>(module.get(), "taliso_process_request");
    const auto deinit = bind<DeinitLib>(module.get(), "taliso_deinit_lib");
    const auto release = bind<FreeReply>(module.get(), "taliso_free");
    std::uint64_t version = 0;
    if (void* symbol = dlsym(module.get(), "taliso_file_version"))
        version = reinterpret_cast<FileVersion>(symbol)();
    if (directory)
        bind<InitLibEx>(module.get(), "taliso_init_lib_ex")(directory->c_str());
    else
        bind<InitLib>(module.get(), "taliso_init_lib")();
    return std::make_unique<TalisoPluginImpl>(std::move(module), process, release, deinit, version);
}

}  // namespace platform
