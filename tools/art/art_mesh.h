// art_mesh.h -- building the embedded mesh tables: rings of vertices stitched into closed or open
// surfaces, seam copies that share a position, and the C++ source that holds the tables
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct vec3 {
    float x, y, z;
};

vec3 operator+(vec3 a, vec3 b);
vec3 operator-(vec3 a, vec3 b);
vec3 operator*(vec3 a, float k);
float dot(vec3 a, vec3 b);
vec3 cross(vec3 a, vec3 b);
vec3 normalised(vec3 a);

struct mesh_build {
    std::vector<vec3> positions;
    std::vector<float> texcoords;   // (s, t) per vertex
    std::vector<int> source;        // the vertex whose position this one copies (itself if original)
    std::vector<int> triangles;     // 3 per triangle, counter-clockwise seen from outside
};

int add_vertex(mesh_build& m, vec3 p, float s, float t);
// A seam copy: same position as `of`, other texture coordinates.
int add_copy(mesh_build& m, int of, float s, float t);
// Adds (a, b, c), swapped if needed so that its front faces along `outward`.
void add_triangle(mesh_build& m, int a, int b, int c, vec3 outward);

// Vertices around a loop, with their positions along it (0..1). A closed ring joins its last vertex
// to its first; an open ring ends on a seam copy of its first vertex at 1.
struct ring {
    std::vector<int> verts;
    std::vector<float> along;
    bool closed;
    vec3 centre;   // a point inside, to tell outward from inward
};

// Triangles between two rings of any sizes, walking both by position along the loop.
// With no `up` given, a triangle faces away from the rings' centres; otherwise along `up`.
void stitch_rings(mesh_build& m, const ring& a, const ring& b, const vec3* up);
// Triangles from every ring edge to one apex vertex.
void fan_to_apex(mesh_build& m, const ring& r, int apex);

// Maps positions so the bounding box becomes exactly [lo, hi] on every axis.
void fit_to_box(mesh_build& m, vec3 lo, vec3 hi);
int seam_count(const mesh_build& m);
// Finite positions and no triangle without area.
bool mesh_is_sound(const mesh_build& m);

// Writes one table as C++ definitions named mesh_asset_<number>.
void write_mesh_asset(FILE* f, const mesh_build& m, int number);
