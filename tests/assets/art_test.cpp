// The generated images, mesh tables and launcher picture: sizes, formats and the geometry rules
// the mesh builder relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "assets/launcher_picture.h"
#include "assets/mesh_assets.h"

namespace {

// Decodes JPEGs from the build directory's data folder into RGB bytes and checks chosen pixels,
// then walks the mesh arrays and checks counts, extents, seams and winding. The image tests go
// through decode(), then channel() or luma(); a missing file yields zero sizes, so pixel tests
// assert the width before they index. The mesh tests loop over one table of expected figures and
// share position(), face_normal() and representatives(). They lean on each other: seam pairs must
// not chain for representatives() to resolve in one step, and winding is judged on the indices
// that representatives() proves welded.
struct decoded_jpeg {
    int width = 0, height = 0, components = 0, colour_space = 0;
    std::vector<unsigned char> rgb;
};

// Returns a default decoded_jpeg, with zero sizes and no pixels, when the file can't be opened. A
// corrupt file doesn't return at all: libjpeg's standard error handler exits the process.
decoded_jpeg decode(const std::string& name) {
    decoded_jpeg out;
    std::string path = std::string(TESK_BINARY_DIR) + "/data/" + name;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    // These two describe how the file itself is stored, and the header has filled them in. The
    // decoded output is separate: a YCbCr file comes out as RGB by default.
    out.components = cinfo.num_components;
    out.colour_space = cinfo.jpeg_color_space;
    jpeg_start_decompress(&cinfo);
    // The output sizes are set by jpeg_start_decompress, so they can't be read any earlier.
    out.width = static_cast<int>(cinfo.output_width);
    out.height = static_cast<int>(cinfo.output_height);
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * cinfo.output_components);
    // jpeg_read_scanlines advances output_scanline, which both ends the loop and places the next
    // row. With 1024 pixels of 3 bytes, scanline 2 starts at byte 6144.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row =
            out.rgb.data() + static_cast<size_t>(cinfo.output_scanline) * out.width * cinfo.output_components;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return out;
}

// Assumes three bytes per pixel and checks no bounds. In a 64-wide image, x = 1, y = 1, c = 0
// reads byte (64 + 1) * 3 = 195.
int channel(const decoded_jpeg& j, int x, int y, int c) {
    return j.rgb[(static_cast<size_t>(y) * j.width + x) * 3 + c];
}

// The weights sum to 1, so the result keeps the 0 to 255 range of the channels and the limits in
// the tests are on that scale.
float luma(const decoded_jpeg& j, int x, int y) {
    return 0.299f * channel(j, x, y, 0) + 0.587f * channel(j, x, y, 1) + 0.114f * channel(j, x, y, 2);
}

struct image_case {
    const char* name;
    int width, height;
};

const image_case images[] = {
    {"titlescreen.jpg", 1024, 576}, {"end.jpg", 1024, 576},         {"teksti.jpg", 1024, 2048},
    {"noise1.jpg", 512, 512},       {"stone.jpg", 512, 512},        {"suolib.jpg", 512, 512},
    {"suolib2.jpg", 512, 512},      {"suolin2.jpg", 512, 512},      {"clockbase.jpg", 1024, 1024},
    {"clockhours.jpg", 64, 1024},   {"clockminutes.jpg", 64, 1024}, {"clockseconds.jpg", 64, 1024},
    {"quarterrim.jpg", 64, 64},     {"skysphere1.jpg", 1024, 512},  {"skysphere1a.jpg", 1024, 512},
    {"olay2.jpg", 512, 512},        {"metal.jpg", 512, 512},        {"explotex1.jpg", 512, 512},
    {"explotex1b_a.jpg", 512, 512}, {"dust1a.jpg", 512, 512},       {"mc_normal.jpg", 256, 256},
};

// Uses EXPECT throughout, so one missing or wrong image is reported and the loop still visits the
// rest. A missing file shows up as 0 components and a 0 by 0 size.
TEST(ArtImages, EveryImageDecodesAsThreeComponentJpegOfItsSize) {
    for (const image_case& c : images) {
        SCOPED_TRACE(c.name);
        decoded_jpeg j = decode(c.name);
        EXPECT_EQ(j.components, 3);
        EXPECT_EQ(j.colour_space, JCS_YCbCr);
        EXPECT_EQ(j.width, c.width);
        EXPECT_EQ(j.height, c.height);
    }
}

