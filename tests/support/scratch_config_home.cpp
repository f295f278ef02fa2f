/*
 * Points the configuration variables into a temporary folder and reads or writes the settings file
 * there. The paths are worked out from the folder and the chosen mode, not from the environment.
 */
#include "support/scratch_config_home.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace kolvex::test {

ScratchConfigHome::ScratchConfigHome(Xdg xdg)
    : m_xdg(xdg)
{
    // m_root is already built here, so only the last path level is missing.
    std::filesystem::create_directory(home());
    m_env.set("HOME", home().string());
    if (xdg == Xdg::set)
        m_env.set("XDG_CONFIG_HOME", config_home().string());
    else
        m_env.unset("XDG_CONFIG_HOME");
}

// Members go in reverse order of declaration: m_env restores the variables before m_root removes
// the folder.
ScratchConfigHome::~ScratchConfigHome() = default;

std::filesystem::path ScratchConfigHome::config_home() const
{
    return m_xdg == Xdg::set ? root() / "config" : home() / ".config";
}

void ScratchConfigHome::write_config(std::string_view bytes) const
{
    std::filesystem::create_directories(settings_folder());
    write_bytes(config_file(), bytes);
}

std::optional<std::string> ScratchConfigHome::config_text() const { return file_bytes(config_file()); }

std::optional<std::string> file_bytes(const std::filesystem::path& path)
{
    // A folder at this path also counts as no file, while an empty file gives an empty string.
    if (!std::filesystem::is_regular_file(path))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.good())
        throw std::runtime_error("could not write " + path.string());
}

}
