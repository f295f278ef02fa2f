#pragma once

// A configuration home of its own for each test: a fresh temporary folder holding a home
// directory, with HOME pointing at it and XDG_CONFIG_HOME unset. Every test case runs in its
// own process, so changing the environment here touches no other test.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "settings/config.h"

namespace kolvex::test {

class ConfigHome : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The folder every path of the test lies under.
    const std::filesystem::path& root() const { return m_root; }
    std::filesystem::path home() const { return m_root / "home"; }
    // Where the settings go while XDG_CONFIG_HOME is unset.
    std::filesystem::path settings() const { return home() / ".config" / "Dunvorax"; }
    std::filesystem::path config_file() const { return settings() / "config.toml"; }

    // Puts `bytes` into config.toml, making the settings folder first.
    void write_config(std::string_view bytes) const;

private:
    std::filesystem::path m_root;
};

// The exact bytes of a file, or nothing when there is no regular file at `path`.
std::optional<std::string> file_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, std::string_view bytes);

// How a call of load_config or save_config ended, as main() would tell it apart: a value, a
// stop with the program's own message, or a failure printed after the generic message.
struct Outcome {
    enum class Ended { returned, stopped, failed };
    Ended ended = Ended::returned;
    std::string message;
    Config config;

    static Outcome returned(bool muted) { return { Ended::returned, "", Config { .muted = muted } }; }
    static Outcome stopped(std::string message) { return { Ended::stopped, std::move(message), {} }; }
    static Outcome failed(std::string message) { return { Ended::failed, std::move(message), {} }; }
};

Outcome outcome_of_load();
Outcome outcome_of_load(const FileRemover& remove_file);
Outcome outcome_of_save(const Config& config);

void expect_outcome(const Outcome& actual, const Outcome& expected);

// Sets a limit on the size of files this process writes, for as long as it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool is_set() const { return m_set; }

private:
    rlimit m_previous {};
    bool m_set = false;
};

// Gives this process mounts of its own, so that it can mount a disk without touching the
// machine's: directly as the superuser, otherwise as the superuser of a new user namespace.
bool enter_private_mount_namespace();

}