// Drawn additively (or subtracted then added): black must surround the artwork.
TEST(ArtImages, AdditiveScreensAreBlackAtTheirEdges) {
    for (const char* name : {"titlescreen.jpg", "end.jpg", "teksti.jpg", "quarterrim.jpg"}) {
        SCOPED_TRACE(name);
        decoded_jpeg j = decode(name);
        // Leaves the test before luma() can index an empty buffer; the remaining names are then
        // not visited.
        ASSERT_GT(j.width, 0);
        for (int x = 0; x < j.width; x++) {
            // The limit is 12 out of 255 rather than 0, which leaves room for JPEG noise in areas
            // meant to be black.
            EXPECT_LT(luma(j, x, 0), 12.0f);
            EXPECT_LT(luma(j, x, j.height - 1), 12.0f);
        }
    }
}

// The clock images are multiplied onto the plate: white is no change, so the borders are white,
// and each hand runs up the vertical centre line from the middle.
TEST(ArtImages, ClockImagesAreWhiteAroundTheirMarks) {
    for (const char* name : {"clockbase.jpg", "clockhours.jpg", "clockminutes.jpg", "clockseconds.jpg"}) {
        SCOPED_TRACE(name);
        decoded_jpeg j = decode(name);
        ASSERT_GT(j.width, 0);
        EXPECT_GT(luma(j, 0, 0), 245.0f);
        EXPECT_GT(luma(j, j.width - 1, j.height - 1), 245.0f);
    }
    for (const char* name : {"clockhours.jpg", "clockminutes.jpg", "clockseconds.jpg"}) {
        SCOPED_TRACE(name);
        decoded_jpeg j = decode(name);
        ASSERT_GT(j.width, 0);
        // Rows count downwards, so minus 200 is above the middle: in a 64 by 1024 hand this reads
        // x = 32, y = 312 and wants a dark mark. The next two reads want white at y = 984, near
        // the bottom, and at x = 1 beside the hand, so the mark neither runs down to there nor
        // fills the width.
        EXPECT_LT(luma(j, j.width / 2, j.height / 2 - 200), 200.0f);
        EXPECT_GT(luma(j, j.width / 2, j.height - 40), 245.0f);
        EXPECT_GT(luma(j, 1, j.height / 2 - 200), 245.0f);
    }
}

// Mean step across the wrap edge against the mean step between any two neighbouring lines.
float wrap_step_ratio(const decoded_jpeg& j, bool horizontal) {
    // "across" counts the lines stepped over and "along" the pixels on each line. Horizontal
    // compares columns, so the lines are the image's width.
    int along = horizontal ? j.height : j.width, across = horizontal ? j.width : j.height;
    auto step = [&](int line, int i) {
        int before = (line + across - 1) % across;
        return horizontal ? std::fabs(luma(j, line, i) - luma(j, before, i))
                          : std::fabs(luma(j, i, line) - luma(j, i, before));
    };
    double edge = 0.0, inner = 0.0;
    for (int i = 0; i < along; i++) {
        edge += step(0, i);
        // Dividing by the number of inner steps makes this a mean per position, summed over the
        // same positions as "edge", so the two sums compare directly.
        for (int line = 1; line < across; line++)
            inner += step(line, i) / (across - 1);
    }
    // The floor of 1 avoids dividing by zero on a flat image.
    return static_cast<float>(edge / std::max(inner, 1.0));
}

TEST(ArtImages, SurfacesTileWithoutAVisibleSeam) {
    for (const char* name : {"noise1.jpg", "stone.jpg", "suolib.jpg", "suolib2.jpg", "suolin2.jpg", "metal.jpg"}) {
        SCOPED_TRACE(name);
        decoded_jpeg j = decode(name);
        ASSERT_GT(j.width, 0);
        EXPECT_LT(wrap_step_ratio(j, true), 2.0f);
        EXPECT_LT(wrap_step_ratio(j, false), 2.0f);
    }
    // The skies are checked for the left-to-right wrap alone; their top and bottom rows are not
    // compared.
    for (const char* name : {"skysphere1.jpg", "skysphere1a.jpg"}) {
        SCOPED_TRACE(name);
        decoded_jpeg sky = decode(name);
        ASSERT_GT(sky.width, 0);
        EXPECT_LT(wrap_step_ratio(sky, true), 2.0f);
    }
}

// Atlas cells are sampled with mipmaps and blurred towards column 7: nothing may touch a cell border.
TEST(ArtImages, AtlasCellsAreTransparentAtTheirBorders) {
    for (const char* name : {"explotex1b_a.jpg", "dust1a.jpg"}) {
        SCOPED_TRACE(name);
        decoded_jpeg j = decode(name);
        ASSERT_EQ(j.width, 512);
        // The atlas is 8 by 8 cells of 64 pixels. Lines at multiples of 64 are the first column
        // and first row of each cell, followed over the full 512 pixels; the red channel stands
        // for brightness.
        int worst = 0;
        for (int i = 0; i < 512; i++)
            for (int k = 0; k < 8; k++) {
                worst = std::max(worst, channel(j, k * 64, i, 0));
                worst = std::max(worst, channel(j, i, k * 64, 0));
            }
        EXPECT_LT(worst, 12);
    }
}

