// art_mesh.cpp -- mesh building helpers and the table writer
#include "art_mesh.h"

#include <algorithm>
#include <cmath>

// Builds meshes as flat lists of positions, texture coordinates and triangle indices, and writes
// them as C++ tables. Rings hold indices into the mesh; stitching and fanning turn them into
// triangles through add_triangle, which fixes the winding. Where one point needs two texture
// coordinates the vertex is duplicated and source records the original, so the writer can list
// seams and weld indices across them.
vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec3 operator*(vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vec3 cross(vec3 a, vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

vec3 normalised(vec3 a) {
    float l = std::sqrt(dot(a, a));
    return a * (1.0f / l);
}

int add_vertex(mesh_build& m, vec3 p, float s, float t) {
    int index = static_cast<int>(m.positions.size());
    m.positions.push_back(p);
    m.texcoords.push_back(s);
    m.texcoords.push_back(t);
    m.source.push_back(index);
    return index;
}

int add_copy(mesh_build& m, int of, float s, float t) {
    int index = add_vertex(m, m.positions[of], s, t);
    // Points at the original even when `of` is itself a copy, so source never forms a chain.
    m.source[index] = m.source[of];
    return index;
}

void add_triangle(mesh_build& m, int a, int b, int c, vec3 outward) {
    // For (0,0,0), (1,0,0), (0,1,0) n points to +z; an outward of -z then swaps b and c. Only the
    // direction of outward counts.
    vec3 n = cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
    if (dot(n, outward) < 0.0f)
        std::swap(b, c);
    m.triangles.insert(m.triangles.end(), {a, b, c});
}

static vec3 centroid(const mesh_build& m, int a, int b, int c) {
    return (m.positions[a] + m.positions[b] + m.positions[c]) * (1.0f / 3.0f);
}

// Position of step i of a ring, counting past the end for closed rings.
static float along_at(const ring& r, size_t i) {
    size_t n = r.verts.size();
    // Each lap adds 1: in a closed ring of five, step 5 is vertex 0 at along[0] + 1, so positions
    // keep rising over the join.
    return r.closed ? r.along[i % n] + static_cast<float>(i / n) : r.along[i];
}

void stitch_rings(mesh_build& m, const ring& a, const ring& b, const vec3* up) {
    size_t na = a.closed ? a.verts.size() : a.verts.size() - 1;
    size_t nb = b.closed ? b.verts.size() : b.verts.size() - 1;
    vec3 middle = (a.centre + b.centre) * 0.5f;
    size_t i = 0, j = 0;
    while (i < na || j < nb) {
        bool step_a = j == nb || (i < na && along_at(a, i + 1) <= along_at(b, j + 1));
        int va = a.verts[i % a.verts.size()], vb = b.verts[j % b.verts.size()];
        int vc = step_a ? a.verts[(i + 1) % a.verts.size()] : b.verts[(j + 1) % b.verts.size()];
        vec3 out = up ? *up : centroid(m, va, vb, vc) - middle;
        add_triangle(m, va, vc, vb, out);
        (step_a ? i : j)++;
    }
}

void fan_to_apex(mesh_build& m, const ring& r, int apex) {
    size_t n = r.closed ? r.verts.size() : r.verts.size() - 1;
    for (size_t i = 0; i < n; i++) {
        int va = r.verts[i], vb = r.verts[(i + 1) % r.verts.size()];
        add_triangle(m, va, vb, apex, centroid(m, va, vb, apex) - r.centre);
    }
}

// Each axis is stretched on its own, so proportions can change. The mesh needs a vertex and some
// extent on every axis, since b - a divides. Mapping x from -0.6..0.6 to -0.60..0.54 puts 0 at
// -0.03.
void fit_to_box(mesh_build& m, vec3 lo, vec3 hi) {
    vec3 mn = m.positions[0], mx = m.positions[0];
    for (const vec3& p : m.positions) {
        mn = {std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z)};
        mx = {std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z)};
    }
    auto map = [](float v, float a, float b, float l, float h) {
        return static_cast<float>(l + (static_cast<double>(v) - a) * (static_cast<double>(h) - l) / (b - a));
    };
    for (vec3& p : m.positions)
        p = {map(p.x, mn.x, mx.x, lo.x, hi.x), map(p.y, mn.y, mx.y, lo.y, hi.y), map(p.z, mn.z, mx.z, lo.z, hi.z)};
}

