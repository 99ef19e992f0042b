// The render side of a level object, and the least of the renderer it is handed. Idle until a
// renderer is set: objects draw nothing without one.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/math/vector.h"

namespace orvel::ek {

class FontI {
public:
    virtual ~FontI() = default;
};

// Points are in the renderer's world order: ground x, height, ground y. Colours are 0xAARRGGBB.
class RendererI {
public:
    virtual ~RendererI() = default;
    virtual void   add_line(const Vector3& a, const Vector3& b, uint32_t colour_a, uint32_t colour_b,
                            float width_a, float width_b) = 0;
    virtual FontI* default_font() = 0;
    // At a position of the 1024-unit screen space, scaled by the screen width / 1024 x scale.
    virtual void   draw_string(FontI* font, const std::string& text, math::Vector2<float> position,
                               uint32_t colour, bool flag_a, bool flag_b, float scale) = 0;
};

class ObjRendererI {
public:
    virtual ~ObjRendererI() = default;
    virtual void on_update_animation() {}
    virtual void on_before_sg_render() {}
    virtual void on_before_sg_transparent_render() {}
    virtual void on_render_2d() {}
    virtual void on_set_renderer(RendererI* renderer) { renderer_ = renderer; }
    virtual void on_clear_renderer() { renderer_ = nullptr; }

    RendererI* renderer() const { return renderer_; }

private:
    RendererI* renderer_ = nullptr;
};

}  // namespace orvel::ek
