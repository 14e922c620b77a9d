// Mesh building: normals, seams, generated attributes, the seam fix, the generators and list recompiling.
#include "gl_context.h"
#include "mesh_feedback.h"
#include "render/frame.h"
#include "render/render_state.h"
#include "resources/mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

// Building a mesh compiles a display list, so even the tests that look only at vertex arrays need
// a current context. SetUp opens it, and TearDown reports GL errors raised while building or
// drawing. The tests check a mesh in two ways: through the arrays in its mesh_record, and through
// the corners that capture_list gets back from its list.
class MeshBuild : public testing::Test {
protected:
    void SetUp() override { open_test_gl_context(); }
    void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }
};

static float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Every triangle's face normal, in index order.
static std::vector<std::array<float, 3>> face_normals(const mesh_record* mesh) {
    std::vector<std::array<float, 3>> normals(size_t(mesh->triangle_count));
    for (int k = 0; k < mesh->triangle_count; k++) {
        // Indices come in threes per triangle and positions in threes per vertex, hence both
        // factors of 3.
        const int32_t* tri = mesh->indices + 3 * k;
        face_normal(mesh->positions + 3 * tri[0], mesh->positions + 3 * tri[1], mesh->positions + 3 * tri[2],
                    normals[size_t(k)].data());
    }
    return normals;
}

// The length of the cross product of two edges is the area of their parallelogram, twice that of
// the triangle. Edges (2, 0, 0) and (0, 3, 0) give (0, 0, 6), so 6 for a triangle of area 3.
static float twice_area(const mesh_record* mesh, int triangle) {
    const int32_t* tri = mesh->indices + 3 * triangle;
    const float* a = mesh->positions + 3 * tri[0];
    const float* b = mesh->positions + 3 * tri[1];
    const float* c = mesh->positions + 3 * tri[2];
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return std::sqrt(dot3(n, n));
}

TEST_F(MeshBuild, CubeHasOneNormalPerFaceAlongTheFaceDirection) {
    const int steps = loading_bar_steps();
    mesh_record* cube = make_cube_mesh(0.5f, 0);
    // Building a mesh advances the loading bar by one step, so the number of meshes built is part
    // of the loader's step count.
    EXPECT_EQ(loading_bar_steps(), steps + 1);
    ASSERT_EQ(cube->vertex_count, 24);
    ASSERT_EQ(cube->triangle_count, 12);
    // The generator's face order. Each face has four vertices and two triangles of its own, hence
    // v / 4 and k / 2 below: vertex 9 belongs to face 2, which looks along -Z.
    const float directions[6][3] = {{0, 1, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {-1, 0, 0}};
    for (int v = 0; v < 24; v++) {
        const float* n = cube->normals + 3 * v;
        for (int axis = 0; axis < 3; axis++)
            EXPECT_FLOAT_EQ(n[axis], directions[v / 4][axis]) << "vertex " << v;
    }
    const auto faces = face_normals(cube);
    // Two unit vectors have a dot product of 1 only if they point the same way, so this checks the
    // winding against the stored normals.
    for (int k = 0; k < 12; k++)
        EXPECT_FLOAT_EQ(dot3(faces[size_t(k)].data(), directions[k / 2]), 1.0f) << "triangle " << k;
    EXPECT_EQ(cube->colours, nullptr);
    ASSERT_NE(cube->texcoords, nullptr);
    // Vertex 2 is the corner of the first face at texture coordinate (1, 1).
    EXPECT_EQ(cube->texcoords[3 * 2], 1.0f);
    EXPECT_EQ(cube->texcoords[3 * 2 + 1], 1.0f);
}

TEST_F(MeshBuild, FaceNormalIsTheUnitCrossProduct) {
    const float a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, c[3] = {0, 3, 0};
    float n[3];
    // The order of the corners sets the sign: (2, 0, 0) x (0, 3, 0) is (0, 0, 6), which normalises
    // to +Z. Swapping b and c would give -Z.
    face_normal(a, b, c, n);
    EXPECT_EQ(n[0], 0.0f);
    EXPECT_EQ(n[1], 0.0f);
    EXPECT_EQ(n[2], 1.0f);
}

// A tent of two faces; vertex 3 repeats vertex 0's position on the other side of a texture seam.
static float tent_positions[] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0};
// Vertices 0 and 3 share a position but have s = 0.1 and 0.9, which is why they cannot be one
// vertex.
static float tent_texcoords[] = {0.1f, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0.9f, 1, 0, 1, 0, 0};
// Used for drawing: the second face starts at vertex 3 and so gets its own texture coordinate.
static const int32_t tent_indices[] = {0, 1, 2, 3, 2, 4};
// Used for the normals: 3 is replaced by 0, so both faces add to the same apex.
static const int32_t tent_welded[] = {0, 1, 2, 0, 2, 4};
// One pair: the vertex that receives a normal, then the one it is copied from. The 1 near the end
// of the build_mesh calls is the number of pairs.
static const int32_t tent_seams[] = {3, 0};

