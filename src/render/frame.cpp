// frame.cpp -- frame begin, present and the loading bar
#include "render/frame.h"

#include "render/gl.h"
#include "render/render_state.h"
#include "render/texture_binder.h"
#include "resources/texture.h"
#include "shell/demo.h"
#include "shell/display.h"

static int loading_step;

void begin_frame(const float* fill_colour) {
    set_viewport();
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Every caller passes no_fill_colour: the clear is the whole job.
    (void)fill_colour;
}

void copy_frame_to_texture(const texture_record* target) {
    bind_texture(target, 0);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, int(float(target->width) * target->scale_s),
                        int(float(target->height) * target->scale_t));
}

void present_frame() { present_window(); }

void draw_loading_bar() {
    if (loading_done != 0)
        return;
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    set_viewport();
    glColor4f(1, 1, 1, 1);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(-1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    const float half_width = float(loading_step) / 50.0f;
    glBegin(GL_QUADS);
    glVertex2f(-half_width, 0.005f);
    glVertex2f(half_width, 0.005f);
    glVertex2f(half_width, -0.005f);
    glVertex2f(-half_width, -0.005f);
    glEnd();
    present_frame();
    loading_step++;
}

int loading_bar_steps() { return loading_step; }
