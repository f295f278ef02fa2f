/*
 * Checks how run_and_report turns the way a body ends into an exit status and a text. Each body
 * runs through report_of, which hands over a temporary file as the error stream and reads back
 * what was written, so the tests can compare the output byte for byte.
 */
#include "app/stop_report.h"

#include "framework/error.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

namespace kolvex::test {
namespace {

struct Report {
    int status;
    std::string text;
};

Report report_of(const std::function<void()>& body)
{
    std::FILE* err = std::tmpfile();
    Report report { run_and_report(body, err), "" };
    // Besides going back to the start, this is the repositioning C requires between writing a
    // stream and reading it.
    std::rewind(err);
    // An int, so that a byte of 0xFF stays distinct from EOF.
    for (int ch; (ch = std::fgetc(err)) != EOF;)
        report.text.push_back(static_cast<char>(ch));
    std::fclose(err);
    return report;
}

TEST(StopReport, OneMessageInOneOfTwoFormsAndAFailureStatus)
{
    struct Case {
        const char* name;
        std::function<void()> body;
        std::string message;
    };
    const Case cases[] = {
        { "the program's own message, as it is",
            [] { throw fw::Stop("Could not find config folder: No such file or directory"); },
            "Could not find config folder: No such file or directory\n" },
        { "a broken invariant", [] { throw fw::Stop("Invalid rotation"); }, "Invalid rotation\n" },
        { "a platform failure after the generic message", [] { throw fw::Error("No available video device"); },
            "Error: No available video device\n" },
        { "any other exception likewise", [] { throw std::runtime_error("the disk is on fire"); },
            "Error: the disk is on fire\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Report report = report_of(c.body);
        EXPECT_NE(report.status, EXIT_SUCCESS);
        EXPECT_EQ(report.text, c.message);
    }
}

TEST(StopReport, NormalEndWritesNothingAndSucceeds)
{
    // Without this flag, a body that was never called would pass too.
    bool ran = false;
    const Report report = report_of([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(report.status, EXIT_SUCCESS);
    EXPECT_EQ(report.text, "");
}

}
}
