// shader.cpp -- GLSL programs behind profiles, named parameters and independent vertex/fragment binding
#include "platform/shader.h"

#include "core/errors.h"
#include "core/files.h"
#include "platform/window.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// One compiled shader of either kind. It is linked alone to list its uniforms, and again with its
// partner for drawing, so values go to the linked pair and not to solo.
struct shader_program {
    bool vertex;   // else fragment
    GLuint shader;
    GLuint solo;                         // the program linked alone: its active uniforms are the parameters
    std::vector<std::string> samplers;   // in declaration order: sampler i reads unit i
    std::string path;                    // for the message when a pair does not link
};

// One named uniform of one program with the last value set for it. It is not tied to a linked
// pair: use_enabled_programs sends the value again to whichever pair the program becomes part of.
struct shader_parameter {
    int program;
    std::string name;
    GLenum type;
    int unit;   // samplers only
    float value[16];
    bool has_value;
    // Only remembered here; shader_enable_texture_parameter binds it.
    GLuint texture;
};

// Entry points looked up at run time. They are null until the first shader_create_context, so that
// has to come before any program is made.
struct gl_functions {
    PFNGLCREATESHADERPROC create_shader;
    PFNGLSHADERSOURCEPROC shader_source;
    PFNGLCOMPILESHADERPROC compile_shader;
    PFNGLGETSHADERIVPROC get_shader_iv;
    PFNGLGETSHADERINFOLOGPROC get_shader_info_log;
    PFNGLCREATEPROGRAMPROC create_program;
    PFNGLATTACHSHADERPROC attach_shader;
    PFNGLLINKPROGRAMPROC link_program;
    PFNGLGETPROGRAMIVPROC get_program_iv;
    PFNGLGETPROGRAMINFOLOGPROC get_program_info_log;
    PFNGLUSEPROGRAMPROC use_program;
    PFNGLGETACTIVEUNIFORMPROC get_active_uniform;
    PFNGLGETUNIFORMLOCATIONPROC get_uniform_location;
    PFNGLUNIFORM1FPROC uniform_1f;
    PFNGLUNIFORM3FPROC uniform_3f;
    PFNGLUNIFORM1IPROC uniform_1i;
    PFNGLUNIFORMMATRIX4FVPROC uniform_matrix_4fv;
    PFNGLACTIVETEXTUREPROC active_texture;
};

}   // namespace

static gl_functions gl;
static std::vector<shader_program> programs{1};   // handle = index; 0 is no program
// Handles are indices here too; entry 0 is no parameter, and the setters ignore it.
static std::vector<shader_parameter> parameters{1};
static std::map<std::pair<int, int>, GLuint> linked_pairs;   // (vertex, fragment) -> GL program
// Contexts made so far, which is also the handle of the newest.
static int contexts;
// Kept apart from enabled: a program stays bound while its stage is off and counts again once the
// stage is on.
static int bound[2];   // [vertex, fragment]
static bool enabled[2];
static GLuint program_in_use;
static bool program_in_use_known;   // false on a new context: the next use goes to GL
static GLint fixed_units;           // texture units with fixed-function enables, asked when a context is made
// What program_in_use was linked from; 0 marks a stage left to fixed function.
static std::pair<int, int> pair_in_use;
static std::string last_error;

template <typename F>
static void fetch(F& function, const char* name) {
    // The cast takes its type from the field, so nothing checks that the name belongs to it; the
    // two must be matched by hand.
    function = reinterpret_cast<F>(platform_gl_proc_address(name));
}

static void fetch_functions() {
    fetch(gl.create_shader, "glCreateShader");
    fetch(gl.shader_source, "glShaderSource");
    fetch(gl.compile_shader, "glCompileShader");
    fetch(gl.get_shader_iv, "glGetShaderiv");
    fetch(gl.get_shader_info_log, "glGetShaderInfoLog");
    fetch(gl.create_program, "glCreateProgram");
    fetch(gl.attach_shader, "glAttachShader");
    fetch(gl.link_program, "glLinkProgram");
    fetch(gl.get_program_iv, "glGetProgramiv");
    fetch(gl.get_program_info_log, "glGetProgramInfoLog");
    fetch(gl.use_program, "glUseProgram");
    fetch(gl.get_active_uniform, "glGetActiveUniform");
    fetch(gl.get_uniform_location, "glGetUniformLocation");
    fetch(gl.uniform_1f, "glUniform1f");
    fetch(gl.uniform_3f, "glUniform3f");
    fetch(gl.uniform_1i, "glUniform1i");
    fetch(gl.uniform_matrix_4fv, "glUniformMatrix4fv");
    fetch(gl.active_texture, "glActiveTexture");
}

