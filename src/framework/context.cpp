#include "framework/context.h"

#include "framework/audio_system.h"
#include "framework/context_impl.h"
#include "framework/error.h"
#include "framework/graphics_canvas.h"
#include "framework/text_system.h"

#include <SDL.h>

#include <dlfcn.h>
#include <string>

namespace fw {

namespace sdl {

// SDL's own log lines would land on standard error; a normal run prints nothing.
static void discard_log(void*, int, SDL_LogPriority, const char*) { }

// SDL 3 (under sdl2-compat) tries Wayland before X11, and libwayland, finding no runtime folder
// to look for a display in, says so on standard error itself. Where no Wayland display can be
// named (no WAYLAND_DISPLAY or WAYLAND_SOCKET, no XDG_RUNTIME_DIR) Wayland is left out of the
// drivers SDL tries; a Wayland desktop, and a driver asked for by name, are left as they are.
static void leave_out_unreachable_wayland()
{
    if (SDL_getenv("SDL_VIDEODRIVER") || SDL_getenv("WAYLAND_DISPLAY") || SDL_getenv("WAYLAND_SOCKET")
        || SDL_getenv("XDG_RUNTIME_DIR"))
        return;
    std::string drivers;
    bool had_wayland = false;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* name = SDL_GetVideoDriver(i);
        if (!name)
            continue;
        if (SDL_strcmp(name, "wayland") == 0) {
            had_wayland = true;
            continue;
        }
        drivers += (drivers.empty() ? "" : ",") + std::string(name);
    }
    if (had_wayland && !drivers.empty())
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}

Library::Library()
{
    SDL_LogSetOutputFunction(discard_log, nullptr);
    // The game ends only when its window is closed, never because of a signal SDL would turn
    // into a close request behind its back.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    leave_out_unreachable_wayland();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0)
        throw Error(SDL_GetError());
    // With no display, SDL quietly falls back to a driver that draws nowhere, and the game would
    // run in a window nobody can see or close. Those drivers are for headless runs that ask for
    // them by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* requested = SDL_getenv("SDL_VIDEODRIVER");
    const bool invisible = driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
    if (invisible && !(requested && SDL_strcasecmp(requested, driver) == 0)) {
        SDL_Quit();
        throw Error("No display available: the window system could not be reached");
    }
}

Library::~Library() { SDL_Quit(); }

}

// Defined here because the unique_ptr members can delete Canvas, AudioSystem and TextSystem only
// where those types are complete.
Context::Impl::~Impl() = default;

Context::Context(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}
// A moved-from Context holds no Impl, so nothing that reads through impl() may be called on it
// until it is assigned again.
Context::Context(Context&&) noexcept = default;
Context& Context::operator=(Context&&) noexcept = default;
Context::~Context() = default;

bool Context::running() const { return m_impl->running; }
void Context::request_quit() { m_impl->running = false; }
const std::string& Context::game_id() const { return m_impl->game_id; }
const std::string& Context::author() const { return m_impl->author; }

WindowInfo window_info(const Context& ctx)
{
    SDL_Window* window = ctx.impl().window.get();
    WindowInfo info;
    info.title = SDL_GetWindowTitle(window);
    SDL_GetWindowSize(window, &info.width, &info.height);
    const Uint32 flags = SDL_GetWindowFlags(window);
    info.resizable = (flags & SDL_WINDOW_RESIZABLE) != 0;
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains this bit, so the result is true for both kinds of
    // fullscreen.
    info.fullscreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
    info.borderless = (flags & SDL_WINDOW_BORDERLESS) != 0;
    info.maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
    return info;
}

ContextBuilder::ContextBuilder(std::string game_id, std::string author)
    : m_game_id(std::move(game_id))
    , m_author(std::move(author))
{
}

ContextBuilder& ContextBuilder::window_setup(WindowSetup setup)
{
    m_setup = std::move(setup);
    return *this;
}

ContextBuilder& ContextBuilder::window_mode(WindowMode mode)
{
    m_mode = mode;
    return *this;
}

