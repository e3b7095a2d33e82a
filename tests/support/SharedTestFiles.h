#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

namespace vqtest
{

// Files that the tests of one build make alike and that cost seconds to make (keys, signed samples): the first
// test process to ask makes them in the build folder, holding a lock that the others wait on, and every later one
// finds them there. The folder's name carries a digest of the recipe (the text of what makes them), so that a
// changed maker makes them anew. Tests copy what they change: the folder is shared.
inline std::filesystem::path sharedTestFiles(const std::string& name, const std::string& recipe,
                                             const std::function<void(const std::filesystem::path&)>& make)
{
    const std::filesystem::path root = std::filesystem::path(VQ_BINARY_DIR) / "tests" / "shared-files";
    std::filesystem::create_directories(root);
    const std::string stem = fmt::format("{}-{:016x}", name, std::hash<std::string>{}(recipe));
    const std::filesystem::path folder = root / stem;
    const std::filesystem::path done = folder / ".complete";

    // The lock goes with the descriptor, however the process ends.
    const int fd = ::open((root / (stem + ".lock")).c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0)
        throw std::runtime_error("cannot open the lock of " + folder.string());
    struct Unlock
    {
        int fd;
        ~Unlock() { ::close(fd); }
    } unlock{fd};
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR)
            throw std::runtime_error("cannot lock " + folder.string());
    if (std::filesystem::exists(done))
        return folder;
    // What a maker that failed or was killed left is made again.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    make(folder);
    std::ofstream(done) << recipe.size() << "\n";
    if (!std::filesystem::exists(done))
        throw std::runtime_error("cannot mark " + folder.string() + " as made");
    return folder;
}

// The regular files of the folder, subfolders included, copied into target; what target held of the same names is
// replaced. The mark of a made folder stays behind.
inline void copySharedTestFiles(const std::filesystem::path& folder, const std::filesystem::path& target)
{
    std::filesystem::create_directories(target);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    {
        const std::filesystem::path relative = entry.path().lexically_relative(folder);
        if (relative == ".complete")
            continue;
        if (entry.is_directory())
            std::filesystem::create_directories(target / relative);
        else
            std::filesystem::copy_file(entry.path(), target / relative,
                                       std::filesystem::copy_options::overwrite_existing);
    }
}

// The whole text of a file, for a recipe; empty when it cannot be read.
inline std::string sharedTestFilesSource(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace vqtest
