/*
 * Turns the end of a load or save call into an Outcome value, catching the two framework exception
 * types, so that tests can compare successes and errors alike.
 */
#include "config_home.h"

#include "framework/error.h"

#include <functional>

namespace kolvex::test {

namespace {

Outcome outcome_of(const std::function<Config()>& call)
{
    // Exceptions of other types are not caught here and reach the test framework.
    try {
        const Config config = call();
        return Outcome::returned(config.muted);
    } catch (const fw::Stop& stop) {
        return Outcome::stopped(stop.what());
    } catch (const fw::Error& error) {
        return Outcome::failed(error.what());
    }
}

const char* name_of(Outcome::Ended ended)
{
    switch (ended) {
    case Outcome::Ended::returned:
        return "returned";
    case Outcome::Ended::stopped:
        return "stopped";
    case Outcome::Ended::failed:
        return "failed";
    }
    return "?";
}

}

Outcome outcome_of_load()
{
    return outcome_of([] { return load_config(); });
}

Outcome outcome_of_load(const FileRemover& remove_file)
{
    return outcome_of([&] { return load_config(remove_file); });
}

Outcome outcome_of_save(const Config& config)
{
    // Saving yields no value, so the input is handed back for the outcome to carry.
    return outcome_of([&] {
        save_config(config);
        return config;
    });
}

void expect_outcome(const Outcome& actual, const Outcome& expected)
{
    EXPECT_STREQ(name_of(actual.ended), name_of(expected.ended)) << "message: " << actual.message;
    EXPECT_EQ(actual.message, expected.message);
    // After a stop or failure the config is only a default, so muted is compared just for calls
    // that returned.
    if (expected.ended == Outcome::Ended::returned && actual.ended == expected.ended) {
        EXPECT_EQ(actual.config.muted, expected.config.muted);
    }
}

}
