#pragma once

// The per-user application folder lookup, for the user-configuration kind of folder, as the
// XDG base-directory rules have it on Linux.

#include <filesystem>
#include <string_view>

namespace kolvex {

// Whose folder is looked up. On Linux only the name makes the path; the author is kept
// because the record is refused without one.
struct AppInfo {
    std::string_view name;
    std::string_view author;
};

// The user's configuration home: XDG_CONFIG_HOME when it is set and absolute (a relative one
// is invalid and ignored), otherwise ".config" in the home folder, which is HOME or, when HOME
// is not set or empty, the account's home directory. Creates nothing. Throws fw::Error when there is
// no home directory to be found.
std::filesystem::path user_config_home();

// The configuration home, then the application's folder. Creates the configuration home
// with its parents when it is missing, never the application's folder. Throws fw::Error when
// the record has an empty name or author, or the configuration home cannot be made.
std::filesystem::path user_config_folder(const AppInfo& app);

}