ContextBuilder& ContextBuilder::time_source(TimeSource source)
{
    m_time_source = std::move(source);
    return *this;
}

static TimeSource system_time()
{
    return [] {
        static const Uint64 frequency = SDL_GetPerformanceFrequency();
        const Uint64 counter = SDL_GetPerformanceCounter();
        // Whole seconds and the remainder are scaled apart, because counter times 10^9 would
        // overflow 64 bits after about 18 seconds of a 1 GHz counter. At 10 MHz, a count of
        // 25,000,000 gives 2 seconds and a rest of 5,000,000, which is 500,000,000 ns, so 2.5 s in
        // all.
        const Uint64 seconds = counter / frequency;
        const Uint64 rest = counter % frequency;
        return std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1'000'000'000ULL + rest * 1'000'000'000ULL / frequency));
    };
}

static Uint32 window_flags(const WindowMode& mode)
{
    Uint32 flags = SDL_WINDOW_SHOWN;
    switch (mode.fullscreen_type) {
    case FullscreenType::Windowed:
        break;
    case FullscreenType::True:
        flags |= SDL_WINDOW_FULLSCREEN;
        break;
    case FullscreenType::Desktop:
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        break;
    }
    if (mode.maximized)
        flags |= SDL_WINDOW_MAXIMIZED;
    if (mode.borderless)
        flags |= SDL_WINDOW_BORDERLESS;
    if (mode.resizable)
        flags |= SDL_WINDOW_RESIZABLE;
    return flags;
}

BuiltContext ContextBuilder::build()
{
    auto impl = std::make_unique<Context::Impl>();
    impl->game_id = m_game_id;
    impl->author = m_author;
    impl->library = std::make_unique<sdl::Library>();

    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, m_setup.samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, m_setup.samples);
    SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, m_setup.srgb ? 1 : 0);

    impl->window.reset(SDL_CreateWindow(m_setup.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
        static_cast<int>(m_mode.width), static_cast<int>(m_mode.height), window_flags(m_mode)));
    if (!impl->window)
        throw Error(SDL_GetError());
    if (m_mode.min_width > 0 || m_mode.min_height > 0)
        SDL_SetWindowMinimumSize(impl->window.get(), static_cast<int>(m_mode.min_width), static_cast<int>(m_mode.min_height));
    if (m_mode.max_width > 0 || m_mode.max_height > 0)
        SDL_SetWindowMaximumSize(impl->window.get(), static_cast<int>(m_mode.max_width), static_cast<int>(m_mode.max_height));
    if (!m_setup.icon.empty()) {
        sdl::Surface icon(SDL_LoadBMP(m_setup.icon.c_str()));
        if (!icon)
            throw Error(SDL_GetError());
        SDL_SetWindowIcon(impl->window.get(), icon.get());
    }

    // SDL lets its hint overrule the renderer flags, so the hint has to say the same.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, m_setup.vsync ? "1" : "0");
    const Uint32 present_flags = m_setup.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    impl->renderer.reset(SDL_CreateRenderer(impl->window.get(), -1, SDL_RENDERER_ACCELERATED | present_flags));
    if (!impl->renderer)
        impl->renderer.reset(SDL_CreateRenderer(impl->window.get(), -1, SDL_RENDERER_SOFTWARE | present_flags));
    if (!impl->renderer)
        throw Error(SDL_GetError());

    impl->canvas = std::make_unique<Canvas>(impl->renderer.get());
    impl->audio = open_audio_system();
    impl->text = open_text_system(impl->renderer.get());

    impl->clock.now = m_time_source ? m_time_source : system_time();
    impl->clock.last_iteration = impl->clock.now();
    return BuiltContext { Context(std::move(impl)), EventSource {} };
}

bool sdl3_underneath()
{
    // sdl2-compat loads SDL 3 when it starts; SDL 2 itself never does. Asked once: the library
    // under the process does not change while it runs.
    static const bool sdl3 = [] {
        void* library = dlopen("libSDL3.so.0", RTLD_LAZY | RTLD_NOLOAD);
        if (library)
            dlclose(library);
        return library != nullptr;
    }();
    return sdl3;
}

}