// ---- profiles ----

static bool is_vertex_profile(int profile) {
    // Every profile not listed here is treated as a fragment profile.
    return profile == SHADER_PROFILE_VP20 || profile == SHADER_PROFILE_VP30 || profile == SHADER_PROFILE_VP40 ||
           profile == SHADER_PROFILE_ARBVP1;
}

// Reads the numbers at the start of the version string: "1.20" gives 1 x 100 + 20 = 120, "4.60"
// gives 460. No string, or one that does not parse, counts as no GLSL.
static bool has_glsl_120() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    int major = 0, minor = 0;
    return version && std::sscanf(version, "%d.%d", &major, &minor) == 2 && major * 100 + minor >= 120;
}

// A profile needs both its own extension and GLSL 1.20, because the programs themselves are
// compiled as GLSL. An unknown profile matches no case and is unsupported.
bool shader_profile_supported(int profile, int (*has_extension)(const char* name)) {
    bool driver = false;
    switch (profile) {
    case SHADER_PROFILE_VP40:
        driver = has_extension("GL_NV_vertex_program3");
        break;
    case SHADER_PROFILE_VP30:
        driver = has_extension("GL_NV_vertex_program2");
        break;
    case SHADER_PROFILE_VP20:
        driver = has_extension("GL_NV_vertex_program");
        break;
    case SHADER_PROFILE_ARBVP1:
        driver = has_extension("GL_ARB_vertex_program");
        break;
    case SHADER_PROFILE_FP30:
        driver = has_extension("GL_NV_fragment_program");
        break;
    case SHADER_PROFILE_FP20:
        driver = has_extension("GL_NV_register_combiners") && has_extension("GL_NV_texture_shader");
        break;
    case SHADER_PROFILE_ARBFP1:
        driver = has_extension("GL_ARB_fragment_program");
        break;
    }
    return driver && has_glsl_120();
}

int shader_create_context() {
    // Later contexts go on using the pointers fetched for the first.
    if (contexts == 0)
        fetch_functions();
    // A new context has no program current, whatever program_in_use says, so the next use must not
    // be skipped as redundant.
    program_in_use_known = false;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &fixed_units);
    return ++contexts;
}

// ---- programs ----

const char* shader_last_error() { return last_error.c_str(); }

// False with the reason in last_error; an empty file would only fail to compile.
static bool read_text(const char* path, std::string* text) {
    char reason[128];
    FILE* file = open_regular_file(path, reason, sizeof reason);
    if (!file) {
        // A reason that starts with "is " reads on from the path as one sentence; any other
        // follows a colon.
        last_error = std::string(path) + (!std::strncmp(reason, "is ", 3) ? " " : ": cannot be read: ") + reason;
        return false;
    }
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text->append(buffer, count);
    std::fclose(file);
    if (text->empty())
        last_error = std::string(path) + " is empty";
    return !text->empty();
}

// Shaders and programs report their logs through calls of the same shape.
static std::string info_log(GLuint object, PFNGLGETSHADERIVPROC get_iv, PFNGLGETSHADERINFOLOGPROC get_log) {
    GLint length = 0;
    get_iv(object, GL_INFO_LOG_LENGTH, &length);
    // The length GL reports includes the closing NUL. At least one byte is kept for an object
    // without a log, and returning through c_str drops everything from the NUL on.
    std::string log(size_t(length > 0 ? length : 1), '\0');
    get_log(object, GLsizei(log.size()), nullptr, log.data());
    return log.c_str();
}

// A shader of 0 leaves its stage to fixed function. Returns 0 when linking fails, with the
// driver's text in *log; success leaves *log alone.
static GLuint link(GLuint vertex_shader, GLuint fragment_shader, const char* what, std::string* log) {
    // Set only while the driver links and cleared before the status is read, so it never outlives
    // the caller's string.
    program_being_compiled = what;
    const GLuint program = gl.create_program();
    if (vertex_shader)
        gl.attach_shader(program, vertex_shader);
    if (fragment_shader)
        gl.attach_shader(program, fragment_shader);
    gl.link_program(program);
    program_being_compiled = nullptr;
    GLint ok = 0;
    gl.get_program_iv(program, GL_LINK_STATUS, &ok);
    if (!ok)
        *log = info_log(program, gl.get_program_iv, gl.get_program_info_log);
    return ok ? program : 0;
}

