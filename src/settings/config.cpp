#include "settings/config.h"

#include "framework/error.h"
#include "settings/app_folder.h"
#include "settings/config_text.h"
#include "settings/overwrite_plan.h"
#include "settings/save_pauses.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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
    File(File&& other) noexcept
        : m_fd(other.release())
    {
    }
    File& operator=(File&& other) noexcept
    {
        if (this != &other) {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = other.release();
        }
        return *this;
    }
    ~File()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool is_open() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // Hands the descriptor over to the caller, who closes it.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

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

// Where a file lies: a handle on its folder and its name there. Everything a save does goes
// through the handle, so that a name beside the file that is longer than the file's own (the
// save's new file) never makes a path longer than the system takes.
struct Place {
    File folder { -1 };
    std::string name;
};

// Opens `folder`, relative to `at` unless it is absolute, as a handle for the calls below.
int open_folder(int at, const std::string& folder, File& handle)
{
    const int fd = ::openat(at, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    handle = File(fd);
    return 0;
}

// Finds where `path` leads: links are followed, each from the folder it lies in, to the name
// that is no link or is missing. Returns the OS error, ELOOP for a chain of links too long, or 0.
int locate(const std::filesystem::path& path, Place& place)
{
    if (const int error = open_folder(AT_FDCWD, path.parent_path().string(), place.folder))
        return error;
    place.name = path.filename().string();
    constexpr int MAX_LINKS = 40;
    for (int links = 0; links < MAX_LINKS; ++links) {
        struct stat status {};
        if (::fstatat(place.folder.fd(), place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(status.st_mode))
            return 0;
        char link[PATH_MAX];
        const ssize_t length = ::readlinkat(place.folder.fd(), place.name.c_str(), link, sizeof link);
        if (length < 0)
            return errno;
        if (static_cast<std::size_t>(length) == sizeof link)
            return ENAMETOOLONG;
        const std::string target(link, static_cast<std::size_t>(length));
        const std::size_t slash = target.rfind('/');
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        // A link that ends in a folder's name ("..", "x/") leads to no settings file.
        if (name.empty() || name == "." || name == "..")
            return EISDIR;
        if (slash != std::string::npos) {
            File next { -1 };
            if (const int error = open_folder(place.folder.fd(), slash == 0 ? "/" : target.substr(0, slash), next))
                return error;
            place.folder = std::move(next);
        }
        place.name = name;
    }
    return ELOOP;
}

// A real descriptor of the folder, for reading its entries and flushing it (a handle is for
// naming only); -1 where the folder may not be read.
File open_listing(const Place& place)
{
    return File(::openat(place.folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Writes `text` into the file at `place`, made or emptied first, and closes it. Opening does
// not wait: a FIFO is refused the way the system refuses a socket (ENXIO), a device is written to.
WriteResult write_in_place(const Place& place, std::string_view text)
{
    File file(::openat(place.folder.fd(), place.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666));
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
// and eight random letters and digits. The reader opens config.toml only, so such a file, left
// by a save that was killed, is never read; the next save clears it away. While a save is going
// on it holds a lock on its file, so that another copy of the game never clears away a file
// still in use.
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

// The name `name` in the folder still leads to the file that `fd` has open.
bool still_named(int fd, int folder, const std::string& name)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && same_file(opened, named);
}

// Makes a new, locked file of a save in the folder; sets `name` to its name. The kernel gives
// it 0666 less the umask, as any new file of ours.
int create_save_file(int folder, std::string& name)
{
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, SAVE_SUFFIX_CHARACTERS.size() - 1);
    constexpr int ATTEMPTS = 100;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        name = SAVE_PREFIX;
        for (std::size_t i = 0; i < SAVE_SUFFIX_LENGTH; ++i)
            name += SAVE_SUFFIX_CHARACTERS[pick(random)];
        const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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
        if (!still_named(fd, folder, name)) {
            ::close(fd);
            continue;
        }
        return fd;
    }
    return -EEXIST;
}

// Removes the files that earlier saves left in the folder, when no save holds them. Where the
// folder lets us read or remove nothing, they stay, as harmless as before.
void clear_leftovers(const Place& place)
{
    File listing = open_listing(place);
    if (!listing.is_open())
        return;
    DIR* entries = ::fdopendir(listing.fd());
    if (!entries)
        return;
    listing.release();
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(entries)) {
        if (is_save_file_name(entry->d_name))
            names.emplace_back(entry->d_name);
    }
    ::closedir(entries);
    for (const std::string& name : names) {
        File file(::openat(place.folder.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!file.is_open() || ::flock(file.fd(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (still_named(file.fd(), place.folder.fd(), name))
            ::unlinkat(place.folder.fd(), name.c_str(), 0);
    }
}

// Flushes the folder's entries, so that a rename survives a crash of the machine. A file
// system that cannot do this is no reason to fail a save that has already taken place.
void sync_folder(const Place& place)
{
    const File listing = open_listing(place);
    if (listing.is_open())
        ::fsync(listing.fd());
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

// Writes `text` into a new file beside the file at `place`, flushes it to the disk and renames
// it over that file, so that the name leads to the old text or to the new and never to
// anything in between. `existing` is the file there now, whose mode and owner the new one
// takes over.
WriteResult write_beside(const Place& place, std::string_view text, const struct stat* existing)
{
    const int folder = place.folder.fd();
    std::string name;
    const int fd = create_save_file(folder, name);
    if (fd < 0)
        return WriteResult { .error = -fd, .at_open = true };
    File file(fd);
    const auto fail = [&](int error, bool at_open) {
        ::unlinkat(folder, name.c_str(), 0);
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
    if (::renameat(folder, name.c_str(), folder, place.name.c_str()) != 0)
        return fail(errno, true);
    file.close();
    sync_folder(place);
    clear_leftovers(place);
    return WriteResult {};
}

OverwritePause overwrite_pause = nullptr;
LockWaitPause lock_wait_pause = nullptr;

// The game's own lock on the settings file, which copies of it hold while they write the file
// over in place (exclusive) and while a start reads it (shared): a lock on one byte far beyond
// any text, on the open file, so that another program's lock, which covers the whole file or
// its text, or is a flock, is told from ours. The format of the file is not touched by it.
constexpr off_t OWN_LOCK_BYTE = 0x7fff'ffff'ffff'f000 + 'K';

// How long a start or a save waits for a lock of anyone but the game, on the monotonic clock:
// short enough not to show as a freeze. And for another copy of the game: its writes take
// milliseconds (the first over a file of a mebibyte about a tenth of a second), so this much
// is reached only where that copy was stopped in the middle; every step it has left reads as
// one of the settings.
constexpr std::chrono::milliseconds OTHERS_LOCK_WAIT { 20 };
constexpr std::chrono::milliseconds GAME_LOCK_WAIT { 5000 };

struct flock lock_request(short type, off_t start, off_t length)
{
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = start;
    request.l_len = length;
    return request;
}

enum class Holder { nobody, the_game, someone_else, no_locks_here };

// Who holds a lock on `fd` in the way of one of `type` on the given bytes.
Holder holder_of(int fd, short type, off_t start, off_t length)
{
    struct flock request = lock_request(type, start, length);
    if (::fcntl(fd, F_OFD_GETLK, &request) != 0)
        return Holder::no_locks_here;
    if (request.l_type == F_UNLCK)
        return Holder::nobody;
    const bool ours = request.l_start == OWN_LOCK_BYTE && request.l_len == 1 && request.l_pid == -1;
    return ours ? Holder::the_game : Holder::someone_else;
}

// What taking the locks came to: whether the game's own lock is held, and whether no one
// else's was in the way when the wait ended.
struct Locks {
    bool own = false;
    bool clear = true;
};

// Takes the game's own lock on the open settings file, exclusive to write it over or shared
// to read it, and waits for the flock and any other lock of the same kind that another program
// holds on it, up to OTHERS_LOCK_WAIT; a lock of another copy of the game is waited for up to
// GAME_LOCK_WAIT. Where the file system has no locks, nothing is waited for.
Locks take_locks(int fd, bool exclusive)
{
    const short type = exclusive ? F_WRLCK : F_RDLCK;
    const auto started = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> others_since;
    bool told = false;
    Locks locks;
    for (;;) {
        Holder holder = Holder::nobody;
        if (!locks.own) {
            struct flock request = lock_request(type, OWN_LOCK_BYTE, 1);
            if (::fcntl(fd, F_OFD_SETLK, &request) == 0)
                locks.own = true;
            else if (errno != EAGAIN && errno != EACCES)
                return locks;
            else if ((holder = holder_of(fd, type, OWN_LOCK_BYTE, 1)) == Holder::nobody)
                continue; // let go of meanwhile
            else if (holder == Holder::no_locks_here)
                return locks;
        }
        if (locks.own) {
            // Any other lock on the file's bytes (ours is on the open file and not counted), then
            // a flock.
            holder = holder_of(fd, type, 0, 0);
            if (holder != Holder::someone_else && ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0
                && errno == EWOULDBLOCK)
                holder = Holder::someone_else;
            if (holder != Holder::someone_else)
                return locks;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!told && lock_wait_pause) {
            lock_wait_pause(holder == Holder::the_game);
            told = true;
        }
        auto deadline = started + GAME_LOCK_WAIT;
        if (holder == Holder::someone_else) {
            if (!others_since)
                others_since = now;
            deadline = std::min(deadline, *others_since + OTHERS_LOCK_WAIT);
        }
        if (now >= deadline) {
            locks.clear = false;
            return locks;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(1)));
    }
}

// Whether a process other than this one holds a lock of any kind on the open file now.
bool locked_by_others(int fd)
{
    if (holder_of(fd, F_WRLCK, 0, 0) == Holder::someone_else || holder_of(fd, F_WRLCK, OWN_LOCK_BYTE, 1) == Holder::the_game)
        return true;
    return ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// Writes `bytes` at `offset`, going on after short writes; with a pause set, one page at a
// time. Returns the OS error, or 0.
int write_at(int fd, const OverwritePlanStep& step, std::size_t page)
{
    std::string_view bytes = step.bytes;
    off_t offset = step.offset;
    std::size_t written = 0;
    while (!bytes.empty()) {
        std::size_t length = bytes.size();
        if (overwrite_pause)
            length = std::min(length, page - static_cast<std::size_t>(offset) % page);
        const ssize_t count = ::pwrite(fd, bytes.data(), length, offset);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
        offset += count;
        written += static_cast<std::size_t>(count);
        if (overwrite_pause && !bytes.empty())
            overwrite_pause(step.name, written);
    }
    return 0;
}

// Writes `text` over the settings file that `file` has open for writing, for where no new file
// can take its name: every name of a file with several sees the new text, a folder that lets
// us write the file but make nothing beside it keeps it, and a full disk has the file's own
// room. The file goes through the steps of plan_overwrite, each flushed to the disk before the
// next, so that a kill or a crash of the machine at any moment leaves a file that reads as the
// old setting or the new. Copies of the game do this one at a time, under the game's lock.
WriteResult overwrite(File& file, bool readable, std::string_view text, const Place& place)
{
    // Where another program's lock is in the way past the bound, the save goes on as a rename
    // would: every state the file passes through reads as one of the two settings.
    take_locks(file.fd(), true);
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // A full disk may have no room for the comment after the old text; the steps are then
    // planned again, within the file's own room.
    for (const bool may_grow : { true, false }) {
        struct stat status {};
        if (::fstat(file.fd(), &status) != 0)
            return WriteResult { .error = errno };
        const auto old_size = static_cast<std::size_t>(std::max<off_t>(status.st_size, 0));
        std::optional<std::vector<OverwritePlanStep>> steps;
        if (readable && old_size <= MAX_SETTINGS_BYTES) {
            std::string old(old_size, '\0');
            std::size_t got = 0;
            while (got < old_size) {
                const ssize_t count = ::pread(file.fd(), old.data() + got, old_size - got, static_cast<off_t>(got));
                if (count < 0 && errno == EINTR)
                    continue;
                if (count <= 0)
                    break;
                got += static_cast<std::size_t>(count);
            }
            old.resize(got);
            steps = plan_overwrite(old, text, page, may_grow);
        }
        if (!steps) {
            // An old text that we may not read, or that no plan keeps readable at every page of
            // the way (see plan_overwrite): the new text padded to the old length in one write,
            // then the cut.
            std::string padded(text);
            if (old_size > padded.size())
                padded.append(std::min(old_size, MAX_SETTINGS_BYTES) - padded.size(), '\n');
            steps = std::vector<OverwritePlanStep> {
                { OverwriteStep::write_head, 0, padded },
                { OverwriteStep::cut_to_text, static_cast<off_t>(text.size()), {} },
            };
        }

        int error = 0;
        for (const OverwritePlanStep& step : *steps) {
            if (overwrite_pause)
                overwrite_pause(step.name, 0);
            if (step.bytes.empty())
                error = ::ftruncate(file.fd(), step.offset) == 0 ? 0 : errno;
            else
                error = write_at(file.fd(), step, page);
            if (error == 0 && ::fsync(file.fd()) != 0)
                error = errno;
            if (error != 0) {
                if (may_grow && step.name == OverwriteStep::append_closer && (error == ENOSPC || error == EDQUOT))
                    break;
                return WriteResult { .error = error };
            }
        }
        if (error == 0)
            break;
    }
    if (overwrite_pause)
        overwrite_pause(OverwriteStep::done, 0);
    if (const int error = file.close())
        return WriteResult { .error = error };
    clear_leftovers(place);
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
    Place place;
    if (const int error = locate(path, place))
        return WriteResult { .error = error, .at_open = true };
    struct stat existing {};
    const bool exists = ::fstatat(place.folder.fd(), place.name.c_str(), &existing, 0) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return WriteResult { .error = EISDIR, .at_open = true };
    if (exists && !S_ISREG(existing.st_mode))
        return write_in_place(place, text);
    if (!exists)
        return write_beside(place, text, nullptr);

    // Read too, where we may, for writing the file over.
    bool readable = true;
    File file(::openat(place.folder.fd(), place.name.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (!file.is_open() && errno == EACCES) {
        readable = false;
        file = File(::openat(place.folder.fd(), place.name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    }
    if (!file.is_open())
        return WriteResult { .error = errno, .at_open = true };
    if (::fstat(file.fd(), &existing) != 0)
        return WriteResult { .error = errno, .at_open = true };
    if (!S_ISREG(existing.st_mode)) {
        // Swapped for something else since: treated as that.
        file.close();
        return write_in_place(place, text);
    }
    // A replaced file would leave its other names with the old text.
    if (existing.st_nlink > 1)
        return overwrite(file, readable, text, place);

    const WriteResult written = write_beside(place, text, &existing);
    // A folder that lets us make or rename nothing in it (mode 555, say, or a sticky one
    // where the file is someone else's), or a full disk that has no room for a new file but
    // still the room of the old one, which the text fits into as it did before: there, and
    // only there, the old file is written over.
    const bool not_replaceable = written.error == EACCES || written.error == EPERM;
    const bool no_room = written.error == ENOSPC || written.error == EDQUOT;
    if (not_replaceable || no_room)
        return overwrite(file, readable, text, place);
    return written;
}

std::error_code remove_file(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::remove(path, error);
    return error;
}

// The settings file as a start read it: its text, the file still open, and whether a lock
// of another program was in the way of reading it.
struct Existing {
    File file { -1 };
    std::string text;
    bool others_locked = false;
};

Existing read_existing(const std::filesystem::path& path)
{
    // Opening does not wait, for a FIFO say; anything but a plain file is read without waiting
    // too, so that a terminal or the like gives an error instead of hanging the start.
    Existing existing { File(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)), {}, false };
    const File& file = existing.file;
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
        // A copy of the game writing the file over is waited for, so that the text is read
        // whole, between two of its writes; another program's lock only briefly.
        existing.others_locked = !take_locks(file.fd(), false).clear;
    }
    if (const int error = read_all(file, existing.text))
        stop("Could not read config file", os_error(error));
    if (const auto bad = first_invalid_utf8(existing.text))
        stop("Could not read config file", "invalid UTF-8 at byte " + std::to_string(*bad));
    return existing;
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

void set_overwrite_pause(OverwritePause pause) { overwrite_pause = pause; }
void set_lock_wait_pause(LockWaitPause pause) { lock_wait_pause = pause; }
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
    Existing existing;
    if (std::filesystem::exists(path, unknown))
        existing = read_existing(path);
    else
        existing.text = create_default(folder, path);

    std::string parse_error;
    if (const std::optional<Config> config = parse_config_text(existing.text, &parse_error))
        return *config;

    // Another program that holds a lock on the file may be writing it this moment: what we read
    // can be its text half written, which is no reason to throw the file away. The start stops
    // as where the file cannot be deleted, with the error of the lock in the way; the next
    // start reads the file whole.
    if (existing.file.is_open() && (existing.others_locked || locked_by_others(existing.file.fd())))
        throw fw::Stop("Could not parse config file. " + parse_error + ": " + os_error(EWOULDBLOCK));
    existing.file.close();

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
