#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace web
{

// Files that a settings save replaces, written beside their targets while the save is checked and put in
// place only when it is stored. A target is never removed before its new content is complete on disk:
// apply() renames each new file over its target, keeping the earlier content aside until finish() drops
// it or rollback() puts it back. Files that were never applied are removed when the object goes.
class StagedFiles
{
public:
    StagedFiles() = default;
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // Writes the bytes into a new private file in the target's folder. `replaced`: a file that the new one
    // takes the place of under another name, removed by finish(). False when the file cannot be written.
    bool stage(const std::filesystem::path& target, std::string_view bytes,
               std::optional<std::filesystem::path> replaced = std::nullopt);

    bool empty() const noexcept { return m_files.empty(); }
    // Puts every staged file in place, in order; when one cannot be, puts back those before and returns
    // false.
    bool apply();
    // Undoes apply().
    void rollback() noexcept;
    // After apply(): drops the earlier contents and the replaced files. Returns the replaced files that
    // could not be removed.
    std::vector<std::filesystem::path> finish();

private:
    struct File
    {
        std::filesystem::path target;
        std::filesystem::path staged;
        std::optional<std::filesystem::path> replaced;
        std::optional<std::filesystem::path> previous;
        bool applied = false;
    };

    static std::filesystem::path privateNameBeside(const std::filesystem::path& target, std::string_view purpose);

    std::vector<File> m_files;
};

}  // namespace web