// Vertex 3 appears in no welded triangle, so the seam pair is its only source of a normal; without
// the copy it would get nothing from either face.
TEST_F(MeshBuild, SeamVertexTakesItsSourcesSmoothNormal) {
    mesh_record* tent =
        build_mesh(tent_indices, tent_positions, tent_texcoords, nullptr, tent_welded, tent_seams, 5, 2, 1, 0);
    for (int axis = 0; axis < 3; axis++)
        EXPECT_EQ(tent->normals[9 + axis], tent->normals[axis]);
    // The apex averages both faces: (-1, 1, 1) and (1, 1, 1) normalised sum to +Y and +Z.
    const float s = 1.0f / std::sqrt(2.0f);
    EXPECT_NEAR(tent->normals[0], 0.0f, 1e-6);
    EXPECT_NEAR(tent->normals[1], s, 1e-6);
    EXPECT_NEAR(tent->normals[2], s, 1e-6);
    // Vertex 1 lies on one face only.
    EXPECT_NEAR(dot3(tent->normals + 3, tent->normals + 3), 1.0f, 1e-6);
}

TEST_F(MeshBuild, GeneratedAttributesComeFromTheNormalAndNeverReplaceGivenOnes) {
    mesh_record* given = build_mesh(tent_indices, tent_positions, tent_texcoords, nullptr, tent_welded, tent_seams, 5,
                                    2, 1, MESH_NORMAL_TEXCOORDS);
    // The mesh keeps the caller's pointer instead of a copy, so arrays passed in must outlive the
    // mesh. The flag asks for generated coordinates but yields to given ones.
    EXPECT_EQ(given->texcoords, tent_texcoords);
    EXPECT_EQ(given->colours, nullptr);

    // The second mesh gets a heap copy of its own, 5 vertices of 3 floats, and null for both
    // attributes so that they have to be generated.
    float* positions = new float[15];
    std::copy(std::begin(tent_positions), std::end(tent_positions), positions);
    mesh_record* generated = build_mesh(tent_indices, positions, nullptr, nullptr, tent_welded, tent_seams, 5, 2, 1,
                                        MESH_NORMAL_TEXCOORDS | MESH_NORMAL_COLOURS);
    ASSERT_NE(generated->texcoords, nullptr);
    ASSERT_NE(generated->colours, nullptr);
    for (int v = 0; v < 5; v++) {
        const float* n = generated->normals + 3 * v;
        // The angle around Y becomes s: a normal along +Z gives 0.5, +X gives 0.75 and -X gives
        // 0.25.
        EXPECT_FLOAT_EQ(generated->texcoords[3 * v], float(std::atan2(n[0], n[2]) / (2 * M_PI) + 0.5)) << v;
        // The height of the normal becomes t, from 0 for straight down to 1 for straight up.
        EXPECT_FLOAT_EQ(generated->texcoords[3 * v + 1], n[1] * 0.5f + 0.5f) << v;
        EXPECT_EQ(generated->texcoords[3 * v + 2], 0.0f);
        for (int axis = 0; axis < 3; axis++)
            EXPECT_FLOAT_EQ(generated->colours[3 * v + axis], n[axis] * 0.5f + 0.5f);
    }
    // The drawn colours are the generated ones.
    const std::vector<fed_vertex> drawn = capture_list(generated->display_list);
    // Two triangles come back as six separate corners in index order, so drawn[0] is vertex 0.
    ASSERT_EQ(drawn.size(), 6u);
    // The tolerance is wider here because the colour has been through GL and back.
    EXPECT_NEAR(drawn[0].colour[1], generated->colours[1], 1e-3);
}

