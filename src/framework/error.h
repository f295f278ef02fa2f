#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace fw {

// A failure of the platform underneath (SDL, the audio mixer, the font renderer, the OS).
// Its text is the platform's own description of what went wrong.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure that ends the program with exactly this message on standard error, for messages of
// the program's own ("Could not find config folder: ...") and broken invariants ("Invalid
// rotation"). Every other exception that ends the program is reported as a generic failure
// followed by its description.
class Stop : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a handler of the frame loop reports: success, or the failure that ends the loop.
class [[nodiscard]] Status {
public:
    static Status ok() { return Status {}; }
    static Status failure(std::string description) { return Status { std::move(description) }; }

    bool is_ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return is_ok(); }
    // The failure's description; empty for success.
    const std::string& error() const
    {
        static const std::string none;
        return m_error ? *m_error : none;
    }

private:
    Status() = default;
    explicit Status(std::string error)
        : m_error(std::move(error))
    {
    }
    std::optional<std::string> m_error;
};

}
