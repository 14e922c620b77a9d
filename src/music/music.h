// music.h -- the soundtrack stream, the demo clock in patterns, hold and seek, the spectrum
#pragma once

struct sound_stream;   // the platform layer's stream; opaque here

constexpr float show_bpm = 146.0f;   // the soundtrack's tempo; the sync table and the schedule count in its beats

// State, on the main thread only; the stream callback runs on the audio thread and touches none of it. The stream,
// channel, tempo and spectrum are written by this module only; hold_position by the keys (window_proc) and
// music_silent by start-up before music_play.
extern sound_stream* music_stream;   // null before music_play
extern int music_channel;            // -1 until the stream has been started
extern float music_bpm;              // beats per minute of the track, set by sound_init
extern float hold_position;          // 0.0: the clock follows the music; otherwise the pattern it is held at
extern const float* spectrum;        // 512 magnitudes of what is being heard, lowest band first; see platform/sound.h
extern bool music_silent;            // decode and advance on the system clock, no device

void sound_init(float bpm);                               // opens the output (or the silent clock); fatal if it cannot
void music_play(const char* path, float bpm, int loop);   // loads, opens and starts the track; fatal on failure
// Patterns since the start of the track, for the frame: while held it waits 100 ms and re-seeks. Fatal once the
// track has decoded to much less than its header announced.
float get_demo_time();
float demo_time_now();              // the same position without waiting, for keys: the held pattern while held
void seek_pattern(float pattern);   // to the start of that pattern; before the track means its start
void update_spectrum();             // refreshes spectrum from the audible position
int music_stream_callback(sound_stream* stream, void* buffer, int length, void* user_data);   // audio thread
void music_close();

// Offline rendering: the track decoded without an output device, the clock set by the caller.
void music_open_offline(const char* path, float bpm);   // loads and decodes the whole track; fatal on failure
// The demo time (patterns) and spectrum[0..3] of the opened offline track at that second; the live clock and
// spectrum are left alone.
void music_offline_moment(double seconds, float* demo_time, float bands[4]);
double music_track_seconds();              // length of the opened track
const char* fmod_error_string(int code);   // the text for a sound error code