// One triangle whose texture coordinates are (s, t) per corner, drawn with the given flags.
static std::vector<fed_vertex> draw_textured_triangle(const float s[3], const float t[3], uint32_t flags) {
    static const int32_t indices[] = {0, 1, 2};
    float* positions = new float[9]{0, 0, 0, 10, 0, 0, 0, 10, 0};
    float* texcoords = new float[9]{s[0], t[0], 0, s[1], t[1], 0, s[2], t[2], 0};
    // No welded indices and no seam pairs: the nulls and the pair count of 0 belong together.
    mesh_record* mesh = build_mesh(indices, positions, texcoords, nullptr, nullptr, nullptr, 3, 1, 0, flags);
    return capture_list(mesh->display_list);
}

// In row one s spans 0.9, so only the low corner gains a turn: 0.05 becomes 1.05. Row two shows
// that s and t are judged apart: s spans 0.7 and stays, t spans 0.85, so 0.1 becomes 1.1 while the
// middle value 0.5 stays. Row three spans about 0.75 both ways and is still left alone. The last
// two rows lack MESH_WRAP_FIX and come back unchanged.
TEST_F(MeshBuild, WrapFixAddsATurnOnlyToTrianglesThatCrossTheSeam) {
    const struct {
        float s[3], t[3];
        uint32_t flags;
        float want_s[3], want_t[3];
    } cases[] = {
        {{0.95f, 0.05f, 0.9f}, {0.5f, 0.5f, 0.6f}, MESH_WRAP_FIX, {0.95f, 1.05f, 0.9f}, {0.5f, 0.5f, 0.6f}},
        {{0.3f, 0.2f, 0.9f}, {0.1f, 0.95f, 0.5f}, MESH_WRAP_FIX, {0.3f, 0.2f, 0.9f}, {1.1f, 0.95f, 0.5f}},
        {{0.1f, 0.5f, 0.85f}, {0.0f, 0.7f, 0.75f}, MESH_WRAP_FIX, {0.1f, 0.5f, 0.85f}, {0.0f, 0.7f, 0.75f}},
        {{0.95f, 0.05f, 0.9f}, {0.5f, 0.5f, 0.6f}, 0, {0.95f, 0.05f, 0.9f}, {0.5f, 0.5f, 0.6f}},
        {{0.95f, 0.05f, 0.9f}, {0.5f, 0.5f, 0.6f}, RS_FLAT, {0.95f, 0.05f, 0.9f}, {0.5f, 0.5f, 0.6f}},
    };
    for (const auto& c : cases) {
        const std::vector<fed_vertex> drawn = draw_textured_triangle(c.s, c.t, c.flags);
        ASSERT_EQ(drawn.size(), 3u);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(drawn[size_t(k)].texcoord[0], c.want_s[k], 1e-5) << "case s " << c.s[0] << " corner " << k;
            EXPECT_NEAR(drawn[size_t(k)].texcoord[1], c.want_t[k], 1e-5) << "case s " << c.s[0] << " corner " << k;
        }
    }
}

// RS_FLAT takes another way of filling the list, so the same sphere is built both ways and
// compared corner by corner. A corner missing or out of order in either list would show.
TEST_F(MeshBuild, FlatListsDrawTheSameCornersAsArrayLists) {
    mesh_record* smooth = make_sphere_mesh(6, 4, 0);
    mesh_record* flat = make_sphere_mesh(6, 4, RS_FLAT);
    const std::vector<fed_vertex> a = capture_list(smooth->display_list);
    const std::vector<fed_vertex> b = capture_list(flat->display_list);
    // Three corners per triangle: vertices shared in the arrays are repeated in the capture.
    ASSERT_EQ(a.size(), size_t(3 * smooth->triangle_count));
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++)
        for (int axis = 0; axis < 3; axis++)
            EXPECT_NEAR(a[i].position[axis], b[i].position[axis], 1e-3);
}