// Names of "uniform samplerXX a, b;" declarations in source order; comments are not looked into.
static std::vector<std::string> declared_samplers(const std::string& source) {
    std::vector<std::string> names;
    const char* separators = " \t\r\n,;";
    // In "uniform sampler2D a, b;" type lands on "sampler2D" and end on the semicolon; the inner
    // loop then steps over the separators and collects a and b, which get units 0 and 1. Uniforms
    // of other types are skipped and use up no number.
    for (size_t at = source.find("uniform"); at != std::string::npos; at = source.find("uniform", at + 7)) {
        size_t type = source.find_first_not_of(separators, at + 7);
        if (type == std::string::npos || source.compare(type, 7, "sampler") != 0)
            continue;
        const size_t end = source.find(';', type);
        size_t name = source.find_first_of(separators, type);
        while ((name = source.find_first_not_of(separators, name)) < end) {
            const size_t name_end = source.find_first_of(separators, name);
            names.push_back(source.substr(name, name_end - name));
            name = name_end;
        }
    }
    return names;
}

// Compiles the file, links it alone and only then stores it, so a failure returns 0 with the
// reason in last_error and gives out no handle. The defines are inserted as they stand and must
// bring their own line ends.
int shader_create_program(const char* path, int profile, const char* defines) {
    std::string source;
    if (!read_text(path, &source))
        return 0;
    if (defines) {
        size_t at = 0;
        // GLSL wants #version ahead of the defines: with "#version 120" the line break is at 12
        // and they go in at 13. If the file ends without a break, one is added first.
        if (source.compare(0, 8, "#version") == 0) {
            if (source.find('\n') == std::string::npos)
                source += '\n';
            at = source.find('\n') + 1;
        }
        source.insert(at, defines);
    }
    shader_program program{};
    program.vertex = is_vertex_profile(profile);
    program.shader = gl.create_shader(program.vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char* text = source.c_str();
    gl.shader_source(program.shader, 1, &text, nullptr);
    program_being_compiled = path;
    gl.compile_shader(program.shader);
    program_being_compiled = nullptr;
    GLint ok = 0;
    gl.get_shader_iv(program.shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        last_error = std::string(path) + ": the program does not compile:\n" +
                     info_log(program.shader, gl.get_shader_iv, gl.get_shader_info_log);
        return 0;
    }
    std::string log;
    program.solo = program.vertex ? link(program.shader, 0, path, &log) : link(0, program.shader, path, &log);
    if (!program.solo) {
        last_error = std::string(path) + ": the program does not link:\n" + log;
        return 0;
    }
    // Taken from the text because GL lists uniforms in an order of its own. A sampler that is
    // declared but unused still takes up a unit.
    program.samplers = declared_samplers(source);
    program.path = path;
    programs.push_back(program);
    return int(programs.size() - 1);
}

// Returns 0 for a uniform that is not declared or that the linker dropped as unused; the setters
// accept 0 and do nothing. Each successful call adds another parameter, so look a name up once and
// keep the handle.
int shader_named_parameter(int program, const char* name) {
    if (program <= 0 || size_t(program) >= programs.size())
        return 0;
    const shader_program& owner = programs[size_t(program)];
    GLint count = 0;
    gl.get_program_iv(owner.solo, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; i++) {
        char active[256];
        GLint size = 0;
        GLenum type = 0;
        gl.get_active_uniform(owner.solo, GLuint(i), sizeof active, nullptr, &size, &type, active);
        // The match is exact, and GL reports an array with "[0]" after its name.
        if (std::strcmp(active, name) != 0)
            continue;
        shader_parameter parameter{};
        parameter.program = program;
        parameter.name = name;
        parameter.type = type;
        for (size_t s = 0; s < owner.samplers.size(); s++)
            if (owner.samplers[s] == name)
                parameter.unit = int(s);
        parameters.push_back(parameter);
        return int(parameters.size() - 1);
    }
    return 0;
}

// ---- binding ----

static void upload(const shader_parameter& parameter) {
    // Locations belong to one linked program, so the name is looked up in the current one every
    // time. A uniform the pair does not use gives -1 and is passed over.
    const GLint location = gl.get_uniform_location(program_in_use, parameter.name.c_str());
    if (location < 0)
        return;
    const float* v = parameter.value;
    switch (parameter.type) {
    // A sampler uniform holds a unit number, not a texture; the texture is bound to that unit
    // separately.
    case GL_SAMPLER_2D:
        gl.uniform_1i(location, parameter.unit);
        break;
    case GL_FLOAT:
        gl.uniform_1f(location, v[0]);
        break;
    case GL_FLOAT_VEC3:
        gl.uniform_3f(location, v[0], v[1], v[2]);
        break;
    // Sent without transposing, since the values are stored column by column, as glGetFloatv
    // returns them.
    case GL_FLOAT_MAT4:
        gl.uniform_matrix_4fv(location, 1, GL_FALSE, v);
        break;
    }
}

// glUniform calls reach only the current program, so the setters upload at once just for this
// pair; other values wait in parameters.
static bool in_use(const shader_parameter& parameter) {
    return program_in_use && (parameter.program == pair_in_use.first || parameter.program == pair_in_use.second);
}

// Makes the enabled programs current, linking the pair on first use, and gives it every value set so far.
static void use_enabled_programs() {
    // A stage counts only when it is enabled and has a program bound. If neither does, the pair is
    // (0, 0) and program 0 returns drawing to fixed function.
    const std::pair<int, int> pair{enabled[0] ? bound[0] : 0, enabled[1] ? bound[1] : 0};
    GLuint program = 0;
    if (pair.first || pair.second) {
        // Looking up a new pair inserts a 0, and the reference lets the link below fill that entry
        // in place.
        GLuint& cached = linked_pairs[pair];
        if (!cached) {
            std::string log;
            cached = link(pair.first ? programs[size_t(pair.first)].shader : 0,
                          pair.second ? programs[size_t(pair.second)].shader : 0,
                          programs[size_t(pair.second ? pair.second : pair.first)].path.c_str(), &log);
            // Drawing fixed-function instead, and retrying on every bind, would hide a broken program pair.
            if (!cached)
                fatal_errorf("%s and %s do not link together:\n%s",
                             pair.first ? programs[size_t(pair.first)].path.c_str() : "fixed-function vertices",
                             pair.second ? programs[size_t(pair.second)].path.c_str() : "fixed-function fragments",
                             log.c_str());
        }
        program = cached;
    }
    if (!program_in_use_known || program != program_in_use)
        gl.use_program(program);
    program_in_use = program;
    program_in_use_known = true;
    pair_in_use = pair;
    // Each linked pair has uniforms of its own, so values set while another pair was current must
    // be sent now. Samplers go even without a value, as their unit is fixed from the start. Entry
    // 0 can match a pair with an empty stage, but it has neither value nor type and is not
    // uploaded.
    for (const shader_parameter& parameter : parameters)
        if (in_use(parameter) && (parameter.has_value || parameter.type == GL_SAMPLER_2D))
            upload(parameter);
}

void shader_bind_program(int program) {
    if (program <= 0 || size_t(program) >= programs.size())
        return;
    // The program's own kind picks the stage, so the other stage keeps what it has.
    bound[programs[size_t(program)].vertex ? 0 : 1] = program;
    use_enabled_programs();
}

void shader_enable_profile(int profile) {
    enabled[is_vertex_profile(profile) ? 0 : 1] = true;
    use_enabled_programs();
}

void shader_disable_profile(int profile) {
    // The bound program is kept, and shader_enable_profile brings it back.
    enabled[is_vertex_profile(profile) ? 0 : 1] = false;
    use_enabled_programs();
}

// ---- parameters ----

static shader_parameter* find_parameter(int parameter) {
    if (parameter <= 0 || size_t(parameter) >= parameters.size())
        return nullptr;
    // The pointer is good only until the next shader_named_parameter, which may move the vector.
    return &parameters[size_t(parameter)];
}

static void set_values(int handle, const float* values, int count) {
    shader_parameter* parameter = find_parameter(handle);
    if (!parameter)
        return;
    // The callers pass 4 or 16 floats, so value's 16 are never overrun.
    std::memcpy(parameter->value, values, sizeof(float) * size_t(count));
    parameter->has_value = true;
    if (in_use(*parameter))
        upload(*parameter);
}

// out = a x b with matrices stored by columns: the element at (row, column) is at column x 4 +
// row. out must not be a or b, which are still read while it is filled.
static void multiply(const float* a, const float* b, float* out) {
    for (int column = 0; column < 4; column++)
        for (int row = 0; row < 4; row++) {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++)
                sum += a[k * 4 + row] * b[column * 4 + k];
            out[column * 4 + row] = sum;
        }
}

