// gl.h -- OpenGL headers and the extension entry points fetched at start-up
#pragma once
#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glext.h>

// The system GL header already declares prototypes under these names, so the fetched pointers live in
// their own namespace: call ext::glActiveTextureARB (...). Filled by check_gl_extensions.
namespace ext {
extern PFNGLDRAWRANGEELEMENTSPROC glDrawRangeElements;
extern PFNGLMULTITEXCOORD2FARBPROC glMultiTexCoord2fARB;
extern PFNGLACTIVETEXTUREARBPROC glActiveTextureARB;
extern PFNGLCLIENTACTIVETEXTUREARBPROC glClientActiveTextureARB;
// Pixel-buffer objects for read-back; fetched by readback_init, null where the driver has none.
extern PFNGLGENBUFFERSPROC glGenBuffers;
extern PFNGLDELETEBUFFERSPROC glDeleteBuffers;
extern PFNGLBINDBUFFERPROC glBindBuffer;
extern PFNGLBUFFERDATAPROC glBufferData;
extern PFNGLMAPBUFFERPROC glMapBuffer;
extern PFNGLUNMAPBUFFERPROC glUnmapBuffer;
}
