// texture_binder.cpp -- texture stage binder
#include "render/texture_binder.h"

#include "render/gl.h"
#include "resources/texture.h"

void bind_texture(const texture_record* texture, uint32_t draw_flags) {
    ext::glActiveTextureARB(GL_TEXTURE0_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture->gl_name);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(texture->scale_s, texture->scale_t, texture->scale_r);
    glMatrixMode(GL_MODELVIEW);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}