// The counts show how each generator treats its seam. A sphere of 16 x 16 has 16 * 17 vertices, an
// extra row but no repeated column; a tube of 32 x 4 has 33 * 5, with the column repeated. The
// facing test then guards the winding, on which back-face culling depends.
TEST_F(MeshBuild, GeneratorsHaveTheirCountsAndFaceOutward) {
    const struct {
        const char* name;
        mesh_record* mesh;
        int vertices, triangles;
        bool closed_around_origin;   // else a grid facing +Y
    } cases[] = {
        {"cube", make_cube_mesh(1.0f, 0), 24, 12, true},
        {"square tube", make_square_tube_mesh(1.0f, 0), 16, 8, true},
        {"sphere 16", make_sphere_mesh(16, 16, 0), 16 * 17, 2 * 16 * 16, true},
        {"sphere 8", make_sphere_mesh(8, 8, 0), 8 * 9, 2 * 8 * 8, true},
        {"tiled grid", make_tiled_grid_mesh(30, 30, 1.5f, 1.5f, 0), 31 * 31, 2 * 30 * 30, false},
        {"grid", make_grid_mesh(30, 30, 1.5f, 1.5f, 0), 31 * 31, 2 * 30 * 30, false},
        {"tube 32x4", make_tube_mesh(32, 4, 0), 33 * 5, 2 * 32 * 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.mesh->vertex_count, c.vertices);
        EXPECT_EQ(c.mesh->triangle_count, c.triangles);
        const auto faces = face_normals(c.mesh);
        int inward = 0;
        for (int k = 0; k < c.mesh->triangle_count; k++) {
            const float* f = faces[size_t(k)].data();
            // The sphere's pole rings are a hair's breadth wide; their slivers have no meaningful side.
            if (twice_area(c.mesh, k) < 1e-5f)
                continue;
            // For a shape around the origin, the direction from the origin to the triangle is
            // outward, so the face normal must have a positive dot product with it. The corners
            // are summed without dividing by 3, as only the sign matters.
            if (c.closed_around_origin) {
                const int32_t* tri = c.mesh->indices + 3 * k;
                float centre[3];
                for (int axis = 0; axis < 3; axis++) {
                    centre[axis] = c.mesh->positions[3 * tri[0] + axis] + c.mesh->positions[3 * tri[1] + axis] +
                                   c.mesh->positions[3 * tri[2] + axis];
                }
                // The tube is open along Y: only its radial part counts.
                if (c.name[0] == 't')
                    centre[1] = 0.0f;
                // A dot product of 0 counts as inward too, so an edge-on face does not pass.
                inward += dot3(f, centre) <= 0.0f;
            } else {
                // A flat grid has no inside; its normals must simply point up.
                inward += f[1] < 0.999f;
            }
        }
        EXPECT_EQ(inward, 0);
    }
}

TEST_F(MeshBuild, GeneratorVertexLayouts) {
    // Four columns and two bands give rows of 4 vertices. Vertex 5 is row 1, column 1, so its
    // texture coordinate is 1/4 along and 1/2 down.
    mesh_record* sphere = make_sphere_mesh(4, 2, 0);
    // Vertex (i, j) = 4 i + j; row 1 is the equator, column 1 a quarter turn towards +X.
    EXPECT_NEAR(sphere->positions[3 * 5 + 0], 1.0f, 1e-6);
    EXPECT_NEAR(sphere->positions[3 * 5 + 1], 0.0f, 1e-6);
    EXPECT_NEAR(sphere->positions[3 * 0 + 1], 1.0f, 1e-6);
    EXPECT_EQ(sphere->texcoords[3 * 5], 0.25f);
    EXPECT_EQ(sphere->texcoords[3 * 5 + 1], 0.5f);

    mesh_record* tube = make_tube_mesh(32, 32, 0);
    ASSERT_EQ(tube->vertex_count, 33 * 33);
    // The tube is as long as its number of rings, centred on the origin: 32 rings run from y = 16
    // down to -16. Vertex 33 * 32 is the first one of the last row.
    EXPECT_EQ(tube->positions[1], 16.0f);
    EXPECT_EQ(tube->positions[3 * (33 * 32) + 1], -16.0f);
    // The seam column repeats the first one's position with s = 1.
    for (int axis = 0; axis < 3; axis++)
        EXPECT_NEAR(tube->positions[3 * 32 + axis], tube->positions[axis], 1e-6);
    // The repeated column exists for this value: with a single column the last strip would run
    // from 31/32 back to 0 instead of on to 1.
    EXPECT_EQ(tube->texcoords[3 * 32], 1.0f);

    mesh_record* grid = make_grid_mesh(4, 2, 1.0f, 1.0f, 0);
    // A 4 x 2 grid has 5 * 3 = 15 vertices, so 14 is the far corner. The plain grid stretches one
    // image over the whole area, while the tiled one repeats it per cell and ends at (4, 2).
    EXPECT_EQ(grid->texcoords[3 * 14], 1.0f);
    EXPECT_EQ(grid->texcoords[3 * 14 + 1], 1.0f);
    mesh_record* tiled = make_tiled_grid_mesh(4, 2, 1.0f, 1.0f, 0);
    EXPECT_EQ(tiled->texcoords[3 * 14], 4.0f);
    EXPECT_EQ(tiled->texcoords[3 * 14 + 1], 2.0f);
}

