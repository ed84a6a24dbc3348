// Test support: the 2D draws behind one interface, once through the engine and once as a
// reference that sends every piece of GL state on every draw (bind, unit switches, wrap and
// filter, client arrays on and off, colour set and reset) with no cache at all, so frames of
// the two can be compared pixel for pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/graphics_object.h"

namespace tdl::testing {

// One polygon vertex as the polygon commands take it: texture coordinates in image pixels.
struct PolygonPoint {
    float x, y, u, v;
    uint32_t colour;
};

// The draws a scene is made of; each implementation draws into the current target.
class Painter {
  public:
    virtual ~Painter() = default;
    virtual void fillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) = 0;
    virtual void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) = 0;
    virtual void drawSprite(int32_t id, int32_t x, int32_t y) = 0;
    virtual void drawSpriteStretched(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) = 0;
    virtual void drawSpriteRotoZoom(int32_t id, int32_t x, int32_t y, float angle, float zoom) = 0;
    virtual void drawSpriteFrame(int32_t id, int32_t frame, int32_t x, int32_t y) = 0;
    virtual void drawSpriteFrameRotoZoom(int32_t id, int32_t frame, int32_t x, int32_t y,
                                         float angle, float zoom) = 0;
    virtual void drawSpriteFrameStretched(int32_t id, int32_t frame, int32_t x, int32_t y,
                                          int32_t w, int32_t h) = 0;
    virtual void drawText(int32_t font, const char* text, float x, float y, bool proportional,
                          bool scaled) = 0;
    virtual void drawBackground(int32_t slot) = 0;
    virtual void drawPolygon(int32_t spriteId, int32_t mode,
                             const std::vector<PolygonPoint>& points) = 0;
    // drawAlpha and the white it implies, as the alpha-mode command leaves them.
    virtual void setDrawAlpha(float alpha) = 0;
    // Blending on with the default function, as the per-frame reset leaves it.
    virtual void enableBlending() = 0;
};

// Draws through the engine's operations (and so through its state cache).
class EnginePainter : public Painter {
  public:
    explicit EnginePainter(OpenGLLumora& g) : g_(g) {}
    void fillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) override;
    void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) override;
    void drawSprite(int32_t id, int32_t x, int32_t y) override;
    void drawSpriteStretched(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) override;
    void drawSpriteRotoZoom(int32_t id, int32_t x, int32_t y, float angle, float zoom) override;
    void drawSpriteFrame(int32_t id, int32_t frame, int32_t x, int32_t y) override;
    void drawSpriteFrameRotoZoom(int32_t id, int32_t frame, int32_t x, int32_t y, float angle,
                                 float zoom) override;
    void drawSpriteFrameStretched(int32_t id, int32_t frame, int32_t x, int32_t y, int32_t w,
                                  int32_t h) override;
    void drawText(int32_t font, const char* text, float x, float y, bool proportional,
                  bool scaled) override;
    void drawBackground(int32_t slot) override;
    void drawPolygon(int32_t spriteId, int32_t mode,
                     const std::vector<PolygonPoint>& points) override;
    void setDrawAlpha(float alpha) override;
    void enableBlending() override;

  private:
    OpenGLLumora& g_;
};

// Sends the full GL sequence of every draw, reading only the graphics object's records.
class ReferencePainter : public Painter {
  public:
    explicit ReferencePainter(OpenGLLumora& g) : g_(g) {}
    void fillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) override;
    void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) override;
    void drawSprite(int32_t id, int32_t x, int32_t y) override;
    void drawSpriteStretched(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) override;
    void drawSpriteRotoZoom(int32_t id, int32_t x, int32_t y, float angle, float zoom) override;
    void drawSpriteFrame(int32_t id, int32_t frame, int32_t x, int32_t y) override;
    void drawSpriteFrameRotoZoom(int32_t id, int32_t frame, int32_t x, int32_t y, float angle,
                                 float zoom) override;
    void drawSpriteFrameStretched(int32_t id, int32_t frame, int32_t x, int32_t y, int32_t w,
                                  int32_t h) override;
    void drawText(int32_t font, const char* text, float x, float y, bool proportional,
                  bool scaled) override;
    void drawBackground(int32_t slot) override;
    void drawPolygon(int32_t spriteId, int32_t mode,
                     const std::vector<PolygonPoint>& points) override;
    void setDrawAlpha(float alpha) override;
    void enableBlending() override;

  private:
    struct Vertex {
        float x, y, u, v;
    };
    void bind(int32_t id);
    void bindAndFilter(int32_t id);
    void quad(const Vertex v[4], bool textured);
    void colour(uint32_t c);
    void white();

    OpenGLLumora& g_;
    bool textured_ = false; // the last bind chose a sprite
};

} // namespace tdl::testing
