#include "settings/config.h"

#include "framework/error.h"
#include "settings/app_folder.h"
#include "settings/config_text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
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

// How writing a whole file went: the OS error, or 0, and whether it came from making the file
// or giving it its name (as against writing its text).
struct WriteResult {
    int error = 0;
    bool at_open = false;
};

// Follows links from `path` to the name they lead to at last, which is no link or is missing.
// Returns the OS error, ELOOP for a chain of links too long, or 0.
int follow_links(std::filesystem::path& path)
{
    constexpr int MAX_LINKS = 40;
    for (int links = 0; links < MAX_LINKS; ++links) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(status.st_mode))
            return 0;
        std::error_code error;
        const std::filesystem::path link = std::filesystem::read_symlink(path, error);
        if (error)
            return error.value();
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return ELOOP;
}

// Writes `text` into the file at `path`, made or emptied first, and closes it. Opening does not
// wait: a FIFO is refused the way the system refuses a socket (ENXIO), a device is written to.
WriteResult write_in_place(const std::filesystem::path& path, std::string_view text)
{
    File file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666));
    if (!file.is_open())
        return WriteResult { .error = errno, .at_open = true };
    struct stat status {};
    if (::fstat(file.fd(), &status) != 0)
        return WriteResult { .error = errno, .at_open = true };
    if (S_ISFIFO(status.st_mode))
        return WriteResult { .error = ENXIO, .at_open = true };
    if (const int error = write_all(file, text))
        return WriteResult { .error = error };
    return WriteResult { .error = file.close() };
}

// A save's text goes first into a file of its own beside the settings file: ".config.toml.save-"
// and eight random letters and digits. The name is the same length wherever a link leads, so
// that a target with a long name of its own still leaves room for it. The reader opens
// config.toml only, so such a file, left by a save that was killed, is never read; the next
// save clears it away. While a save is going on it holds a lock on its file, so that another
// copy of the game never clears away a file still in use.
constexpr std::string_view SAVE_PREFIX = ".config.toml.save-";
constexpr std::size_t SAVE_SUFFIX_LENGTH = 8;
constexpr std::string_view SAVE_SUFFIX_CHARACTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

bool is_save_file_name(std::string_view name)
{
    if (!name.starts_with(SAVE_PREFIX) || name.size() != SAVE_PREFIX.size() + SAVE_SUFFIX_LENGTH)
        return false;
    return name.substr(SAVE_PREFIX.size()).find_first_not_of(SAVE_SUFFIX_CHARACTERS) == std::string_view::npos;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The name still leads to the file that `fd` has open.
bool still_named(int fd, const std::filesystem::path& path)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && same_file(opened, named);
}

// Makes a new, locked file of a save in `folder`; sets `path` to it. The kernel gives it
// 0666 less the umask, as any new file of ours.
int create_save_file(const std::filesystem::path& folder, std::filesystem::path& path)
{
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, SAVE_SUFFIX_CHARACTERS.size() - 1);
    constexpr int ATTEMPTS = 100;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        std::string name(SAVE_PREFIX);
        for (std::size_t i = 0; i < SAVE_SUFFIX_LENGTH; ++i)
            name += SAVE_SUFFIX_CHARACTERS[pick(random)];
        path = folder / name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -errno;
        }
        // Another copy clearing leftovers may have taken the lock first; then it removes this
        // file, and the save tries another name. Where the file system has no locks, saves go
        // on unlocked and leftovers are never cleared.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            continue;
        }
        if (!still_named(fd, path)) {
            ::close(fd);
            continue;
        }
        return fd;
    }
    return -EEXIST;
}

