#include "settings/config.h"

#include "framework/error.h"
#include "settings/app_folder.h"
#include "settings/config_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace kolvex {

namespace {

// What the first start writes. The pretty form that save_config writes ends in a line feed;
// this one does not, and both read the same.
constexpr std::string_view default_text = "muted = false";

std::string os_error(int error)
{
    return std::generic_category().message(error);
}

[[noreturn]] void stop(std::string_view message, const std::string& cause)
{
    throw fw::Stop(std::string(message) + ": " + cause);
}

// A file descriptor that is closed when it goes out of scope, unless close() took it first.
class File {
public:
    explicit File(int fd)
        : m_fd(fd)
    {
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool is_open() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // Returns the OS error of the close, or 0. After a write, a failure here can be the
    // write's own (a file system may report a full disk only now).
    int close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

// A settings file is a line or two. Past this size it is something else (a link to a device
// that never ends, say), and reading on would only fill the memory until the program fails.
constexpr std::size_t MAX_SETTINGS_BYTES = 1 << 20;

// Reads to the end of the file into `text`; returns the OS error, or 0.
int read_all(const File& file, std::string& text)
{
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(file.fd(), buffer, sizeof buffer);
        if (count == 0)
            return 0;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (text.size() + static_cast<std::size_t>(count) > MAX_SETTINGS_BYTES)
            return EFBIG;
        text.append(buffer, static_cast<std::size_t>(count));
    }
}

// Writes all of `text`, going on after short writes; returns the OS error, or 0.
int write_all(const File& file, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t count = ::write(file.fd(), text.data(), text.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        text.remove_prefix(static_cast<std::size_t>(count));
    }
    return 0;
}

// How writing a whole file went: the OS error, or 0, and whether it came from opening the file.
struct WriteResult {
    int error = 0;
    bool at_open = false;
};

// Writes all of `text` into the file at `path`, made or emptied first, and closes it.
WriteResult write_file(const std::filesystem::path& path, std::string_view text)
{
    File file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file.is_open())
        return WriteResult { .error = errno, .at_open = true };
    if (const int error = write_all(file, text))
        return WriteResult { .error = error };
    return WriteResult { .error = file.close() };
}

std::error_code remove_file(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::remove(path, error);
    return error;
}

std::string read_existing(const std::filesystem::path& path)
{
    File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.is_open())
        stop("Could not open config file", os_error(errno));
    std::string text;
    if (const int error = read_all(file, text))
        stop("Could not read config file", os_error(error));
    if (const auto bad = first_invalid_utf8(text))
        stop("Could not read config file", "invalid UTF-8 at byte " + std::to_string(*bad));
    file.close();
    return text;
}

std::string create_default(const std::filesystem::path& folder, const std::filesystem::path& path)
{
    std::error_code folder_error;
    std::filesystem::create_directories(folder, folder_error);
    if (folder_error)
        stop("Could not create config directory", folder_error.message());
    if (const WriteResult written = write_file(path, default_text); written.error != 0)
        stop(written.at_open ? "Could not create config file" : "Could not write to config file", os_error(written.error));
    return std::string(default_text);
}

}

std::filesystem::path settings_folder()
{
    return user_config_folder(AppInfo { .name = "Dunvorax", .author = "Vendol" });
}

Config load_config()
{
    return load_config(remove_file);
}

Config load_config(const FileRemover& remove_file)
{
    std::filesystem::path folder;
    try {
        folder = settings_folder();
    } catch (const fw::Error& error) {
        stop("Could not find config folder", error.what());
    }
    const std::filesystem::path path = folder / "config.toml";

    // Anything at the path counts, a folder too; a path that cannot even be looked at
    // (a loop of links, say) counts as missing, and creating the file then reports why.
    std::error_code unknown;
    const std::string text = std::filesystem::exists(path, unknown) ? read_existing(path) : create_default(folder, path);

    std::string parse_error;
    if (const std::optional<Config> config = parse_config_text(text, &parse_error))
        return *config;

    // A file that is not a valid Config can only be repaired by starting over with the default.
    if (const std::error_code removal = remove_file(path))
        throw fw::Stop("Could not parse config file. " + parse_error + ": " + removal.message());
    throw fw::Stop("Could not parse config file. It has been deleted now, try running the program again.");
}

void save_config(const Config& config)
{
    const std::string text = config_text(config);
    const std::filesystem::path path = settings_folder() / "config.toml";
    // The settings folder is not made again here: if it has gone, the save fails.
    if (const WriteResult written = write_file(path, text); written.error != 0)
        throw fw::Error(os_error(written.error));
}

}
