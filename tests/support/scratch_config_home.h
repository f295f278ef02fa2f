#pragma once

// A configuration home of its own: a fresh temporary folder with a home directory in it, HOME
// pointing there, and XDG_CONFIG_HOME either pointing at a folder beside it or unset. Both are
// put back and the folder removed when the scratch home goes.

#include "support/environment.h"
#include "support/scratch_folder.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kolvex::test {

class ScratchConfigHome {
public:
    // Where XDG_CONFIG_HOME leads: to a folder of its own ("config", not made until something
    // makes it), or nowhere, so that the settings go under the home's ".config".
    enum class Xdg { set, unset };

    // Throws std::runtime_error when no temporary folder can be made.
    explicit ScratchConfigHome(Xdg xdg = Xdg::set);
    ScratchConfigHome(const ScratchConfigHome&) = delete;
    ScratchConfigHome& operator=(const ScratchConfigHome&) = delete;
    ~ScratchConfigHome();

    // The folder every path of the scratch home lies under.
    const std::filesystem::path& root() const { return m_root.path(); }
    std::filesystem::path home() const { return root() / "home"; }
    // The configuration home the game looks in.
    std::filesystem::path config_home() const;
    // The game's settings folder and file in it.
    std::filesystem::path settings_folder() const { return config_home() / "Dunvorax"; }
    std::filesystem::path config_file() const { return settings_folder() / "config.toml"; }

    // Puts `bytes` into config.toml, making the settings folder first.
    void write_config(std::string_view bytes) const;
    // The bytes of config.toml, or nothing when there is no such file.
    std::optional<std::string> config_text() const;

private:
    Xdg m_xdg;
    ScratchFolder m_root { "kolvex-home" };
    ScopedEnv m_env;
};

// The exact bytes of a file, or nothing when there is no regular file at `path`.
std::optional<std::string> file_bytes(const std::filesystem::path& path);
// Writes the file whole; throws std::runtime_error when it cannot.
void write_bytes(const std::filesystem::path& path, std::string_view bytes);

}
