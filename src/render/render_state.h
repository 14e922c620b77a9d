// render_state.h -- draw-flag render state, the mesh and camera records, and the view helpers every scene uses
#pragma once
#include "render/gl_state.h"

#include <cstdint>

struct texture_record;

// Render-state bits of draw_flags (texture bits of the same word: texture_binder.h). Callers set one blend bit.
// clang-format off
enum : uint32_t {
    RS_NO_CULL             = 0x00000040,
    RS_CULL_FRONT          = 0x00000080,
    RS_NO_DEPTH            = 0x00000100,   // no depth test, no depth writes
    RS_NO_DEPTH_WRITE      = 0x00000200,   // depth test without writes
    RS_BLEND_ADD           = 0x00000400,
    RS_BLEND_SUBTRACT_COLOR= 0x00000800,
    RS_BLEND_MULTIPLY      = 0x00001000,
    RS_BLEND_ALPHA         = 0x00002000,   // also alpha test > 0
    RS_BLEND_REVERSE_ALPHA = 0x00004000,   // never applied: render_state_mask drops it
    RS_FLAT                = 0x00008000,
    RS_BLEND_SCREEN        = 0x00040000,
    RS_BLEND_INVERT        = 0x00080000,
    RS_STENCIL_DECR        = 0x00200000,
    RS_BLEND_DST_ALPHA     = 0x20000000,
    RS_BLEND_INV_DST_ALPHA = 0x40000000,
    // The state also keeps, in destination alpha, how much of what lies behind still shows, and an opaque draw
    // leaves 0 there: colour and alpha accumulate premultiplied, for a layer composited over the picture later
    // (render/half_layer.h). Needs fetch_blend_separate_entry_point.
    RS_PREMULTIPLIED       = 0x00010000,
    RS_DEPTH_LESS          = 0x00020000,   // a blended draw keeps the strict depth test, failing at equal depth
};
// clang-format on
constexpr uint32_t render_state_mask = 0x602FBFC0;
static_assert((render_state_mask & 0x0C00003F) == 0, "render-state and texture bits overlap");

// Build flags read from a draw-flags word (RS_FLAT, 0x8000, is the render-state bit of the same value).
// clang-format off
enum : uint32_t {
    MESH_WRAP_FIX         = 0x00800000,   // immediate-mode list that mends texture seams per triangle
    MESH_NORMAL_COLOURS   = 0x01000000,   // no colours given: colour = normal x 0.5 + 0.5
    MESH_NORMAL_TEXCOORDS = 0x02000000,   // no texture coordinates given: spherical ones from the normal
};
// clang-format on
constexpr uint32_t mesh_flags_mask = 0x03808000;

// Vectors and texture coordinates are 3 floats per vertex (texture coordinates s, t, 0).
struct mesh_record {
    unsigned display_list;   // draws the whole mesh
    int vertex_count;
    int triangle_count;
    float* positions;                // scenes may rewrite them and recompile with compile_mesh_arrays
    float* normals;                  // unit length
    float* texcoords;                // or null
    float* colours;                  // RGB, or null
    const int32_t* indices;          // triangle_count x 3, counter-clockwise front faces
    const int32_t* normal_indices;   // the same triangles on the welded vertex set, or null
    const int32_t* seam_pairs;       // seam_count x (destination, source), or null
    int seam_count;
};

// eye, centre, up, projection shift, a spare, near, far, vertical field of view (degrees), roll (degrees)
struct camera {
    float eye[3];
    float centre[3];
    float up[3];
    float shift_x, shift_y;
    float spare;
    float near_plane, far_plane;
    float fov;
    float roll;
};

extern texture_record* current_render_target;   // where drawing goes; null: the letterboxed screen
extern const float no_fill_colour[4];           // reset_frame_state: clear only

double render_target_share(const texture_record* target);   // its viewport's area over the picture's

// A target's viewport: the used part of its texture, at least a pixel each way (the smallest glow levels of a
// picture drawn at a reduced scale would otherwise vanish).
struct target_extent {
    int width, height;
};
target_extent render_target_extent(const texture_record* target);

// While its width is positive, the screen's viewport in place of the letterboxed picture: the corner a picture
// drawn at a reduced scale fills before it is scaled up.
extern target_extent scaled_screen;

// What the alpha test does: in force now, or as the state code leaves it. Alpha functions survive
// pop_render_state while the enable comes back, so a frame's test is what its last alpha-blended draw chose.
struct alpha_state {
    int8_t enabled;   // 1, 0, or -1 unknown
    unsigned function;
    float reference;
};
alpha_state alpha_state_in_force();
bool alpha_test_drops(const alpha_state& alpha);   // some fragment can fail it (unknown counts as failing)
alpha_state alpha_after_render_state(const alpha_state& before, uint32_t draw_flags);
alpha_state alpha_after_pop(const alpha_state& at_push, const alpha_state& before_pop);

// The alpha test on, dropping fragments of alpha 0, or letting every fragment through: the two tests the show sets.
void set_alpha_test(bool drops_zero);

void set_render_state(uint32_t draw_flags);
// The blend factors the last RS_PREMULTIPLIED state chose, set as a straight state would set them.
void leave_premultiplied_blend();
void set_overlay_state(uint32_t draw_flags);   // picture-space drawing: no cull, no depth, ortho view
void push_render_state();
void pop_render_state();
void draw_fullscreen_quad();   // texture coordinates on units 0 and 1
void set_viewport();           // current render target's viewport or the letterboxed screen
void set_ortho_view();
camera make_default_camera(float distance);
void set_camera(const camera& view);
void enable_linear_fog(const float rgba[4], float start, float end);
void draw_mesh_list(const mesh_record* mesh, uint32_t draw_flags);
void draw_solid_fullscreen(const float rgba[4], uint32_t draw_flags);
void reset_client_arrays();     // vertex, normal, colour and unit 3..0 texcoord arrays off; client unit 0 active
void disable_texture_units();   // units 3..0; leaves unit 0 active
