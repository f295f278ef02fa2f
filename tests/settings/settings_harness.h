#pragma once

// A configuration home of its own for each test: the scratch home of the test support with
// HOME pointing into it and XDG_CONFIG_HOME unset, so the settings go under the home's
// ".config". Tests that set XDG_CONFIG_HOME themselves point it under root().

#include "settings/config.h"
#include "support/scratch_config_home.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <string>

namespace kolvex::test {

class ConfigHome : public ::testing::Test, public ScratchConfigHome {
protected:
    ConfigHome()
        : ScratchConfigHome(Xdg::unset)
    {
    }

    // Where the settings go while XDG_CONFIG_HOME is unset.
    std::filesystem::path settings() const { return settings_folder(); }
};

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
