// timeline.h -- the director's drawing: plans each frame of the show (frame_plan.h) and executes the plan, the
// scene first, then the chain of full-picture passes
#pragma once
#include "timeline/frame_plan.h"

// Compiles the shortcuts' programs and makes their targets, once every resource is loaded; until then the rules
// that need them fall back.
void prepare_timeline_programs();
// Before the context goes: everything prepare_timeline_programs made is forgotten, to be made again.
void forget_timeline_programs();
// What the shortcuts have now; rules_on from shortcuts_enabled().
plan_resources timeline_resources();
// One frame of the show into the back buffer: plans it into *plan, then draws the plan. The GL context is
// current and every resource loaded.
void run_timeline_frame(const director_input& input, frame_plan* plan);
// Draws a plan made by plan_frame; nothing is decided here.
void execute_frame_plan(const frame_plan& plan);

// What measuring sees of the drawing: each step of the plan (its index in plan.steps) as it begins, before its
// target is bound, and once it has drawn. Set by measure/ only; null draws unobserved.
struct step_observer {
    void (*step_begins)(const frame_plan& plan, int step);
    void (*step_ends)(const frame_plan& plan, int step);
};
extern const step_observer* drawing_observer;
