// mesh.h -- indexed triangle meshes and their display lists
#pragma once

struct mesh_record {
    unsigned display_list;   // draws the whole mesh
    int vertex_count;
    int triangle_count;
    float* positions;        // vertex_count x 3; scenes may rewrite and recompile
    float* normals;          // vertex_count x 3, unit length
    float* texcoords;        // vertex_count x 3 (s, t, 0), or null
    float* colours;          // vertex_count x 3, or null
};
