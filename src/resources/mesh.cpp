// mesh.cpp -- smooth normals, generated attributes, display lists and the procedural generators
#include "resources/mesh.h"

#include "render/frame.h"
#include "render/gl.h"
#include "render/render_state.h"

#include <cmath>

// Turns positions and triangle indices into mesh records with unit normals and a compiled display
// list. The generators fill fresh arrays and hand them to build_mesh, which stores the pointers,
// computes normals, derives any requested attributes from them and then compiles the list. Normals
// therefore come before generated attributes, and both before the list. Flat shading and wrap
// mending need values that differ per triangle corner, so they take the immediate-mode route;
// other meshes are drawn from their arrays in one call.
constexpr double two_pi = 6.283185307179586;

// The trailing parentheses zero the array. Generated texture coordinates rely on this: only s and
// t are written, while the array path reads three components per vertex.
static float* new_vectors(int count) { return new float[size_t(count) * 3](); }

// Takes both edges from c, which gives the same vector as (b - a) x (c - a). With a = (0, 0, 0), b
// = (1, 0, 0), c = (0, 1, 0) the result is (0, 0, 1), towards the side that sees the corners
// counter-clockwise. The triangle must have a non-zero area, since its length divides.
void face_normal(const float* a, const float* b, const float* c, float* normal) {
    const float u[3] = {a[0] - c[0], a[1] - c[1], a[2] - c[2]};
    const float v[3] = {b[0] - c[0], b[1] - c[1], b[2] - c[2]};
    normal[0] = u[1] * v[2] - u[2] * v[1];
    normal[1] = u[2] * v[0] - u[0] * v[2];
    normal[2] = u[0] * v[1] - u[1] * v[0];
    const float inverse =
        float(1.0 / std::sqrt(double(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2])));
    normal[0] *= inverse;
    normal[1] *= inverse;
    normal[2] *= inverse;
}

void compute_mesh_normals(mesh_record* mesh) {
    float* normals = mesh->normals;
    const float* p = mesh->positions;
    // The sums restart from zero, so the function can run again on the same record after its
    // positions change.
    for (int i = 0; i < mesh->vertex_count * 3; i++)
        normals[i] = 0.0f;
    // Where normal_indices is set, it replaces the drawing indices for summing only, so triangles
    // on both sides of a seam can add to one shared vertex.
    const int32_t* corners = mesh->normal_indices ? mesh->normal_indices : mesh->indices;
    for (int k = 0; k < mesh->triangle_count; k++) {
        const int32_t* tri = corners + 3 * k;
        float f[3];
        face_normal(p + 3 * tri[0], p + 3 * tri[1], p + 3 * tri[2], f);
        for (int corner = 0; corner < 3; corner++)
            for (int axis = 0; axis < 3; axis++)
                normals[3 * tri[corner] + axis] += f[axis];
    }
    // Each pair is destination, then source. The copy must follow the summing, to carry the
    // source's full total, and precede the scaling below, which brings both vertices to unit
    // length.
    if (mesh->normal_indices) {
        for (int s = 0; s < mesh->seam_count; s++) {
            const int32_t dst = mesh->seam_pairs[2 * s], src = mesh->seam_pairs[2 * s + 1];
            for (int axis = 0; axis < 3; axis++)
                normals[3 * dst + axis] = normals[3 * src + axis];
        }
    }
    // Each vertex needs a non-zero sum by now, from a triangle or a seam copy, because its length
    // is the divisor.
    for (int v = 0; v < mesh->vertex_count; v++) {
        float* n = normals + 3 * v;
        const float inverse = float(1.0 / std::sqrt(double(n[0] * n[0] + n[1] * n[1] + n[2] * n[2])));
        n[0] *= inverse;
        n[1] *= inverse;
        n[2] *= inverse;
    }
}

void compile_mesh_arrays(unsigned list, const float* positions, const float* normals, const float* texcoords,
                         const float* colours, const int32_t* indices, int vertex_count, int triangle_count) {
    // Server and client state sit on separate OpenGL stacks, so both are pushed; the array enables
    // and pointers set below belong to the client one.
    push_gl_attributes(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    reset_client_arrays();
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, positions);
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, normals);
    if (texcoords) {
        // Counting down leaves unit 0 as the active client unit when the loop ends.
        for (int unit = 3; unit >= 0; unit--) {
            ext::glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(3, GL_FLOAT, 0, texcoords);
        }
    }
    if (colours) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(3, GL_FLOAT, 0, colours);
    }
    // Array setup is client state and is never recorded in a list, so it is done beforehand. The
    // draw call reads the arrays while compiling and the list keeps those values; later changes to
    // the arrays show only after another compile.
    glNewList(list, GL_COMPILE);
    ext::glDrawRangeElements(GL_TRIANGLES, 0, GLuint(vertex_count - 1), 3 * triangle_count, GL_UNSIGNED_INT, indices);
    glEndList();
    glPopClientAttrib();
    pop_gl_attributes();
}

