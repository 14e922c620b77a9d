// art_meshes_main.cpp -- the seven mesh tables: ring, sky dome, three debris shards and two larger pieces
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "art_mesh.h"
#include "art_noise.h"

// Builds seven meshes from formulas and fixed random seeds, checks them and writes them to the C++
// file named on the command line. Each builder lays out rings of vertices, stitches neighbours
// together, closes ends with fans where needed and, the sky dome apart, scales the result into a
// fixed box. A builder that uses random numbers draws them from one stream, so the order of draws
// is part of the shape. main compares the counts with a table before it opens the output, so a
// changed ring count or size needs new numbers there.
static constexpr float PI = 3.14159265f;

struct vec2 {
    float x, y;
};

// 0 -> 0, 0.5 -> 1, 1 -> 0: texture coordinates that close a loop without a seam.
static float mirrored(float a) {
    // floor also handles negative a, which the shards can produce: -0.1 becomes 0.9 and gives 0.2.
    // Since 0.25 and 0.75 both give 0.5, the texture runs out and back.
    float f = a - std::floor(a);
    return 1.0f - std::fabs(2.0f * f - 1.0f);
}

// Where a ring's texture coordinates come from: the coordinate around the ring is s or t, the other
// one is the ring's place along its path.
enum ring_mapping { AROUND_IN_S, AROUND_IN_T };

// Points centre + n * p.x + b * p.y for each profile point. The coordinate around the ring is mirrored,
// or runs 0..1 ending on a seam copy of the first vertex when `seam`.
static ring profile_ring(mesh_build& m, vec3 centre, vec3 n, vec3 b, const std::vector<vec2>& profile, float path_coord,
                         ring_mapping mapping, bool seam) {
    ring r = {{}, {}, !seam, centre};
    size_t k = profile.size();
    // Goes one step past the profile. At i = k a seam ring adds its copy, so 16 points give 17
    // vertices; a closed ring breaks off before along grows, which keeps both lists equally long.
    for (size_t i = 0; i <= k; i++) {
        float a = static_cast<float>(i) / static_cast<float>(k);
        float around = seam ? a : mirrored(a);
        float s = mapping == AROUND_IN_S ? around : path_coord, t = mapping == AROUND_IN_S ? path_coord : around;
        if (i < k)
            r.verts.push_back(add_vertex(m, centre + n * profile[i].x + b * profile[i].y, s, t));
        else if (seam)
            r.verts.push_back(add_copy(m, r.verts[0], s, t));
        else
            break;
        r.along.push_back(a);
    }
    return r;
}

// The same vertices as seam copies with s replaced (where a loop along a path closes).
static ring copy_ring(mesh_build& m, const ring& r, float s) {
    ring c = r;
    for (int& v : c.verts)
        v = add_copy(m, v, s, m.texcoords[2 * v + 1]);
    return c;
}

static std::vector<vec2> ellipse_profile(int k, float rx, float ry, float wobble) {
    std::vector<vec2> p;
    for (int i = 0; i < k; i++) {
        float a = 2.0f * PI * i / k;
        // wobble shifts both ends of the x axis the same way: rx = 0.075 with wobble = 0.03
        // reaches 0.105 on one side and -0.045 on the other.
        p.push_back({rx * std::cos(a) + wobble * std::cos(2.0f * a), ry * std::sin(a)});
    }
    return p;
}

// A ring around the z axis with its profile in the (radial, z) plane; the path's seam is copied.
static void add_torus_z(mesh_build& m, float radius, float z, const std::vector<vec2>& profile, int around) {
    std::vector<ring> rings;
    for (int i = 0; i < around; i++) {
        float a = 2.0f * PI * i / around;
        vec3 radial = {std::cos(a), std::sin(a), 0.0f};
        rings.push_back(profile_ring(m, radial * radius + vec3{0, 0, z}, radial, {0, 0, 1}, profile,
                                     static_cast<float>(i) / around, AROUND_IN_T, false));
    }
    // Without this copy the last of 48 strips would run from s = 47/48 back to 0 and squeeze the
    // texture into it in reverse. With it the strip ends at s = 1 on the same positions.
    rings.push_back(copy_ring(m, rings[0], 1.0f));
    for (int i = 0; i < around; i++)
        stitch_rings(m, rings[i], rings[i + 1], nullptr);
}

