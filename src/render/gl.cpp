// gl.cpp -- storage for the fetched GL entry points
#include "render/gl.h"

namespace ext {
PFNGLDRAWRANGEELEMENTSPROC glDrawRangeElements;
PFNGLMULTITEXCOORD2FARBPROC glMultiTexCoord2fARB;
PFNGLACTIVETEXTUREARBPROC glActiveTextureARB;
PFNGLCLIENTACTIVETEXTUREARBPROC glClientActiveTextureARB;
}
