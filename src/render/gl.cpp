// gl.cpp -- the fetched GL entry points and the extension-string lookup
#include "render/gl.h"

#include "core/errors.h"
#include "platform/test_overrides.h"
#include "platform/window.h"

#include <cstdio>
#include <cstring>

namespace ext {
// Stores GL function pointers looked up at run time and answers whether the driver offers a given
// extension. fetch_gl_entry_points loads the required functions and ends the run if one is
// missing, while three further functions each load an optional group on first use and report
// whether it can be used. Those three keep their first answer in a static for the rest of the
// process, so a context must be current before any of them is called.
PFNGLDRAWRANGEELEMENTSPROC glDrawRangeElements;
PFNGLMULTITEXCOORD2FARBPROC glMultiTexCoord2fARB;
PFNGLACTIVETEXTUREARBPROC glActiveTextureARB;
PFNGLCLIENTACTIVETEXTUREARBPROC glClientActiveTextureARB;
PFNGLGENBUFFERSPROC glGenBuffers;
PFNGLDELETEBUFFERSPROC glDeleteBuffers;
PFNGLBINDBUFFERPROC glBindBuffer;
PFNGLBUFFERDATAPROC glBufferData;
PFNGLMAPBUFFERPROC glMapBuffer;
PFNGLUNMAPBUFFERPROC glUnmapBuffer;
// These keep the unsuffixed names but are loaded from the EXT entry points.
PFNGLGENFRAMEBUFFERSEXTPROC glGenFramebuffers;
PFNGLDELETEFRAMEBUFFERSEXTPROC glDeleteFramebuffers;
PFNGLBINDFRAMEBUFFEREXTPROC glBindFramebuffer;
PFNGLFRAMEBUFFERTEXTURE2DEXTPROC glFramebufferTexture2D;
PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC glCheckFramebufferStatus;
PFNGLBLENDFUNCSEPARATEPROC glBlendFuncSeparate;
PFNGLGENQUERIESPROC glGenQueries;
PFNGLDELETEQUERIESPROC glDeleteQueries;
PFNGLBEGINQUERYPROC glBeginQuery;
PFNGLENDQUERYPROC glEndQuery;
PFNGLGETQUERYOBJECTUIVPROC glGetQueryObjectuiv;
}   // namespace ext

// When not null, replaces the driver's extension string in every lookup. Set it before the
// optional groups are first asked for, since their answers are kept.
const char* gl_extensions_override;

// Compares whole space-separated tokens, because a plain substring search would find GL_ARB_shadow
// inside GL_ARB_shadow_ambient. Returns 0 when there is no string, as without a current context.
int has_gl_extension(const char* name) {
    const char* extensions =
        gl_extensions_override ? gl_extensions_override : reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!extensions || !name || !*extensions)
        return 0;
    const size_t name_length = std::strlen(name);
    for (const char* token = extensions; *token;) {
        const char* end = std::strchr(token, ' ');
        const size_t length = end ? size_t(end - token) : std::strlen(token);
        // The length test comes first so that memcmp never reads past the token or the name.
        if (length == name_length && std::memcmp(token, name, length) == 0)
            return 1;
        if (!end)
            break;
        // Steps over the space; after a trailing space this lands on the terminator and the loop
        // ends.
        token = end + 1;
    }
    return 0;
}

// T must be the exact function pointer type of the named entry point, as the cast checks nothing.
template <typename T>
static T fetch(const char* name) {
    return reinterpret_cast<T>(platform_gl_proc_address(name));
}

// Each group is checked before the next is fetched, so the message tells which one the driver
// lacks.
void fetch_gl_entry_points() {
    ext::glDrawRangeElements = fetch<PFNGLDRAWRANGEELEMENTSPROC>("glDrawRangeElements");
    if (!ext::glDrawRangeElements)
        fatal_error(
            "wglGetProcAddress error on basic opengl 1.2 functions - what the fuck is wrong with your drivers?");
    ext::glMultiTexCoord2fARB = fetch<PFNGLMULTITEXCOORD2FARBPROC>("glMultiTexCoord2fARB");
    ext::glActiveTextureARB = fetch<PFNGLACTIVETEXTUREARBPROC>("glActiveTextureARB");
    ext::glClientActiveTextureARB = fetch<PFNGLCLIENTACTIVETEXTUREARBPROC>("glClientActiveTextureARB");
    if (!ext::glMultiTexCoord2fARB || !ext::glActiveTextureARB || !ext::glClientActiveTextureARB)
        fatal_error("wglGetProcAddress error on multitexture!");
}

