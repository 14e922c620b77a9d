// readback.cpp -- double-buffered pixel-buffer read-back
#include "render/readback.h"

#include "platform/window.h"
#include "render/gl.h"

#include <cstdlib>
#include <cstring>

// Reads finished frames from the back buffer into memory, either through two pixel-buffer objects
// used in turn or directly into one malloc'd block. readback_init picks the path, readback_frame
// is called once for each drawn frame, readback_finish fetches the frame the buffers still hold,
// and readback_release gives everything back. On the buffer path a frame arrives one call late, in
// exchange for not waiting for its transfer at once.
bool readback_uses_pbo;

static struct {
    int width, height;
    GLuint buffers[2];
    int next;          // PBO the next frame is read into
    bool pending[2];   // a read into that PBO has been issued and not yet mapped
    int mapped;        // PBO currently mapped, or -1
    uint8_t* pixels;   // the fallback's one frame
} readback;

// The core name is tried first, then the ARB one.
template <typename T>
static T fetch(const char* name, const char* arb_name) {
    void* address = platform_gl_proc_address(name);
    return reinterpret_cast<T>(address ? address : platform_gl_proc_address(arb_name));
}

// strstr also hits inside longer names, so a hit counts only between list start or space and space
// or list end. A null list gives false.
static bool has_extension(const char* name) {
    const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const size_t length = std::strlen(name);
    for (const char* at = list; at && (at = std::strstr(at, name)); at += length) {
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == 0))
            return true;
    }
    return false;
}

static bool fetch_buffer_entry_points() {
    ext::glGenBuffers = fetch<PFNGLGENBUFFERSPROC>("glGenBuffers", "glGenBuffersARB");
    ext::glDeleteBuffers = fetch<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers", "glDeleteBuffersARB");
    ext::glBindBuffer = fetch<PFNGLBINDBUFFERPROC>("glBindBuffer", "glBindBufferARB");
    ext::glBufferData = fetch<PFNGLBUFFERDATAPROC>("glBufferData", "glBufferDataARB");
    ext::glMapBuffer = fetch<PFNGLMAPBUFFERPROC>("glMapBuffer", "glMapBufferARB");
    ext::glUnmapBuffer = fetch<PFNGLUNMAPBUFFERPROC>("glUnmapBuffer", "glUnmapBufferARB");
    return ext::glGenBuffers && ext::glDeleteBuffers && ext::glBindBuffer && ext::glBufferData && ext::glMapBuffer &&
           ext::glUnmapBuffer;
}

// Releasing first makes a second call, for instance with a new size, start from cleared state.
void readback_init(int width, int height, bool allow_pbo) {
    readback_release();
    readback.width = width;
    readback.height = height;
    readback.mapped = -1;
    readback_uses_pbo = allow_pbo && has_extension("GL_ARB_pixel_buffer_object") && fetch_buffer_entry_points();
    if (readback_uses_pbo) {
        ext::glGenBuffers(2, readback.buffers);
        for (GLuint buffer : readback.buffers) {
            ext::glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
            // Four bytes per pixel, so 640 x 480 takes 1,228,800. The cast widens the product
            // before it can overflow an int.
            ext::glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(width) * height * 4, nullptr, GL_STREAM_READ);
        }
        // While a pack buffer is bound, glReadPixels takes its pointer as an offset into that
        // buffer.
        ext::glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    } else {
        readback.pixels = static_cast<uint8_t*>(std::malloc(size_t(width) * height * 4));
    }
}

// Ends the validity of the pointer handed out last.
static void unmap_previous() {
    if (readback.mapped < 0)
        return;
    ext::glBindBuffer(GL_PIXEL_PACK_BUFFER, readback.buffers[readback.mapped]);
    ext::glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    readback.mapped = -1;
}

// Mapping waits if the transfer is still running. The mapping belongs to the buffer object, so
// unbinding does not end it.
static const uint8_t* map_buffer(int index) {
    ext::glBindBuffer(GL_PIXEL_PACK_BUFFER, readback.buffers[index]);
    auto* pixels = static_cast<const uint8_t*>(ext::glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY));
    ext::glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    readback.pending[index] = false;
    readback.mapped = pixels ? index : -1;
    return pixels;
}

// With a pack buffer bound, a null destination means its first byte. Call before the swap, which
// leaves the back buffer undefined.
static void read_into_bound_target(void* destination) {
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, readback.width, readback.height, GL_RGBA, GL_UNSIGNED_BYTE, destination);
}

// Call 1 fills buffer 0 and returns null; call 2 fills buffer 1 and returns frame 1 from buffer 0;
// call 3 refills buffer 0 and returns frame 2.
const uint8_t* readback_frame() {
    if (!readback_uses_pbo) {
        read_into_bound_target(readback.pixels);
        return readback.pixels;
    }
    // The buffer still mapped is the one about to be filled, and GL refuses to read into a mapped
    // buffer.
    unmap_previous();
    const int current = readback.next;
    ext::glBindBuffer(GL_PIXEL_PACK_BUFFER, readback.buffers[current]);
    read_into_bound_target(nullptr);
    ext::glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    readback.pending[current] = true;
    readback.next = 1 - current;
    // The other PBO holds the frame before; its transfer has had a whole frame of rendering to finish.
    return readback.pending[1 - current] ? map_buffer(1 - current) : nullptr;
}

const uint8_t* readback_finish() {
    if (!readback_uses_pbo)
        return nullptr;
    unmap_previous();
    // The buffer filled last; mapping it clears its pending mark, so a second call gives null.
    const int last = 1 - readback.next;
    return readback.pending[last] ? map_buffer(last) : nullptr;
}

void readback_release() {
    if (readback_uses_pbo && readback.buffers[0]) {
        unmap_previous();
        ext::glDeleteBuffers(2, readback.buffers);
    }
    std::free(readback.pixels);
    readback = {};
    // 0 is a valid buffer index, so the cleared state still needs -1 for none.
    readback.mapped = -1;
}