// Takes a copy of the matrix as it is now; after a later change of GL's matrices it has to be
// called again.
void shader_set_state_matrix_parameter(int parameter, int matrix) {
    float value[16], modelview[16], projection[16];
    switch (matrix) {
    case SHADER_MATRIX_MODELVIEW_PROJECTION:
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        multiply(projection, modelview, value);
        break;
    case SHADER_MATRIX_MODELVIEW:
        glGetFloatv(GL_MODELVIEW_MATRIX, value);
        break;
    case SHADER_MATRIX_TEXTURE:
        // GL returns the texture matrix of the unit that is active at this moment.
        glGetFloatv(GL_TEXTURE_MATRIX, value);
        break;
    default:
        return;
    }
    set_values(parameter, value, 16);
}

void shader_set_parameter_1f(int parameter, float x) {
    // Four floats are stored, but upload sends only as many as the uniform's type takes: on a vec3
    // this sets (x, 0, 0).
    const float value[4] = {x, 0.0f, 0.0f, 1.0f};
    set_values(parameter, value, 4);
}

void shader_set_parameter_3f(int parameter, float x, float y, float z) {
    const float value[4] = {x, y, z, 1.0f};
    set_values(parameter, value, 4);
}

// Nothing reaches GL yet; a new texture takes effect at the next shader_enable_texture_parameter.
void shader_set_texture_parameter(int parameter, uint32_t gl_texture) {
    if (shader_parameter* sampler = find_parameter(parameter))
        sampler->texture = gl_texture;
}

