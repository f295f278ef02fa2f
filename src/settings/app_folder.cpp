/*
 * Finds the configuration folder from the environment first and the account database last. The
 * folder lookup builds on the home lookup, which turns to the account entry only when neither
 * variable gives a usable path. Nothing is cached, so each call reads the environment again.
 */
#include "settings/app_folder.h"

#include "framework/error.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace kolvex {

namespace {

std::filesystem::path account_home()
{
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
    passwd entry {};
    passwd* found = nullptr;
    int error = 0;
    // ERANGE means the entry's strings did not fit, so 4096 bytes become 8192 and so on.
    while ((error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (error != 0)
        throw fw::Error("could not look up the home directory: " + std::generic_category().message(error));
    // A user without an entry gives error 0 and a null result.
    if (!found || !entry.pw_dir || entry.pw_dir[0] == '\0')
        throw fw::Error("no home directory found");
    // Copied into the path before the buffer holding the string goes.
    return entry.pw_dir;
}

}

std::filesystem::path user_config_home()
{
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) {
        std::filesystem::path configured(xdg);
        // An empty value is not absolute either, so it falls through to HOME.
        if (configured.is_absolute())
            return configured;
    }
    // An empty HOME names no folder at all; taken as it is, it would put the settings under
    // whatever folder the game was started from.
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".config";
    return account_home() / ".config";
}

std::filesystem::path user_config_folder(const AppInfo& app)
{
    // Checked before any folder is made.
    if (app.name.empty() || app.author.empty())
        throw fw::Error("invalid app name or author");
    const std::filesystem::path home = user_config_home();
    std::error_code error;
    std::filesystem::create_directories(home, error);
    if (error)
        throw fw::Error(error.message());
    return home / app.name;
}

}