TEST(ArtImages, AtlasColumnsBlurFromSharpToSoft) {
    decoded_jpeg j = decode("explotex1b_a.jpg");
    ASSERT_EQ(j.width, 512);
    for (int row = 0; row < 8; row++) {
        SCOPED_TRACE(row);
        // Compares the brightest red value in column 0 with that in column 7 of the same row,
        // whose cell starts at x = 448. Blurring spreads light out, so the soft peak must come out
        // strictly lower.
        int peak_sharp = 0, peak_soft = 0;
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++) {
                peak_sharp = std::max(peak_sharp, channel(j, x, row * 64 + y, 0));
                peak_soft = std::max(peak_soft, channel(j, 7 * 64 + x, row * 64 + y, 0));
            }
        EXPECT_GT(peak_sharp, 200);
        EXPECT_LT(peak_soft, peak_sharp);
    }
}

TEST(ArtLauncherPicture, IsThreeHundredTwentyByOneHundredAndNotFlat) {
    EXPECT_EQ(launcher_picture_width, 320);
    EXPECT_EQ(launcher_picture_height, 100);
    // Collects distinct values over all three channels, so a picture of one colour would leave at
    // most three entries.
    std::set<int> levels;
    for (int i = 0; i < launcher_picture_width * launcher_picture_height * 3; i++)
        levels.insert(launcher_picture_rgb[i]);
    EXPECT_GT(levels.size(), 100u);
}

// The expected figures for one mesh. "vertices" includes the seam copies, lo and hi are the
// corners of the bounding box, and "closed" selects which winding checks apply.
struct mesh_case {
    const mesh_asset* asset;
    int vertices, triangles, seams;
    std::array<float, 3> lo, hi;
    bool closed;
};

const mesh_case meshes[] = {
    {&mesh_asset_1, 1528, 3012, 20, {-0.93f, -0.93f, -0.21f}, {0.93f, 0.93f, 2.03f}, true},
    {&mesh_asset_2, 323, 528, 57, {-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}, true},
    {&mesh_asset_3, 19, 24, 5, {-0.60f, -0.52f, -0.28f}, {0.54f, 0.55f, 0.45f}, true},
    {&mesh_asset_4, 19, 24, 5, {-0.60f, -0.36f, -0.23f}, {0.67f, 0.55f, 0.41f}, true},
    {&mesh_asset_5, 44, 72, 6, {-0.58f, -0.27f, -0.20f}, {0.45f, 0.57f, 0.31f}, true},
    {&mesh_asset_6, 3410, 6712, 53, {-1.54f, -2.66f, -1.09f}, {1.54f, 1.71f, 1.61f}, true},
    {&mesh_asset_7, 7801, 14650, 131, {-7.25f, 0.05f, -7.31f}, {7.25f, 3.80f, 7.31f}, false},
};

std::array<float, 3> position(const mesh_asset& m, int v) {
    return {m.positions[3 * v], m.positions[3 * v + 1], m.positions[3 * v + 2]};
}

