#pragma once

// Where the framework's drawing lands: SDL's renderer, asked only through its public calls.
// Framework-internal: only framework sources include this.
//
// The canvas is the one owner of the renderer's drawing state: its draw colour, its blend mode
// and the rectangles gathered on their way to it. Shapes and text alike draw through it, so
// nothing else sets that state behind its back, and nothing can be drawn while rectangles
// asked for before it still wait.
//
// Filled rectangles that follow each other in one colour are gathered and sent together;
// anything else drawn in between sends them first, so everything lands in the order it was
// asked for. On a GL renderer that is less work for SDL and the driver per rectangle.
//
// On the opengl renderer two savings apply, each giving the same pixels as before:
// - Opaque colours are drawn without blending: blending a colour of full alpha leaves exactly
//   that colour, and Mesa's llvmpipe shades a fragment with less work without it.
// - A rectangle one pixel wide or one pixel high, on whole pixels (a grid line, a side of a
//   border), is one thin triangle instead of SDL's two: it covers the centres of the same pixels
//   and no others, and the rasteriser has half the triangles to set up and walk.
// Elsewhere everything is drawn with blending on and rectangles as rectangles: SDL's software
// renderer fills without blending through streaming stores that were slower for rows as short
// as a cell's, and it fills a rectangle row by row, with no triangles to save.

#include <SDL.h>

#include <vector>

namespace fw {

class Canvas {
public:
    explicit Canvas(SDL_Renderer* renderer);
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void clear(SDL_Color color);
    // A rectangle as SDL_RenderFillRectF takes it.
    void fill_rect(const SDL_FRect& rect, SDL_Color color);
    void draw_line(float x1, float y1, float x2, float y2, SDL_Color color);
    // Triangles of a texture, as SDL_RenderGeometry takes them, drawn with the texture's own
    // blend mode and the vertices' colours.
    void draw_textured(SDL_Texture* texture, const std::vector<SDL_Vertex>& vertices, const std::vector<int>& indices);
    // Sends the gathered rectangles; done before anything else is handed to the renderer.
    void flush();
    void present();

    // Whether the two savings above apply, decided once from the renderer's name.
    bool opaque_without_blending() const { return m_opaque_without_blending; }
    bool thin_triangles() const { return m_thin_triangles; }

private:
    // Sets the renderer's draw colour and the blend mode for it where they differ; throws
    // fw::Error when the renderer refuses.
    void use(SDL_Color color);

    SDL_Renderer* m_renderer;
    bool m_opaque_without_blending = false;
    bool m_thin_triangles = false;
    // The rectangles of one colour gathered so far, and those of them drawn as thin triangles.
    std::vector<SDL_FRect> m_rects;
    std::vector<SDL_Vertex> m_triangles;
    SDL_Color m_rects_color {};
    // What the renderer was last told, so that it is told again only on a change.
    SDL_Color m_draw_color {};
    SDL_BlendMode m_blend_mode = SDL_BLENDMODE_INVALID;
    bool m_draw_color_known = false;
};

}