// A tube along a path with pointed caps: rings of `sides` points, radius tapering to the ends.
static void add_capped_tube(mesh_build& m, const std::vector<vec3>& path, const std::vector<vec3>& normals, int sides,
                            float radius) {
    size_t n = path.size();
    std::vector<ring> rings;
    for (size_t i = 0; i < n; i++) {
        // The tangent spans both neighbours, or just one at either end, so the path needs at least
        // two points.
        vec3 t = normalised(path[std::min(i + 1, n - 1)] - path[i > 0 ? i - 1 : 0]);
        vec3 b = normalised(cross(t, normals[i]));
        // The half step keeps the sine above zero at both ends. With 91 rings the power gives
        // about 0.197 for the first, so the floor of 0.2 applies: a radius of 0.05 starts at 0.01
        // and is full in the middle.
        float u = (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
        float r = radius * std::max(0.2f, std::pow(std::sin(PI * u), 0.4f));
        rings.push_back(profile_ring(m, path[i], normals[i], b, ellipse_profile(sides, r, r, 0.0f),
                                     static_cast<float>(i) / static_cast<float>(n - 1), AROUND_IN_T, false));
    }
    for (size_t i = 0; i + 1 < n; i++)
        stitch_rings(m, rings[i], rings[i + 1], nullptr);
    vec3 head = normalised(path[0] - path[1]), tail = normalised(path[n - 1] - path[n - 2]);
    fan_to_apex(m, rings[0], add_vertex(m, path[0] + head * (radius * 1.5f), 0.0f, 0.5f));
    fan_to_apex(m, rings[n - 1], add_vertex(m, path[n - 1] + tail * (radius * 1.5f), 1.0f, 0.5f));
}

// Two bands facing the viewer at both ends of a tunnel-deep ring, joined by a coil.
static mesh_build make_ring_mesh() {
    mesh_build m;
    add_torus_z(m, 0.86f, 0.0f, ellipse_profile(10, 0.075f, 0.2f, 0.03f), 48);
    add_torus_z(m, 0.76f, 1.95f, ellipse_profile(10, 0.12f, 0.055f, -0.02f), 48);
    std::vector<vec3> path, normals;
    const int rings = 91;
    // Ninety steps cover three turns, 12 degrees each, while the radius falls from 0.70 to 0.58.
    // The normals point away from the z axis, across the direction of travel, since
    // add_capped_tube can't use one parallel to the path.
    for (int i = 0; i < rings; i++) {
        float u = static_cast<float>(i) / (rings - 1);
        float a = 2.0f * PI * 3.0f * u + 0.4f;
        float r = 0.70f - 0.12f * u;
        path.push_back({r * std::cos(a), r * std::sin(a), 0.3f + 1.45f * u});
        normals.push_back({std::cos(a), std::sin(a), 0.0f});
    }
    add_capped_tube(m, path, normals, 6, 0.05f);
    fit_to_box(m, {-0.93f, -0.93f, -0.21f}, {0.93f, 0.93f, 2.03f});
    return m;
}

// 24 x 12 UV sphere, poles on z (the loader turns z to up): every pole has one copy per segment
// and the seam column is copied, so texture coordinates stay spherical everywhere.
static mesh_build make_sky_dome() {
    const int segments = 24, rows = 12;
    mesh_build m;
    std::vector<ring> rings;
    // Leaves out the poles, where a ring would shrink to a point. Eleven open rings remain, each
    // with 24 vertices and a copy at s = 1.
    for (int i = 1; i < rows; i++) {
        float phi = PI * i / rows;
        ring r = {{}, {}, false, {0, 0, 0}};
        for (int j = 0; j < segments; j++) {
            float theta = 2.0f * PI * j / segments;
            vec3 p = {std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta), std::cos(phi)};
            r.verts.push_back(add_vertex(m, p, static_cast<float>(j) / segments, static_cast<float>(i) / rows));
            r.along.push_back(static_cast<float>(j) / segments);
        }
        r.verts.push_back(add_copy(m, r.verts[0], 1.0f, static_cast<float>(i) / rows));
        r.along.push_back(1.0f);
        rings.push_back(r);
    }
    for (size_t i = 0; i + 1 < rings.size(); i++)
        stitch_rings(m, rings[i], rings[i + 1], nullptr);
    for (int pole = 0; pole < 2; pole++) {
        const ring& r = pole == 0 ? rings.front() : rings.back();
        int first = -1;
        for (int j = 0; j < segments; j++) {
            // Each segment has its own pole vertex with s at the segment's middle. The first is an
            // original and the other 23 are copies, so the two poles add 46 seams to the 11 from
            // the rings.
            float s = (j + 0.5f) / segments, t = static_cast<float>(pole);
            int v = first < 0 ? add_vertex(m, {0, 0, pole == 0 ? 1.0f : -1.0f}, s, t) : add_copy(m, first, s, t);
            if (first < 0)
                first = v;
            vec3 out = m.positions[v] + m.positions[r.verts[j]];
            add_triangle(m, v, r.verts[j], r.verts[j + 1], out);
        }
    }
    return m;
}