// Cross product of two edges, not normalised: its length is twice the triangle's area and its
// direction follows the winding. Edges are taken in double so that small triangles keep their
// precision.
std::array<double, 3> face_normal(const mesh_asset& m, const int32_t* tri) {
    std::array<float, 3> a = position(m, tri[0]), b = position(m, tri[1]), c = position(m, tri[2]);
    double u[3], w[3];
    for (int k = 0; k < 3; k++) {
        u[k] = static_cast<double>(b[k]) - a[k];
        w[k] = static_cast<double>(c[k]) - a[k];
    }
    return {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
}

// Vertex -> the vertex whose position it shares (itself unless it is a seam destination).
std::vector<int> representatives(const mesh_asset& m) {
    std::vector<int> rep(m.vertex_count);
    for (int v = 0; v < m.vertex_count; v++)
        rep[v] = v;
    // Each pair is a copy followed by its source. One assignment is enough because no source is
    // itself a copy, which SeamPairsJoinCopiesToTheirSources checks.
    for (int s = 0; s < m.seam_count; s++)
        rep[m.seam_pairs[2 * s]] = m.seam_pairs[2 * s + 1];
    return rep;
}

TEST(ArtMeshes, HeadersCountWhatTheArraysHold) {
    for (const mesh_case& c : meshes) {
        // The pointer difference gives the position in the table; plus 1 it matches the number in
        // the asset's name.
        SCOPED_TRACE(&c - meshes + 1);
        const mesh_asset& m = *c.asset;
        EXPECT_EQ(m.vertex_count, c.vertices);
        EXPECT_EQ(m.triangle_count, c.triangles);
        EXPECT_EQ(m.unused, 0);
        EXPECT_EQ(m.seam_count, c.seams);
        EXPECT_EQ(m.distinct_count, c.vertices - c.seams);
        // Counts positions by exact float equality. Each seam copy must fold onto its source and
        // no other two vertices may coincide: for the first mesh, 1528 - 20 = 1508.
        std::set<std::array<float, 3>> distinct;
        for (int v = 0; v < m.vertex_count; v++)
            distinct.insert(position(m, v));
        EXPECT_EQ(static_cast<int>(distinct.size()), m.distinct_count);
    }
}

TEST(ArtMeshes, PositionsFillTheirExtentsAndTextureCoordinatesStayNearTheUnitSquare) {
    for (const mesh_case& c : meshes) {
        SCOPED_TRACE(&c - meshes + 1);
        const mesh_asset& m = *c.asset;
        std::array<float, 3> mn = position(m, 0), mx = mn;
        for (int v = 0; v < m.vertex_count; v++) {
            std::array<float, 3> p = position(m, v);
            for (int k = 0; k < 3; k++) {
                mn[k] = std::min(mn[k], p[k]);
                mx[k] = std::max(mx[k], p[k]);
            }
            // Texture coordinates have a stride of three like positions, with the third component
            // fixed at zero. The first two may overshoot the unit square by 0.05.
            EXPECT_GE(m.texcoords[3 * v], -0.05f);
            EXPECT_LE(m.texcoords[3 * v], 1.05f);
            EXPECT_GE(m.texcoords[3 * v + 1], -0.05f);
            EXPECT_LE(m.texcoords[3 * v + 1], 1.05f);
            EXPECT_EQ(m.texcoords[3 * v + 2], 0.0f);
        }
        for (int k = 0; k < 3; k++) {
            // The box is tight outwards and looser inwards. For lo = -0.93 the smallest coordinate
            // may lie between -0.9301 and -0.91, so a mesh may fall slightly short of its extents
            // but hardly exceed them.
            EXPECT_GE(mn[k], c.lo[k] - 1e-4f);
            EXPECT_LE(mx[k], c.hi[k] + 1e-4f);
            EXPECT_NEAR(mn[k], c.lo[k], 0.02f);
            EXPECT_NEAR(mx[k], c.hi[k], 0.02f);
        }
    }
}

TEST(ArtMeshes, SeamPairsJoinCopiesToTheirSources) {
    for (const mesh_case& c : meshes) {
        SCOPED_TRACE(&c - meshes + 1);
        const mesh_asset& m = *c.asset;
        std::set<int> destinations;
        for (int s = 0; s < m.seam_count; s++) {
            int dst = m.seam_pairs[2 * s], src = m.seam_pairs[2 * s + 1];
            // Stops here on a bad index, since position() would read outside the array with it.
            ASSERT_TRUE(dst >= 0 && dst < m.vertex_count && src >= 0 && src < m.vertex_count);
            EXPECT_NE(dst, src);
            EXPECT_EQ(position(m, dst), position(m, src));
            // insert() reports false for a repeated destination, which would give one copy two
            // sources.
            EXPECT_TRUE(destinations.insert(dst).second);
        }
        // Needs the complete set of destinations, hence a second loop. It rules out chains in
        // which a source is in turn a copy.
        for (int s = 0; s < m.seam_count; s++)
            EXPECT_EQ(destinations.count(m.seam_pairs[2 * s + 1]), 0u);
    }
}

// A triangle as a rotation-free key: the same cycle starting at its smallest index.
std::array<int, 3> cycle_key(int a, int b, int c) {
    // Rotates but doesn't reorder, so winding survives: (7, 2, 5) gives (2, 5, 7), while the
    // reversed (7, 5, 2) gives (2, 7, 5). The key is unique when the three indices differ, as
    // NoTriangleIsDegenerate requires.
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

TEST(ArtMeshes, NormalIndicesAreTheTrianglesOnTheWeldedVertices) {
    for (const mesh_case& c : meshes) {
        SCOPED_TRACE(&c - meshes + 1);
        const mesh_asset& m = *c.asset;
        std::vector<int> rep = representatives(m);
        // Multisets ignore the order of the triangles but keep their number, so a dropped, doubled
        // or flipped triangle makes the two differ.
        std::multiset<std::array<int, 3>> drawn, welded;
        for (int t = 0; t < m.triangle_count; t++) {
            const int32_t* d = m.indices + 3 * t;
            const int32_t* n = m.normal_indices + 3 * t;
            drawn.insert(cycle_key(rep[d[0]], rep[d[1]], rep[d[2]]));
            welded.insert(cycle_key(n[0], n[1], n[2]));
            for (int k = 0; k < 3; k++)
                EXPECT_EQ(rep[n[k]], n[k]);
        }
        EXPECT_TRUE(drawn == welded);
    }
}

TEST(ArtMeshes, NoTriangleIsDegenerate) {
    for (const mesh_case& c : meshes) {
        SCOPED_TRACE(&c - meshes + 1);
        const mesh_asset& m = *c.asset;
        for (int t = 0; t < m.triangle_count; t++) {
            const int32_t* tri = m.normal_indices + 3 * t;
            // Repeats are looked for on welded indices, because two drawn indices may differ and
            // still share one position.
            EXPECT_TRUE(tri[0] != tri[1] && tri[1] != tri[2] && tri[0] != tri[2]);
            std::array<double, 3> n = face_normal(m, m.indices + 3 * t);
            // A squared length of 1e-14 is a cross product of 1e-7, or an area of 5e-8. This also
            // catches three distinct points on one line.
            EXPECT_GT(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1e-14);
        }
    }
}

// Union-find lookup that shortens the path as it climbs by pointing each visited vertex at its
// grandparent. It therefore writes to "parent", though the sets themselves don't change.
int find_root(std::vector<int>& parent, int v) {
    while (parent[v] != v)
        v = parent[v] = parent[parent[v]];
    return v;
}

// Consistent counter-clockwise winding: on the welded mesh no directed edge occurs twice, a closed
// mesh meets every edge once in each direction, and each of its pieces encloses a positive volume.
TEST(ArtMeshes, FrontFacesWindCounterClockwiseFromOutside) {
    for (const mesh_case& c : meshes) {
        SCOPED_TRACE(&c - meshes + 1);
        const mesh_asset& m = *c.asset;
        std::map<std::pair<int, int>, int> edges;
        std::vector<int> parent(m.vertex_count);
        for (int v = 0; v < m.vertex_count; v++)
            parent[v] = v;
        for (int t = 0; t < m.triangle_count; t++) {
            const int32_t* tri = m.normal_indices + 3 * t;
            for (int k = 0; k < 3; k++) {
                // Edges are directed: two neighbours wound the same way cross their shared edge in
                // opposite directions, so a count of 2 means one of them is flipped or the edge
                // has too many faces.
                edges[{tri[k], tri[(k + 1) % 3]}]++;
                parent[find_root(parent, tri[k])] = find_root(parent, tri[(k + 1) % 3]);
            }
        }
        // A separate pass, because the roots are final only after all the unions; earlier, one
        // piece could be split over several keys.
        std::map<int, double> volume;
        double up = 0.0;
        for (int t = 0; t < m.triangle_count; t++) {
            const int32_t* tri = m.normal_indices + 3 * t;
            std::array<float, 3> a = position(m, tri[0]);
            std::array<double, 3> n = face_normal(m, m.indices + 3 * t);
            // Signed volume of the tetrahedron from the origin to this triangle. For (1,0,0),
            // (0,1,0), (0,0,1) the normal is (1,1,1) and the share 1/6. Over a closed piece the
            // sum is positive when faces point outwards, wherever the origin lies. The corner
            // comes from the welded array and the normal from the drawn one, so both must list the
            // same triangle at t.
            volume[find_root(parent, tri[0])] += (a[0] * n[0] + a[1] * n[1] + a[2] * n[2]) / 6.0;
            up += n[1];
        }
        int repeated = 0, unmatched = 0;
        for (const auto& [edge, count] : edges) {
            repeated += count > 1 ? 1 : 0;
            unmatched += edges.count({edge.second, edge.first}) ? 0 : 1;
        }
        EXPECT_EQ(repeated, 0);
        if (c.closed) {
            EXPECT_EQ(unmatched, 0);
            for (const auto& [piece, v] : volume)
                EXPECT_GT(v, 0.0) << "piece " << piece;
        } else {
            // An open mesh encloses no volume, so its direction is judged by the summed y of the
            // normals: on balance it must face up.
            EXPECT_GT(up, 0.0);
        }
    }
}

}   // namespace
