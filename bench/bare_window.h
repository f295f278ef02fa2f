#pragma once

#include <SDL.h>

#include <stdexcept>
#include <string>

// A window of the game's size whose renderer is made the way the game makes its own, and
// which only clears and presents: the floor. SDL is already up, opened by the game's context
// beside it.
class BareWindow {
public:
    BareWindow()
        // Beside the game's window, which SDL centres on the screen, so that neither covers the
        // other and both present all their pixels.
        : m_window(SDL_CreateWindow("bare", 0, 0, 480, 480, SDL_WINDOW_SHOWN))
    {
        if (!m_window)
            throw std::runtime_error(SDL_GetError());
        m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_ACCELERATED);
        if (!m_renderer)
            m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
        if (!m_renderer)
            throw std::runtime_error(SDL_GetError());
    }
    ~BareWindow()
    {
        SDL_DestroyRenderer(m_renderer);
        SDL_DestroyWindow(m_window);
    }
    BareWindow(const BareWindow&) = delete;
    BareWindow& operator=(const BareWindow&) = delete;

    void clear_and_present()
    {
        SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
        SDL_RenderClear(m_renderer);
        SDL_RenderPresent(m_renderer);
    }
    std::string renderer_name() const
    {
        SDL_RendererInfo info;
        return SDL_GetRendererInfo(m_renderer, &info) == 0 ? info.name : "?";
    }

private:
    SDL_Window* m_window;
    SDL_Renderer* m_renderer = nullptr;
};