// A shard: irregular rings across x between two apexes; the rings after `seam_ring` use a second
// texture chart, so that ring is copied.
static mesh_build make_shard(uint32_t seed, const std::vector<int>& ring_sizes, size_t seam_ring, vec3 lo, vec3 hi) {
    mesh_build m;
    random_stream rnd = {seed};
    size_t n = ring_sizes.size();
    std::vector<ring> rings;
    for (size_t k = 0; k < n; k++) {
        float x = -0.42f + 0.84f * (static_cast<float>(k) + 0.5f) / static_cast<float>(n);
        // A braced list is evaluated left to right, so y is drawn before z. Function arguments
        // would not guarantee that order.
        vec3 centre = {x, next_range(rnd, -0.06f, 0.06f), next_range(rnd, -0.05f, 0.05f)};
        float base = 0.42f * (1.0f - 0.6f * (x / 0.6f) * (x / 0.6f)) * next_range(rnd, 0.8f, 1.15f);
        float turn = next_range(rnd, 0.0f, 0.5f);
        ring r = {{}, {}, true, centre};
        for (int i = 0; i < ring_sizes[k]; i++) {
            // The jitter is at most a quarter step either way, so neighbours stay at least half a
            // step apart and along keeps rising, as stitch_rings requires.
            float a = (static_cast<float>(i) + turn + next_range(rnd, -0.25f, 0.25f)) / ring_sizes[k];
            float rad = base * next_range(rnd, 0.65f, 1.15f);
            vec3 p = centre + vec3{0, std::cos(2.0f * PI * a), 0.7f * std::sin(2.0f * PI * a)} * rad;
            r.verts.push_back(add_vertex(m, p, mirrored(a), (x + 0.6f) / 1.2f));
            r.along.push_back(a);
        }
        rings.push_back(r);
    }
    for (size_t k = 0; k + 1 < n; k++) {
        const ring& from = rings[k];
        // The chart changes here: the original ring keeps its s for the strip before it, and the
        // copies take s shifted by a quarter lap for the strip after it. The 0 passed to copy_ring
        // is replaced at once.
        if (k == seam_ring) {
            ring second = copy_ring(m, from, 0.0f);
            for (size_t i = 0; i < second.verts.size(); i++)
                m.texcoords[2 * second.verts[i]] = mirrored(second.along[i] + 0.25f);
            stitch_rings(m, second, rings[k + 1], nullptr);
        } else {
            stitch_rings(m, from, rings[k + 1], nullptr);
        }
        // Rings beyond the seam belong to the second chart alone, so their s is overwritten in
        // place and they need no copies.
        if (k >= seam_ring)
            for (size_t i = 0; i < rings[k + 1].verts.size(); i++)
                m.texcoords[2 * rings[k + 1].verts[i]] = mirrored(rings[k + 1].along[i] + 0.25f);
    }
    vec3 left = {-0.6f, next_range(rnd, -0.1f, 0.1f), next_range(rnd, -0.08f, 0.08f)};
    vec3 right = {0.6f, next_range(rnd, -0.1f, 0.1f), next_range(rnd, -0.08f, 0.08f)};
    fan_to_apex(m, rings.front(), add_vertex(m, left, 0.5f, 0.0f));
    fan_to_apex(m, rings.back(), add_vertex(m, right, 0.5f, 1.0f));
    fit_to_box(m, lo, hi);
    return m;
}

// Parallel-transported normals along a path: no twist except where the path closes.
static std::vector<vec3> transported_normals(const std::vector<vec3>& path, vec3 start) {
    std::vector<vec3> normals;
    vec3 n = start;
    for (size_t i = 0; i < path.size(); i++) {
        vec3 t = normalised(path[std::min(i + 1, path.size() - 1)] - path[i > 0 ? i - 1 : 0]);
        // Removes from the previous normal its part along the new tangent, so the frame turns only
        // as the path bends. start must not be parallel to the first tangent, or nothing is left
        // to normalise.
        n = normalised(n - t * dot(n, t));
        normals.push_back(n);
    }
    return normals;
}

