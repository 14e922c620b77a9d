// mesh.h -- indexed triangle meshes, their normals and display lists, and the procedural generators
#pragma once
#include <cstdint>

#include "render/render_state.h"   // mesh_record and the MESH_ build flags

// The record keeps the given arrays (it does not copy them) and allocates normals and generated attributes.
// Advances the loading bar.
mesh_record* build_mesh(const int32_t* indices, float* positions, float* texcoords, float* colours,
                        const int32_t* normal_indices, const int32_t* seam_pairs, int vertex_count, int triangle_count,
                        int seam_count, uint32_t flags);
// Area-independent smooth normals; seam destinations copy their source's normal when normal_indices is set.
void compute_mesh_normals(mesh_record* mesh);
void face_normal(const float* a, const float* b, const float* c, float* normal);   // unit (b - a) x (c - a)
// (Re)compiles list as one glDrawRangeElements over the arrays; texcoords go to units 0-3. GL state is kept.
void compile_mesh_arrays(unsigned list, const float* positions, const float* normals, const float* texcoords,
                         const float* colours, const int32_t* indices, int vertex_count, int triangle_count);

// Generators: no colours, normal indices or seams. Faces +Y, -Y, -Z, +Z, +X, -X, corners at +-half_size.
mesh_record* make_cube_mesh(float half_size, uint32_t flags);
mesh_record* make_square_tube_mesh(float half_size, uint32_t flags);    // the cube's first four faces: open along X
mesh_record* make_sphere_mesh(int columns, int rows, uint32_t flags);   // unit sphere, poles on Y
// XZ plane facing +Y, cells cell_x by cell_z; tiled: one texture repeat per cell, else 0..1 over the grid.
mesh_record* make_tiled_grid_mesh(int columns, int rows, float cell_x, float cell_z, uint32_t flags);
mesh_record* make_grid_mesh(int columns, int rows, float cell_x, float cell_z, uint32_t flags);
// Radius 1 around Y, height rows, centred; the seam column is duplicated.
mesh_record* make_tube_mesh(int columns, int rows, uint32_t flags);
