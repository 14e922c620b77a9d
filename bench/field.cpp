// Field scene frame time at 640 x 480 (4:3) headless, split by part, and its pictures at a few moments.
// Run from the build directory: ./bench/bench_field [picture directory [energy [lead frames]]]. "sprites" is the
// particles' fill: their fragments that pass the depth and alpha tests, in whole pictures (640 x 360).
#define GL_GLEXT_PROTOTYPES
#include "gl_context.h"
#include "render/frame.h"
#include "render/gl.h"
#include "render/render_state.h"
#include "resources/loader.h"
#include "resources/texture.h"
#include "core/screen.h"
#include "platform/image_file.h"
#include "scenes/field.h"
#include "timeline/frame_plan.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

constexpr float seconds_per_pattern = 6.5753f;
static int lead_frames = 30;   // so the floor reflects a live picture
static float energy = 1.5f;
static int timed_frames = 20;
constexpr int phase_count = field_part_count;
static const char* const* const phase_names = field_part_names;

static double phase_ms[phase_count], phase_mark_ms;
static int phase_running;
static bool phases_timed;
static GLuint sprite_query;
static double sprite_samples;

static double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The parts need not come in their numbered order (the floor before the sky): time goes to the part running.
// phase_count: the scene's end.
static void note_phase(int phase) {
    if (!phases_timed)
        return;
    if (phase == FIELD_BURSTS) {
        glEndQuery(GL_SAMPLES_PASSED);
        GLuint samples = 0;
        glGetQueryObjectuiv(sprite_query, GL_QUERY_RESULT, &samples);
        sprite_samples += double(samples);
    }
    glFinish();
    const double now = now_ms();
    if (phase > 0 && phase_running < phase_count)
        phase_ms[phase_running] += now - phase_mark_ms;
    phase_running = phase;
    phase_mark_ms = now;
    if (phase == FIELD_PARTICLES)
        glBeginQuery(GL_SAMPLES_PASSED, sprite_query);
}

// One frame of the scene into main_target, then copied so the next frame's floor reflects it.
static void draw_frame(float t) {
    current_render_target = main_target;
    reset_frame_state(no_fill_colour);
    // The plan's exact shortcuts for the field, or none under TESK_NO_FAST_PATHS=1.
    const bool rules = shortcuts_enabled();
    const field_shortcuts shortcuts = {rules, rules, rules && !field_bursts_live(t), false};
    const field_part order[] = {FIELD_ARRAYS, rules ? FIELD_FLOOR : FIELD_SKY, rules ? FIELD_SKY : FIELD_FLOOR,
                                FIELD_PARTICLES, FIELD_BURSTS};
    for (const field_part part : order) {
        note_phase(part);
        draw_field_part(part, t, t - 1.5f, field_energy_dip(t - 1.5f, energy), shortcuts);
    }
    note_phase(phase_count);
    copy_frame_to_texture(main_target);
}

static void write_picture(const std::string& directory, const char* name) {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int width = viewport[2], height = viewport[3];
    const size_t row = size_t(width) * 3;
    std::vector<unsigned char> pixels(row * size_t(height)), top_first(row * size_t(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(viewport[0], viewport[1], width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    for (int y = 0; y < height; y++)
        std::copy_n(pixels.data() + size_t(height - 1 - y) * row, row, top_first.data() + size_t(y) * row);
    const std::string path = directory + "/" + name + ".png";
    if (!write_png_rgb(path.c_str(), top_first.data(), width, height))
        std::fprintf(stderr, "cannot write %s\n", image_file_error());
}

// The frame where most impact records are open, over the whole event time the director can pass.
static void worst_impact_frame() {
    static float positions[field_particle_capacity][3];
    static float sizes[field_particle_capacity];
    static field_impact_schedule schedule;
    schedule_field_impacts(field_impacts, field_impact_count, &schedule);
    int most = 0;
    float worst_b = 0.0f;
    for (int step = 0; step <= 16000; step++) {
        const float b = -2.0f + float(step) / 1000.0f;
        const int open = apply_field_impacts(schedule, b, field_base_positions, field_base_sizes, positions, sizes, 0);
        if (open > most) {
            most = open;
            worst_b = b;
        }
    }
    const auto begin = std::chrono::steady_clock::now();
    for (int run = 0; run < 100; run++)
        apply_field_impacts(schedule, worst_b, field_base_positions, field_base_sizes, positions, sizes,
                            field_particle_count);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    std::printf("impacts: at most %d records open (b = %.3f), %.3f ms to apply them to %d particles\n", most, worst_b,
                ms / 100.0, field_particle_count);
}

int main(int argc, char** argv) {
    const std::string directory = argc > 1 ? argv[1] : "";
    if (argc > 2)
        energy = float(std::atof(argv[2]));
    if (argc > 3)
        lead_frames = std::atoi(argv[3]);
    char error[1024];
    uint32_t rules_off = 0;
    if (!read_fast_path_setting(&rules_off, error, sizeof error)) {
        std::fprintf(stderr, "%s\n", error);
        return 2;
    }
    set_shortcuts_turned_off(rules_off);
    load_test_show();
    worst_impact_frame();
    glGenQueries(1, &sprite_query);

    const float moments[] = {0.076f, 1.505f, 1.825f, 3.5f, 6.08f, 9.43f, 12.77f};
    const int moment_count = argc > 4 ? std::atoi(argv[4]) : 7;
    if (argc > 5)
        timed_frames = std::atoi(argv[5]);
    const float step = 1.0f / 60.0f / seconds_per_pattern;
    std::printf("%8s %8s %8s %8s %8s %8s %8s %8s %8s   (ms per frame, mean of %d)\n", "t", "seconds", phase_names[0],
                phase_names[1], phase_names[2], phase_names[3], phase_names[4], "total", "sprites", timed_frames);
    for (int m = 0; m < moment_count; m++) {
        const float t = moments[m];
        // Without lead frames the floor reflects a black picture: the scene without its feedback.
        current_render_target = main_target;
        reset_frame_state(no_fill_colour);
        copy_frame_to_texture(main_target);
        for (int frame = lead_frames - 1; frame >= 1; frame--)
            draw_frame(t - float(frame) * step);
        std::fill(phase_ms, phase_ms + phase_count, 0.0);
        sprite_samples = 0.0;
        phases_timed = true;
        for (int frame = 0; frame < timed_frames; frame++) {
            if (lead_frames == 0) {
                current_render_target = main_target;
                reset_frame_state(no_fill_colour);
                copy_frame_to_texture(main_target);
            }
            draw_frame(t);
        }
        phases_timed = false;
        double total = 0.0;
        std::printf("%8.3f %8.2f", t, t * seconds_per_pattern);
        for (double sum : phase_ms) {
            std::printf(" %8.3f", sum / timed_frames);
            total += sum / timed_frames;
        }
        std::printf(" %8.3f %8.2f\n", total, sprite_samples / timed_frames / (640.0 * 360.0));
        if (!directory.empty()) {
            char name[64];
            std::snprintf(name, sizeof name, "field_%05.2fs", double(t * seconds_per_pattern));
            write_picture(directory, name);
        }
    }
    return 0;
}
