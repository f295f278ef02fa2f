#pragma once

#include <filesystem>
#include <functional>
#include <system_error>

namespace kolvex {

// What is kept between runs.
struct Config {
    bool muted = false;
};

// The settings folder, "Dunvorax" under the user's configuration home. Creates the
// configuration home when it is missing, never the settings folder itself. Throws fw::Error.
std::filesystem::path settings_folder();

// Reads config.toml, writing the default text first (whole or not at all, as save_config
// does) when there is none. A FIFO there is refused at once instead of waited on. Stops the
// program (fw::Stop) on failure; an unparsable file is deleted before the stop, unless another
// process holds a lock on it. Waits for another copy of the game writing the file over, and
// no more than 20 ms for anyone else's lock.
Config load_config();

// How load_config deletes an unparsable file: returns the error, or none when the file is
// gone. The overload exists so that tests can make the deletion fail, which nothing on a
// writable disk does for the superuser.
using FileRemover = std::function<std::error_code(const std::filesystem::path&)>;
Config load_config(const FileRemover& remove_file);

// Replaces config.toml whole: the text goes into a new file beside it, which then takes its
// name, so that the file holds the old text or the new at every moment. A link there stays a
// link, and the file it leads to is replaced. A file with other names too, in a folder that
// lets us make nothing, or on a full disk is written over instead, so that every moment it
// still reads as the old setting or the new, whatever its size. A file that may not be opened
// for writing is not saved to. Throws fw::Error on failure.
void save_config(const Config& config);

}