// Adds a turn to the corners near 0 of any triangle whose coordinate jumps across the seam.
static void mend_wrap(float* values) {
    bool crosses = false;
    // Compares the pairs (0, 1), (1, 2) and (2, 0). On a 16-column sphere a seam triangle may hold
    // 0.9375, 0, 0; the jump of 0.9375 exceeds 0.8, so it becomes 0.9375, 1, 1 and no longer runs
    // backwards through the whole image.
    for (int k = 0; k < 3; k++)
        crosses |= std::fabs(values[k] - values[(k + 1) % 3]) > 0.8f;
    if (crosses)
        for (int k = 0; k < 3; k++)
            if (values[k] < 0.2f)
                values[k] += 1.0f;
}

static const GLenum texcoord_units[4] = {GL_TEXTURE3_ARB, GL_TEXTURE2_ARB, GL_TEXTURE0_ARB, GL_TEXTURE1_ARB};

// Sends every corner separately, so a vertex shared by several triangles can have a different
// normal or texture coordinate in each.
static void compile_immediate(const mesh_record* mesh, uint32_t flags) {
    const bool flat = flags & RS_FLAT;
    const float* p = mesh->positions;
    glNewList(mesh->display_list, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    for (int k = 0; k < mesh->triangle_count; k++) {
        const int32_t* tri = mesh->indices + 3 * k;
        // One normal is set per triangle and stays current for its three corners.
        if (flat) {
            float f[3];
            face_normal(p + 3 * tri[0], p + 3 * tri[1], p + 3 * tri[2], f);
            glNormal3f(f[0], f[1], f[2]);
        }
        // Mending works on these local copies. The shared array stays as it is, so a seam vertex
        // can be 1 in one triangle and still 0 in its neighbour.
        float s[3] = {}, t[3] = {};
        if (mesh->texcoords) {
            for (int c = 0; c < 3; c++) {
                s[c] = mesh->texcoords[3 * tri[c]];
                t[c] = mesh->texcoords[3 * tri[c] + 1];
            }
            if (flags & MESH_WRAP_FIX) {
                mend_wrap(s);
                mend_wrap(t);
            }
        }
        for (int c = 0; c < 3; c++) {
            const int32_t v = tri[c];
            if (!flat)
                glNormal3fv(mesh->normals + 3 * v);
            if (mesh->texcoords) {
                for (GLenum unit : texcoord_units)
                    ext::glMultiTexCoord2fARB(unit, s[c], t[c]);
            }
            if (mesh->colours)
                glColor3fv(mesh->colours + 3 * v);
            // The vertex call comes last because it emits the corner with whatever normal,
            // coordinates and colour are current.
            glVertex3fv(p + 3 * v);
        }
    }
    glEnd();
    glEndList();
}

mesh_record* build_mesh(const int32_t* indices, float* positions, float* texcoords, float* colours,
                        const int32_t* normal_indices, const int32_t* seam_pairs, int vertex_count, int triangle_count,
                        int seam_count, uint32_t flags) {
    flags &= mesh_flags_mask;
    mesh_record* mesh = new mesh_record{};
    mesh->vertex_count = vertex_count;
    mesh->triangle_count = triangle_count;
    mesh->positions = positions;
    mesh->texcoords = texcoords;
    mesh->colours = colours;
    mesh->indices = indices;
    mesh->normal_indices = normal_indices;
    mesh->seam_pairs = seam_pairs;
    mesh->seam_count = seam_count;
    mesh->normals = new_vectors(vertex_count);
    compute_mesh_normals(mesh);

    // Texture coordinates passed by the caller win over the flag; the same holds for colours
    // below.
    if (!mesh->texcoords && (flags & MESH_NORMAL_TEXCOORDS)) {
        mesh->texcoords = new_vectors(vertex_count);
        for (int v = 0; v < vertex_count; v++) {
            const float* n = mesh->normals + 3 * v;
            // The angle around Y becomes 0..1: a normal along +Z gives 0.5 and one along +X gives
            // 0.75. The jump between 0 and 1 lies at -Z, where MESH_WRAP_FIX can mend it.
            mesh->texcoords[3 * v] = float(std::atan2(double(n[0]), double(n[2])) / two_pi + 0.5);
            mesh->texcoords[3 * v + 1] = n[1] * 0.5f + 0.5f;
        }
    }
    if (!mesh->colours && (flags & MESH_NORMAL_COLOURS)) {
        mesh->colours = new_vectors(vertex_count);
        for (int i = 0; i < vertex_count * 3; i++)
            mesh->colours[i] = mesh->normals[i] * 0.5f + 0.5f;
    }

    mesh->display_list = glGenLists(1);
    if (flags & (uint32_t(RS_FLAT) | MESH_WRAP_FIX))
        compile_immediate(mesh, flags);
    else
        compile_mesh_arrays(mesh->display_list, mesh->positions, mesh->normals, mesh->texcoords, mesh->colours,
                            mesh->indices, vertex_count, triangle_count);
    draw_loading_bar();
    return mesh;
}

// ---- generators ----

static void put3(float* out, float x, float y, float z) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

static float sin_f(float angle) { return float(std::sin(double(angle))); }
static float cos_f(float angle) { return float(std::cos(double(angle))); }

// +Y, -Y, -Z, +Z, +X, -X, four corners each in units of the half size.
static const float cube_corners[6][4][3] = {
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},     {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
    {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}}, {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
    {{1, -1, -1}, {1, -1, 1}, {1, 1, 1}, {1, 1, -1}},     {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
};

// Uses the first faces entries of cube_corners, so at most 6. Every face owns its four vertices,
// which keeps the summed normals square to the face and gives each one the full texture.
static mesh_record* make_box_faces(int faces, float h, uint32_t flags) {
    static const float face_st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    float* positions = new_vectors(4 * faces);
    float* texcoords = new_vectors(4 * faces);
    int32_t* indices = new int32_t[6 * faces];
    for (int f = 0; f < faces; f++) {
        const int v = 4 * f;
        for (int c = 0; c < 4; c++) {
            put3(positions + 3 * (v + c), h * cube_corners[f][c][0], h * cube_corners[f][c][1],
                 h * cube_corners[f][c][2]);
            put3(texcoords + 3 * (v + c), face_st[c][0], face_st[c][1], 0.0f);
        }
        // +Y, -Z and +X list their corners clockwise from outside, so their fans run the other way.
        const bool reversed = f % 2 == 0;
        const int32_t fan[6] = {v, v + 1, v + 2, v, v + 2, v + 3};
        // For face 0 this gives 0, 2, 1 and 0, 3, 2, whose normals point to +Y, outwards.
        const int32_t reversed_fan[6] = {v, v + 2, v + 1, v, v + 3, v + 2};
        for (int i = 0; i < 6; i++)
            indices[6 * f + i] = reversed ? reversed_fan[i] : fan[i];
    }
    return build_mesh(indices, positions, texcoords, nullptr, nullptr, nullptr, 4 * faces, 2 * faces, 0, flags);
}

mesh_record* make_cube_mesh(float half_size, uint32_t flags) { return make_box_faces(6, half_size, flags); }

mesh_record* make_square_tube_mesh(float half_size, uint32_t flags) { return make_box_faces(4, half_size, flags); }

mesh_record* make_sphere_mesh(int columns, int rows, uint32_t flags) {
    const int n = columns, r = rows;
    float* positions = new_vectors(n * (r + 1));
    float* texcoords = new_vectors(n * (r + 1));
    for (int i = 0; i <= r; i++) {
        // The small offset keeps phi above zero in row 0, so the vertices around the top pole stay
        // distinct and the slivers between them have a normal.
        const float phi = float((double(i) + 1e-7) * (two_pi / 2) / double(r));
        for (int j = 0; j < n; j++) {
            const float theta = float(double(j) * two_pi / double(n));
            const int v = n * i + j;
            put3(positions + 3 * v, sin_f(theta) * sin_f(phi), cos_f(phi), sin_f(phi) * cos_f(theta));
            put3(texcoords + 3 * v, float(j) / float(n), float(i) / float(r), 0.0f);
        }
    }
    int32_t* indices = new int32_t[6 * n * r];
    int32_t* out = indices;
    for (int i = 0; i < r; i++) {
        for (int k = 0; k < n; k++) {
            // The modulo joins the last column to column 0 instead of duplicating it. With 16
            // columns s therefore falls from 0.9375 to 0 within one cell, which MESH_WRAP_FIX
            // mends for six columns or more.
            const int32_t d = n * i + k, below = n * (i + 1) + k, below_next = n * (i + 1) + (k + 1) % n;
            const int32_t tri[6] = {d, below, below_next, d, below_next, n * i + (k + 1) % n};
            for (int32_t index : tri)
                *out++ = index;
        }
    }
    return build_mesh(indices, positions, texcoords, nullptr, nullptr, nullptr, n * (r + 1), 2 * n * r, 0, flags);
}

// Cells (i, k) of a (rows + 1) x (columns + 1) vertex lattice, two triangles each; the tube turns the second.
static int32_t* lattice_indices(int columns, int rows, bool tube) {
    const int w = columns + 1;
    int32_t* indices = new int32_t[6 * columns * rows];
    int32_t* out = indices;
    for (int i = 0; i < rows; i++) {
        for (int k = 0; k < columns; k++) {
            const int32_t d = w * i + k, below = w * (i + 1) + k;
            // With 2 columns a lattice row has 3 vertices, so cell (0, 0) gives 0, 3, 4 and 0, 4,
            // 1.
            const int32_t grid[6] = {d, below, below + 1, d, below + 1, d + 1};
            // The second triangle has the same corners in the same cyclic order, only starting at
            // d + 1, so its facing does not change.
            const int32_t wall[6] = {d, below, below + 1, d + 1, d, below + 1};
            for (int32_t index : tube ? wall : grid)
                *out++ = index;
        }
    }
    return indices;
}

static mesh_record* make_plane_grid(int columns, int rows, float cell_x, float cell_z, bool tiled, uint32_t flags) {
    const int count = (columns + 1) * (rows + 1);
    float* positions = new_vectors(count);
    float* texcoords = new_vectors(count);
    // The integer division puts the origin in the middle of a cell for odd and even counts alike:
    // 5 columns span -2.5 to 2.5 cells, 4 columns -2.5 to 1.5.
    const float centre_x = float(columns / 2) + 0.5f, centre_z = float(rows / 2) + 0.5f;
    for (int i = 0; i <= rows; i++) {
        for (int k = 0; k <= columns; k++) {
            const int v = (columns + 1) * i + k;
            put3(positions + 3 * v, cell_x * (float(k) - centre_x), 0.0f, cell_z * (float(i) - centre_z));
            if (tiled)
                put3(texcoords + 3 * v, float(k), float(i), 0.0f);
            else
                put3(texcoords + 3 * v, float(k) / float(columns), float(i) / float(rows), 0.0f);
        }
    }
    return build_mesh(lattice_indices(columns, rows, false), positions, texcoords, nullptr, nullptr, nullptr, count,
                      2 * columns * rows, 0, flags);
}

mesh_record* make_tiled_grid_mesh(int columns, int rows, float cell_x, float cell_z, uint32_t flags) {
    return make_plane_grid(columns, rows, cell_x, cell_z, true, flags);
}

mesh_record* make_grid_mesh(int columns, int rows, float cell_x, float cell_z, uint32_t flags) {
    return make_plane_grid(columns, rows, cell_x, cell_z, false, flags);
}

mesh_record* make_tube_mesh(int columns, int rows, uint32_t flags) {
    const int count = (columns + 1) * (rows + 1);
    float* positions = new_vectors(count);
    float* texcoords = new_vectors(count);
    for (int i = 0; i <= rows; i++) {
        for (int k = 0; k <= columns; k++) {
            // The last column reaches a full turn, the place of column 0 up to rounding, but has s
            // = 1 instead of 0, so the texture closes without mending.
            const float theta = float(double(k) * two_pi / double(columns));
            const int v = (columns + 1) * i + k;
            // Row 0 is the top: with 32 rows y runs from 16 down to -16, and with the lattice's
            // winding the faces point outwards.
            put3(positions + 3 * v, sin_f(theta), float(rows) / 2.0f - float(i), cos_f(theta));
            put3(texcoords + 3 * v, float(k) / float(columns), float(i) / float(rows), 0.0f);
        }
    }
    return build_mesh(lattice_indices(columns, rows, true), positions, texcoords, nullptr, nullptr, nullptr, count,
                      2 * columns * rows, 0, flags);
}