// Vertex k lies at (k - n / 2 - 0.5) * cell with an integer division. For n = 30 that is -15.5 *
// 1.5 = -23.25 up to 14.5 * 1.5 = 21.75, half a cell off centre. For n = 1 the half is 0, and the
// single cell of 2.5 runs evenly from -1.25 to 1.25.
TEST_F(MeshBuild, TiledGridCentringUsesHalfTheCellCountRoundedDown) {
    const struct {
        int n;
        float cell, low, high;
    } cases[] = {{30, 1.5f, -23.25f, 21.75f}, {1, 2.5f, -1.25f, 1.25f}};
    for (const auto& c : cases) {
        mesh_record* grid = make_tiled_grid_mesh(c.n, c.n, c.cell, c.cell, 0);
        // The limits start far outside the grid, so the first vertex replaces all four.
        float low_x = 1e9f, high_x = -1e9f, low_z = 1e9f, high_z = -1e9f;
        for (int v = 0; v < grid->vertex_count; v++) {
            low_x = std::min(low_x, grid->positions[3 * v]);
            high_x = std::max(high_x, grid->positions[3 * v]);
            low_z = std::min(low_z, grid->positions[3 * v + 2]);
            high_z = std::max(high_z, grid->positions[3 * v + 2]);
            EXPECT_EQ(grid->positions[3 * v + 1], 0.0f);
        }
        EXPECT_FLOAT_EQ(low_x, c.low);
        EXPECT_FLOAT_EQ(high_x, c.high);
        EXPECT_FLOAT_EQ(low_z, c.low);
        EXPECT_FLOAT_EQ(high_z, c.high);
    }
}

TEST_F(MeshBuild, RecompilingAfterMovingPositionsChangesTheDrawingButNotTheNormals) {
    mesh_record* grid = make_grid_mesh(2, 2, 10.0f, 10.0f, 0);
    // A copy, not the pointer: comparing the array with itself later would prove nothing.
    const std::vector<float> normals(grid->normals, grid->normals + 3 * grid->vertex_count);
    const std::vector<fed_vertex> before = capture_list(grid->display_list);
    // 2 x 2 cells, two triangles each, three corners each.
    ASSERT_EQ(before.size(), 24u);
    EXPECT_NEAR(before[0].position[1], 0.0f, 1e-3);

    for (int v = 0; v < grid->vertex_count; v++)
        grid->positions[3 * v + 1] = 5.0f + float(v);
    // Compiles into the same list name, which replaces the old contents, so code that holds the
    // name draws the new shape. The normals are passed in as they are and not worked out again; a
    // caller that bends a mesh and wants matching light has to update them itself.
    compile_mesh_arrays(grid->display_list, grid->positions, grid->normals, grid->texcoords, grid->colours,
                        grid->indices, grid->vertex_count, grid->triangle_count);
    const std::vector<fed_vertex> after = capture_list(grid->display_list);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); i++) {
        // Only y was moved, so x must match corner by corner, which also shows that the order is
        // unchanged.
        EXPECT_NEAR(after[i].position[0], before[i].position[0], 1e-3);
        EXPECT_GE(after[i].position[1], 5.0f - 1e-3);
    }
    EXPECT_EQ(std::vector<float>(grid->normals, grid->normals + 3 * grid->vertex_count), normals);
}

// Client state is not stored in a display list but changes at once, so building a mesh could leave
// arrays switched on or off for whatever is drawn next.
TEST_F(MeshBuild, ArrayListsLeaveTheClientStateAsTheyFoundIt) {
    // Starts from an unusual state, so that a builder which merely switched every array off at the
    // end would fail.
    glEnableClientState(GL_COLOR_ARRAY);
    make_sphere_mesh(4, 4, 0);
    EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    // Puts the state back by hand, as the context may be shared with later tests.
    glDisableClientState(GL_COLOR_ARRAY);
}