// Mirrors GL's active unit, which starts at 0, to avoid asking GL. It stays right only while units
// are switched through select below.
static unsigned plain_active_unit = GL_TEXTURE0;
static const shader_texture_units plain_units = {
    [](unsigned unit) {
        gl.active_texture(unit);
        plain_active_unit = unit;
    },
    [] { return plain_active_unit; },
    [](unsigned texture) { glBindTexture(GL_TEXTURE_2D, texture); },
    [](bool enabled) {
        if (enabled)
            glEnable(GL_TEXTURE_2D);
        else
            glDisable(GL_TEXTURE_2D);
    },
};
static shader_texture_units units = plain_units;

// The table is copied and used for all later texture calls. Its entries are called without a test,
// so all four must be given.
void shader_use_texture_units(const shader_texture_units& given) { units = given; }

// Runs action with the sampler's unit active, then puts the caller's active unit back.
template <typename F>
static void on_unit(int parameter, F action) {
    const shader_parameter* sampler = find_parameter(parameter);
    if (!sampler || sampler->type != GL_SAMPLER_2D)
        return;
    const unsigned active = units.active();
    units.select(GL_TEXTURE0 + unsigned(sampler->unit));
    action(*sampler);
    units.select(active);
}

void shader_enable_texture_parameter(int parameter) {
    on_unit(parameter, [](const shader_parameter& sampler) {
        units.bind_2d(sampler.texture);
        // Units past the fixed-function ones have no enable; programs read them all the same.
        if (sampler.unit < fixed_units)
            units.enable_2d(true);
    });
}

void shader_disable_texture_parameter(int parameter) {
    on_unit(parameter, [](const shader_parameter& sampler) {
        // The texture stays bound to the unit; only the fixed-function enable is switched off.
        if (sampler.unit < fixed_units)
            units.enable_2d(false);
    });
}

// Forgets, not deletes: the GL objects go with the context that made them (no context shares them).
void shader_forget_programs() {
    // One blank entry keeps handle 0 meaning none. Handles from before must be dropped by their
    // holders, since new programs and parameters get the same numbers again.
    programs.assign(1, shader_program{});
    parameters.assign(1, shader_parameter{});
    linked_pairs.clear();
    bound[0] = bound[1] = 0;
    enabled[0] = enabled[1] = false;
    program_in_use = 0;
    pair_in_use = {};
}