// Removes the files that earlier saves left in `folder`, when no save holds them. Where the
// folder lets us remove nothing, they stay, as harmless as before.
void clear_leftovers(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::filesystem::path path = entries->path();
        if (!is_save_file_name(path.filename().string()))
            continue;
        File file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!file.is_open() || ::flock(file.fd(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (still_named(file.fd(), path))
            ::unlink(path.c_str());
    }
}

// Flushes the folder's entries, so that a rename survives a crash of the machine. A file
// system that cannot do this is no reason to fail a save that has already taken place.
void sync_folder(const std::filesystem::path& folder)
{
    File file(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (file.is_open())
        ::fsync(file.fd());
}

// Gives the new file `fd` the mode and owner of `existing`. An owner or a mode we may not set
// (EPERM: the file belongs to someone else; EINVAL: an owner this system cannot name) leaves
// the file with the usual ones, which is no reason to lose the save; any other failure is the
// disk's, and fails it. Returns the OS error, or 0.
int take_over_mode_and_owner(int fd, const struct stat& existing)
{
    const auto refused = [](int error) { return error == EPERM || error == EINVAL; };
    struct stat created {};
    if (::fstat(fd, &created) != 0)
        return errno;
    if (created.st_uid != existing.st_uid || created.st_gid != existing.st_gid) {
        if (::fchown(fd, existing.st_uid, existing.st_gid) != 0 && !refused(errno))
            return errno;
    }
    // After the owner: a change of owner may clear the set-user and set-group bits.
    if ((created.st_mode & 07777) != (existing.st_mode & 07777)) {
        if (::fchmod(fd, existing.st_mode & 07777) != 0 && !refused(errno))
            return errno;
    }
    return 0;
}

// Writes `text` into a new file beside `target`, flushes it to the disk and renames it over
// `target`, so that the name leads to the old text or to the new and never to anything in
// between. `existing` is the file there now, whose mode and owner the new one takes over.
WriteResult write_beside(const std::filesystem::path& target, std::string_view text, const struct stat* existing)
{
    const std::filesystem::path folder = target.parent_path();
    std::filesystem::path path;
    const int fd = create_save_file(folder, path);
    if (fd < 0)
        return WriteResult { .error = -fd, .at_open = true };
    File file(fd);
    const auto fail = [&](int error, bool at_open) {
        ::unlink(path.c_str());
        return WriteResult { .error = error, .at_open = at_open };
    };

    if (existing) {
        if (const int error = take_over_mode_and_owner(file.fd(), *existing))
            return fail(error, true);
    }
    if (const int error = write_all(file, text))
        return fail(error, false);
    if (::fsync(file.fd()) != 0)
        return fail(errno, false);
    // The lock is held until the file has its new name, so no clearing of leftovers takes it.
    if (::rename(path.c_str(), target.c_str()) != 0)
        return fail(errno, true);
    file.close();
    sync_folder(folder);
    clear_leftovers(folder);
    return WriteResult {};
}

// Waits a while for the lock on the settings file that another copy of the game holds while
// it writes the file in place: `operation` LOCK_EX to write it, so that two such writes never
// mix, LOCK_SH to read it, so that a start never reads the file between the new text and the
// cut to its length (a read then can see the old length over the new text and a zero byte
// where the cut went). A lock that some other program keeps longer does not hold the game up
// for good: it goes on without.
void wait_for_lock(const File& file, int operation)
{
    constexpr int ATTEMPTS = 200;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        if (::flock(file.fd(), operation | LOCK_NB) == 0 || errno != EWOULDBLOCK)
            return;
        ::usleep(5000);
    }
}

// Writes `text` at the start of the file, going on after short writes; returns the OS
// error, or 0.
int write_at_start(const File& file, std::string_view text)
{
    off_t offset = 0;
    while (!text.empty()) {
        const ssize_t count = ::pwrite(file.fd(), text.data(), text.size(), offset);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        text.remove_prefix(static_cast<std::size_t>(count));
        offset += count;
    }
    return 0;
}

// Writes `text` over the settings file that `file` has open for writing, for where no new file
// can take its name: every name of a file with several sees the new text, a folder that lets
// us write the file but make nothing beside it keeps it, and a full disk has the file's own
// room. The file is not emptied first: the text goes over the old one, padded with line feeds
// to the old length, in one write, and only then is the file cut to the text. A save killed
// at any moment leaves the old text, the new one followed by blank lines or the new one, and
// all of them read back as one of the two settings. (An old file of more than a page may in
// principle be written in pieces; a settings file is a line.)
WriteResult overwrite(File& file, std::string_view text, const std::filesystem::path& folder)
{
    wait_for_lock(file, LOCK_EX);
    struct stat status {};
    if (::fstat(file.fd(), &status) != 0)
        return WriteResult { .error = errno };
    std::string padded(text);
    const auto old_size = static_cast<std::size_t>(std::max<off_t>(status.st_size, 0));
    if (old_size > padded.size())
        padded.append(std::min(old_size, MAX_SETTINGS_BYTES) - padded.size(), '\n');
    if (const int error = write_at_start(file, padded))
        return WriteResult { .error = error };
    if (::ftruncate(file.fd(), static_cast<off_t>(text.size())) != 0)
        return WriteResult { .error = errno };
    if (::fsync(file.fd()) != 0)
        return WriteResult { .error = errno };
    if (const int error = file.close())
        return WriteResult { .error = error };
    clear_leftovers(folder);
    return WriteResult {};
}

// Puts `text` into the settings file at `path`, whole or not at all. A link there stays a link;
// the file it leads to gets the text. The file is replaced by a new one where it can be, and
// otherwise written over (see overwrite); a device has its text written in place and a FIFO is
// refused, as there is no file to replace. Saving does what opening the file for writing
// does: a file that may not be written (mode 0444 for a normal user, say) is not replaced
// either, and the save fails with the error of that opening.
WriteResult write_file(const std::filesystem::path& path, std::string_view text)
{
    std::filesystem::path target = path;
    if (const int error = follow_links(target))
        return WriteResult { .error = error, .at_open = true };
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return WriteResult { .error = EISDIR, .at_open = true };
    if (exists && !S_ISREG(existing.st_mode))
        return write_in_place(target, text);
    if (!exists)
        return write_beside(target, text, nullptr);

    File file(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.is_open())
        return WriteResult { .error = errno, .at_open = true };
    if (::fstat(file.fd(), &existing) != 0)
        return WriteResult { .error = errno, .at_open = true };
    if (!S_ISREG(existing.st_mode)) {
        // Swapped for something else since: treated as that.
        file.close();
        return write_in_place(target, text);
    }
    const std::filesystem::path folder = target.parent_path();
    // A replaced file would leave its other names with the old text.
    if (existing.st_nlink > 1)
        return overwrite(file, text, folder);

    const WriteResult written = write_beside(target, text, &existing);
    // A folder that lets us make or rename nothing in it (mode 555, say, or a sticky one
    // where the file is someone else's), or a full disk that has no room for a new file but
    // still the room of the old one, which the text fits into as it did before: there, and
    // only there, the old file is written over.
    const bool not_replaceable = written.error == EACCES || written.error == EPERM;
    const bool no_room = written.error == ENOSPC || written.error == EDQUOT;
    if (not_replaceable || no_room)
        return overwrite(file, text, folder);
    return written;
}

std::error_code remove_file(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::remove(path, error);
    return error;
}

std::string read_existing(const std::filesystem::path& path)
{
    // Opening does not wait, for a FIFO say; anything but a plain file is read without waiting
    // too, so that a terminal or the like gives an error instead of hanging the start.
    File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.is_open())
        stop("Could not open config file", os_error(errno));
    struct stat status {};
    if (::fstat(file.fd(), &status) != 0)
        stop("Could not read config file", os_error(errno));
    // A FIFO holds no settings: reading it waits for a writer, or finds it empty and would
    // take that for a broken file. It is refused as the system refuses a socket.
    if (S_ISFIFO(status.st_mode))
        stop("Could not open config file", os_error(ENXIO));
    if (S_ISREG(status.st_mode)) {
        ::fcntl(file.fd(), F_SETFL, ::fcntl(file.fd(), F_GETFL) & ~O_NONBLOCK);
        wait_for_lock(file, LOCK_SH);
    }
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