int seam_count(const mesh_build& m) {
    int n = 0;
    for (size_t i = 0; i < m.source.size(); i++)
        n += m.source[i] != static_cast<int>(i) ? 1 : 0;
    return n;
}

bool mesh_is_sound(const mesh_build& m) {
    // This check comes first because a NaN would make the area comparison below false and let the
    // triangle through.
    for (const vec3& p : m.positions)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return false;
    for (size_t i = 0; i < m.triangles.size(); i += 3) {
        vec3 a = m.positions[m.triangles[i]], b = m.positions[m.triangles[i + 1]], c = m.positions[m.triangles[i + 2]];
        vec3 n = cross(b - a, c - a);
        // n is twice the triangle's area in length, so this rejects areas below about 5e-8.
        if (dot(n, n) < 1e-14f)
            return false;
    }
    return true;
}

// Nine significant digits are enough to read back the same float.
static void write_floats(FILE* f, const char* name, int number, const std::vector<float>& v) {
    std::fprintf(f, "static const float mesh_%d_%s[] = {\n", number, name);
    for (size_t i = 0; i < v.size(); i++)
        std::fprintf(f, "%.9g,%s", static_cast<double>(v[i]), (i % 9 == 8) ? "\n" : "");
    std::fprintf(f, "};\n");
}

static void write_ints(FILE* f, const char* name, int number, const std::vector<int>& v) {
    std::fprintf(f, "static const int32_t mesh_%d_%s[] = {\n", number, name);
    for (size_t i = 0; i < v.size(); i++)
        std::fprintf(f, "%d,%s", v[i], (i % 18 == 17) ? "\n" : "");
    std::fprintf(f, "};\n");
}

void write_mesh_asset(FILE* f, const mesh_build& m, int number) {
    std::vector<float> positions, texcoords;
    for (size_t i = 0; i < m.positions.size(); i++) {
        positions.insert(positions.end(), {m.positions[i].x, m.positions[i].y, m.positions[i].z});
        texcoords.insert(texcoords.end(), {m.texcoords[2 * i], m.texcoords[2 * i + 1], 0.0f});
    }
    // Welded indices name the source vertex, so triangles on both sides of a seam share it, while
    // m.triangles keeps the copies with their own texture coordinates.
    std::vector<int> welded(m.triangles.size()), seams;
    for (size_t i = 0; i < m.triangles.size(); i++)
        welded[i] = m.source[m.triangles[i]];
    for (size_t i = 0; i < m.source.size(); i++)
        if (m.source[i] != static_cast<int>(i))
            seams.insert(seams.end(), {static_cast<int>(i), m.source[i]});
    write_floats(f, "positions", number, positions);
    write_floats(f, "texcoords", number, texcoords);
    write_ints(f, "indices", number, m.triangles);
    write_ints(f, "normal_indices", number, welded);
    write_ints(f, "seam_pairs", number, seams);
    int v = static_cast<int>(m.positions.size()), s = seam_count(m);
    // The initialiser is positional, so its order must match mesh_asset. The first mesh writes
    // 1528 vertices, 3012 triangles, 0, 20 copies and 1508 originals.
    std::fprintf(f,
                 "const mesh_asset mesh_asset_%d = {%d, %d, 0, %d, %d, mesh_%d_positions, mesh_%d_texcoords, "
                 "mesh_%d_indices, mesh_%d_normal_indices, mesh_%d_seam_pairs};\n\n",
                 number, v, static_cast<int>(m.triangles.size() / 3), s, v - s, number, number, number, number, number);
}