// A trefoil knot whose tube narrows to a single point where it closes, inside a tilted hoop.
static mesh_build make_knot_sculpture() {
    mesh_build m;
    const int rings = 210, sides = 12;
    auto knot = [](float u) {
        return vec3{std::sin(u) + 2.0f * std::sin(2.0f * u), std::cos(u) - 2.0f * std::cos(2.0f * u),
                    -std::sin(3.0f * u)};
    };
    std::vector<vec3> path;
    // Starts at 1 because u = 0 is kept for the pinch point, which leaves 209 rings.
    for (int i = 1; i < rings; i++)
        path.push_back(knot(2.0f * PI * i / rings));
    std::vector<vec3> normals = transported_normals(path, {0, 0, 1});
    std::vector<ring> loop;
    for (size_t i = 0; i < path.size(); i++) {
        float u = 2.0f * PI * (i + 1) / rings;
        float radius = 0.34f * std::pow(std::sin(0.5f * u), 0.7f);
        // Must stay the same formula as in transported_normals: the normal is perpendicular to
        // that tangent, which gives the cross product unit length without normalising.
        vec3 t = normalised(path[std::min(i + 1, path.size() - 1)] - path[i > 0 ? i - 1 : 0]);
        loop.push_back(profile_ring(m, path[i], normals[i], cross(t, normals[i]),
                                    ellipse_profile(sides, radius, radius, 0.0f), (i + 1.0f) / rings, AROUND_IN_S,
                                    false));
    }
    for (size_t i = 0; i + 1 < loop.size(); i++)
        stitch_rings(m, loop[i], loop[i + 1], nullptr);
    // Both ends of the tube fan to this one vertex. The carried normals need not match after a
    // lap, and meeting in a point avoids stitching the last ring to the first.
    int pinch = add_vertex(m, knot(0.0f), 0.5f, 0.0f);
    fan_to_apex(m, loop.front(), pinch);
    fan_to_apex(m, loop.back(), pinch);

    const int hoop_rings = 53, hoop_sides = 16;
    std::vector<ring> hoop;
    for (int i = 0; i < hoop_rings; i++) {
        float a = 2.0f * PI * i / hoop_rings;
        vec3 radial = normalised(vec3{std::cos(a), std::sin(a) * 0.94f, std::sin(a) * 0.34f});
        vec3 axis = normalised(vec3{0.0f, -0.34f, 0.94f});
        // The seam runs along the hoop, one copy per ring. The path coordinate is mirrored
        // instead, so the last ring can join ring 0 itself.
        hoop.push_back(profile_ring(m, radial * 3.9f, radial, axis, ellipse_profile(hoop_sides, 0.12f, 0.12f, 0.0f),
                                    mirrored(static_cast<float>(i) / hoop_rings), AROUND_IN_S, true));
    }
    for (int i = 0; i < hoop_rings; i++)
        stitch_rings(m, hoop[i], hoop[(i + 1) % hoop_rings], nullptr);
    fit_to_box(m, {-1.54f, -2.66f, -1.09f}, {1.54f, 1.71f, 1.61f});
    return m;
}

