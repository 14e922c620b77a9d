// gl.h -- OpenGL headers, the extension string and the extension entry points fetched at start-up
#pragma once
#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glext.h>

// The system GL header already declares prototypes under these names, so the fetched pointers live in
// their own namespace: call ext::glActiveTextureARB (...). Filled by fetch_gl_entry_points.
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
// Framebuffer objects for drawing straight into textures; fetched by fetch_framebuffer_entry_points.
extern PFNGLGENFRAMEBUFFERSEXTPROC glGenFramebuffers;
extern PFNGLDELETEFRAMEBUFFERSEXTPROC glDeleteFramebuffers;
extern PFNGLBINDFRAMEBUFFEREXTPROC glBindFramebuffer;
extern PFNGLFRAMEBUFFERTEXTURE2DEXTPROC glFramebufferTexture2D;
extern PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC glCheckFramebufferStatus;
// Separate colour and alpha blend factors (GL 1.4); fetched by fetch_blend_separate_entry_point.
extern PFNGLBLENDFUNCSEPARATEPROC glBlendFuncSeparate;
// Query objects, for counting what is shaded; fetched by fetch_pipeline_statistics_entry_points.
extern PFNGLGENQUERIESPROC glGenQueries;
extern PFNGLDELETEQUERIESPROC glDeleteQueries;
extern PFNGLBEGINQUERYPROC glBeginQuery;
extern PFNGLENDQUERYPROC glEndQuery;
extern PFNGLGETQUERYOBJECTUIVPROC glGetQueryObjectuiv;
}   // namespace ext

int has_gl_extension(const char* name);   // whole-token match in the GL extension string
// Fills the ext:: pointers; fatal when the driver lacks one. Called once the context is current.
void fetch_gl_entry_points();
// True when the driver has GL_EXT_framebuffer_object and every entry point was found; asks only once.
bool fetch_framebuffer_entry_points();
// True when the driver has glBlendFuncSeparate (GL 1.4 or EXT_blend_func_separate); asks only once.
bool fetch_blend_separate_entry_point();
// True when the driver has GL_ARB_pipeline_statistics_query and the query entry points; asks only once.
bool fetch_pipeline_statistics_entry_points();
