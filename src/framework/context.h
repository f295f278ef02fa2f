#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace fw {

// A source of monotonic time. The default reads the system's high-resolution counter; tests
// give their own so that a loop can be stepped tick by tick without sleeping.
using TimeSource = std::function<std::chrono::nanoseconds()>;

enum class FullscreenType {
    Windowed,
    True,
    Desktop,
};

struct WindowSetup {
    std::string title = "game";
    // Multisampling samples; 0 turns it off.
    int samples = 0;
    bool vsync = true;
    // Path of an image to use as the window icon; empty for none.
    std::string icon;
    bool srgb = true;
};

struct WindowMode {
    float width = 800.0f;
    float height = 600.0f;
    FullscreenType fullscreen_type = FullscreenType::Windowed;
    bool maximized = false;
    bool borderless = false;
    // 0 × 0 means no limit.
    float min_width = 0.0f;
    float min_height = 0.0f;
    float max_width = 0.0f;
    float max_height = 0.0f;
    bool resizable = false;

    WindowMode dimensions(float w, float h) const
    {
        WindowMode m = *this;
        m.width = w;
        m.height = h;
        return m;
    }
};

// Where window events come from. Owned by whoever runs the loop, next to the Context.
class EventSource {
public:
    EventSource() = default;
};

// The framework's one handle on the window, the renderer, the audio output, the font, the
// clock and the keyboard state. Movable, not copyable; destroying it closes everything.
class Context {
public:
    struct Impl;

    explicit Context(std::unique_ptr<Impl> impl);
    Context(Context&&) noexcept;
    Context& operator=(Context&&) noexcept;
    ~Context();

    // The loop runs while this is set; a close request clears it.
    bool running() const;
    void request_quit();

    const std::string& game_id() const;
    const std::string& author() const;

    Impl& impl() { return *m_impl; }
    const Impl& impl() const { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

// What the window system and the renderer made of the request, read back from them.
struct WindowInfo {
    std::string title;
    int width = 0;
    int height = 0;
    bool resizable = false;
    bool fullscreen = false;
    bool borderless = false;
    bool maximized = false;
};
WindowInfo window_info(const Context& ctx);

struct BuiltContext {
    Context ctx;
    EventSource events;
};

class ContextBuilder;

namespace testing {
struct ContextRequest;
ContextRequest requested(const ContextBuilder& builder);
}

class ContextBuilder {
public:
    ContextBuilder(std::string game_id, std::string author);

    ContextBuilder& window_setup(WindowSetup setup);
    ContextBuilder& window_mode(WindowMode mode);
    ContextBuilder& time_source(TimeSource source);

    // Opens the window, the renderer (hardware when there is one, otherwise software), the
    // audio output and the event source. Throws fw::Error with the platform's description.
    BuiltContext build();

private:
    // Tests read back what build() will ask for (framework/testing.h).
    friend testing::ContextRequest testing::requested(const ContextBuilder& builder);

    std::string m_game_id;
    std::string m_author;
    WindowSetup m_setup;
    WindowMode m_mode;
    TimeSource m_time_source;
};

}