// A ring of hills around the field with standing stones along its inner edge.
static mesh_build make_landscape() {
    mesh_build m;
    const int around = 121, radial = 48;
    const float inner = 4.3f, outer = 7.25f;
    const vec3 up = {0, 1, 0};
    std::vector<ring> bands;
    for (int i = 0; i < radial; i++) {
        float f = static_cast<float>(i) / (radial - 1), r = inner + (outer - inner) * f;
        ring rg = {{}, {}, true, {0, 0, 0}};
        for (int k = 0; k < around; k++) {
            float u = static_cast<float>(k) / around, a = 2.0f * PI * u;
            // At f = 1 the float sine of PI comes out just below zero, and pow of a negative base
            // with exponent 1.5 is NaN, hence the max. The hills sink to the 0.05 base at both
            // edges.
            float hill = std::pow(std::max(0.0f, std::sin(PI * f)), 1.5f);
            float h = 0.05f + 3.0f * hill * (0.3f + 0.7f * tile_ridged(u, f * 0.5f, 6, 4, 201));
            vec3 p = {r * std::cos(a), h, r * std::sin(a)};
            // Texture coordinates are a view from above, continuous all round, so these rings
            // close without copies.
            rg.verts.push_back(add_vertex(m, p, p.x / 14.5f + 0.5f, p.z / 14.62f + 0.5f));
            rg.along.push_back(u);
        }
        bands.push_back(rg);
    }
    // The rings surround the origin, so facing away from it would mean outwards across the ground;
    // up is passed instead.
    for (int i = 0; i + 1 < radial; i++)
        stitch_rings(m, bands[i], bands[i + 1], &up);

    random_stream rnd = {202};
    const int stones = 28, sides = 14;
    for (int s = 0; s < stones; s++) {
        // 19 stones of five rings and 9 of four make 131 rings with one seam copy each, the seam
        // count main expects.
        int levels = s < 19 ? 5 : 4;
        float a = 2.0f * PI * (s + next_range(rnd, -0.2f, 0.2f)) / stones;
        float r = next_range(rnd, 3.75f, 4.1f), height = next_range(rnd, 1.2f, 2.6f);
        vec3 foot = {r * std::cos(a), 0.05f, r * std::sin(a)};
        vec3 side = {-std::sin(a), 0, std::cos(a)}, out = {std::cos(a), 0, std::sin(a)};
        std::vector<ring> body;
        for (int l = 0; l < levels; l++) {
            // Stops short of 1, which is left to the tip: five levels end at 0.8. The foot ring
            // gets no fan, so a stone is open underneath.
            float f = static_cast<float>(l) / levels;
            float w = 0.22f * (1.0f - 0.45f * f);
            body.push_back(profile_ring(m, foot + up * (height * f), side, out,
                                        ellipse_profile(sides, w, w * 0.55f, 0.02f), f, AROUND_IN_S, true));
        }
        for (int l = 0; l + 1 < levels; l++)
            stitch_rings(m, body[l], body[l + 1], nullptr);
        vec3 tip = foot + up * height + side * next_range(rnd, -0.06f, 0.06f);
        fan_to_apex(m, body.back(), add_vertex(m, tip, 0.5f, 1.0f));
    }
    fit_to_box(m, {-7.25f, 0.05f, -7.31f}, {7.25f, 3.80f, 7.31f});
    return m;
}

struct expected_counts {
    int vertices, triangles, seams;
};

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: art_meshes OUTPUT.cpp\n");
        return 1;
    }
    const mesh_build meshes[7] = {
        make_ring_mesh(),
        make_sky_dome(),
        make_shard(301, {4, 5, 3}, 1, {-0.60f, -0.52f, -0.28f}, {0.54f, 0.55f, 0.45f}),
        make_shard(302, {3, 5, 4}, 1, {-0.60f, -0.36f, -0.23f}, {0.67f, 0.55f, 0.41f}),
        make_shard(303, {5, 7, 6, 7, 6, 5}, 2, {-0.58f, -0.27f, -0.20f}, {0.45f, 0.57f, 0.31f}),
        make_knot_sculpture(),
        make_landscape(),
    };
    // In the order of meshes. For the third, rings of 4, 5 and 3 plus 5 copies and 2 apexes make
    // 19 vertices, and 4 + 9 + 8 + 3 makes 24 triangles.
    const expected_counts expected[7] = {{1528, 3012, 20}, {323, 528, 57},   {19, 24, 5},       {19, 24, 5},
                                         {44, 72, 6},      {3410, 6712, 53}, {7801, 14650, 131}};
    // All meshes are checked before the file is opened, so a failed check leaves an earlier output
    // untouched.
    for (int i = 0; i < 7; i++) {
        int v = static_cast<int>(meshes[i].positions.size()), t = static_cast<int>(meshes[i].triangles.size() / 3);
        int s = seam_count(meshes[i]);
        if (!mesh_is_sound(meshes[i]) || v != expected[i].vertices || t != expected[i].triangles ||
            s != expected[i].seams) {
            std::fprintf(stderr, "mesh %d: %d/%d/%d vertices/triangles/seams (wants %d/%d/%d) or a bad triangle\n",
                         i + 1, v, t, s, expected[i].vertices, expected[i].triangles, expected[i].seams);
            return 1;
        }
    }
    FILE* f = std::fopen(argv[1], "w");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::fprintf(f, "// Generated by art_meshes: the seven mesh tables.\n#include \"assets/mesh_assets.h\"\n\n");
    for (int i = 0; i < 7; i++)
        write_mesh_asset(f, meshes[i], i + 1);
    std::fclose(f);
    return 0;
}