bool fetch_framebuffer_entry_points() {
    // -1 means not asked yet, 0 unavailable and 1 usable.
    static int found = -1;
    if (found < 0) {
        found = 0;
        // The extension string decides before any lookup, since some systems, GLX among them, can
        // return a non-null pointer for a function the driver does not support.
        if (has_gl_extension("GL_EXT_framebuffer_object")) {
            ext::glGenFramebuffers = fetch<PFNGLGENFRAMEBUFFERSEXTPROC>("glGenFramebuffersEXT");
            ext::glDeleteFramebuffers = fetch<PFNGLDELETEFRAMEBUFFERSEXTPROC>("glDeleteFramebuffersEXT");
            ext::glBindFramebuffer = fetch<PFNGLBINDFRAMEBUFFEREXTPROC>("glBindFramebufferEXT");
            ext::glFramebufferTexture2D = fetch<PFNGLFRAMEBUFFERTEXTURE2DEXTPROC>("glFramebufferTexture2DEXT");
            ext::glCheckFramebufferStatus = fetch<PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC>("glCheckFramebufferStatusEXT");
            // One missing function fails the whole group, yet the pointers that were found stay
            // set, so callers must go by the returned bool and not by a single pointer.
            found = ext::glGenFramebuffers && ext::glDeleteFramebuffers && ext::glBindFramebuffer &&
                    ext::glFramebufferTexture2D && ext::glCheckFramebufferStatus;
        }
    }
    return found == 1;
}

bool fetch_blend_separate_entry_point() {
    static int found = -1;
    if (found < 0) {
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        int major = 0, minor = 0;
        // A version string starting "1.4" or "2.1" counts as core; "1.3" does not and leaves the
        // choice to the extension. The override string has no influence on this test.
        const bool core =
            version && std::sscanf(version, "%d.%d", &major, &minor) == 2 && (major > 1 || (major == 1 && minor >= 4));
        if (core)
            ext::glBlendFuncSeparate = fetch<PFNGLBLENDFUNCSEPARATEPROC>("glBlendFuncSeparate");
        // Also reached when the version is high enough but the core lookup gave null. Both entry
        // points take the same arguments, so one pointer serves for either.
        if (!ext::glBlendFuncSeparate && has_gl_extension("GL_EXT_blend_func_separate"))
            ext::glBlendFuncSeparate = fetch<PFNGLBLENDFUNCSEPARATEPROC>("glBlendFuncSeparateEXT");
        found = ext::glBlendFuncSeparate != nullptr;
    }
    return found == 1;
}

// Query objects alone are not enough: a driver that has them but lacks the statistics extension
// gets false, and the pointers stay unfetched.
bool fetch_pipeline_statistics_entry_points() {
    static int found = -1;
    if (found < 0) {
        found = 0;
        if (has_gl_extension("GL_ARB_pipeline_statistics_query")) {
            // The extension only adds new counters to ordinary query objects, so the functions are
            // fetched under their core names.
            ext::glGenQueries = fetch<PFNGLGENQUERIESPROC>("glGenQueries");
            ext::glDeleteQueries = fetch<PFNGLDELETEQUERIESPROC>("glDeleteQueries");
            ext::glBeginQuery = fetch<PFNGLBEGINQUERYPROC>("glBeginQuery");
            ext::glEndQuery = fetch<PFNGLENDQUERYPROC>("glEndQuery");
            ext::glGetQueryObjectuiv = fetch<PFNGLGETQUERYOBJECTUIVPROC>("glGetQueryObjectuiv");
            found = ext::glGenQueries && ext::glDeleteQueries && ext::glBeginQuery && ext::glEndQuery &&
                    ext::glGetQueryObjectuiv;
        }
    }
    return found == 1;
}
