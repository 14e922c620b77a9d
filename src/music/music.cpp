// music.cpp -- the soundtrack stream over the platform sound layer, and the demo clock it drives
#include "music/music.h"

#include "core/errors.h"
#include "core/files.h"
#include "core/screen.h"
#include "platform/sound.h"
#include "platform/window.h"

#include <cstdio>
#include <cstdlib>

sound_stream* music_stream;
int music_channel = -1;
float music_bpm;
float hold_position;
const float* spectrum;
bool music_silent;

// The open track, written by music_play, music_open_offline and music_close only (main thread).
static struct {
    char* data;
    const char* path;   // for messages about the track
    bool checked;       // its decoded length has been held against the announced one
    bool offline;
} track;

static sound_stream* open_track(const char* path, bool loop);

static const char* const error_texts[] = {
    "No errors",
    "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first.",
    "This command failed because FSOUND_Init was not called",
    "Error initializing output device.",
    "The output device is already in use and cannot be reused.",
    "Playing the sound failed.",
    "Soundcard does not support the features needed for this soundsystem (16bit stereo output)",
    "Error setting cooperative level for hardware.",
    "Error creating hardware sound buffer.",
    "File not found",
    "Unknown file format",
    "Error loading file",
    "Not enough memory ",
    "The version number of this file format is not supported",
    "An invalid parameter was passed to this function",
    "Tried to use an EAX command on a non EAX enabled channel or output.",
    "Failed to allocate a new channel",
    "Recording not supported on this device",
    "Required Mediaplayer codec is not installed",
};

const char* fmod_error_string(int code) {
    if (code < 0 || code >= int(sizeof error_texts / sizeof error_texts[0]))
        return "Unknown error";
    return error_texts[code];
}

static int pattern_to_ms(float pattern) { return int(16.0 * double(pattern) / double(music_bpm) * 60000.0); }

void sound_init(float bpm) {
    music_bpm = bpm;
    if (!sound_versions_ok())
        fatal_error("FMOD: Wrong DLL version!");
    if (!sound_open_output(music_silent))
        fatal_errorf("%s\n(%s)%s", fmod_error_string(sound_last_error()), sound_last_error_detail(),
                     music_silent ? "" : "\nRun with --no-sound to play the show without an audio device.");
}

void music_play(const char* path, float bpm, int loop) {
    sound_init(bpm);
    music_stream = open_track(path, loop != 0);
    sound_stream_set_end_callback(music_stream, music_stream_callback, nullptr);
    if (music_channel < 0) {
        music_channel = sound_stream_play(music_stream, true);
        sound_set_paused(music_channel, false);
    }
    update_spectrum();
}

int music_stream_callback(sound_stream*, void* buffer, int, void*) {
    if (!buffer)
        quit_requested += 1;
    return 1;
}

// A track is damaged where audio is missing: decoding stopped by an error short of the count its header or a scan
// gives, or well short of an exact count from its header (the gapless count may differ by a frame; an estimated
// length proves nothing). Bytes after the whole track that are not audio (a tag, junk, a cut last frame) are
// what every player plays past: a warning.
static void check_track_length() {
    if (track.checked || !music_stream || !sound_stream_decoded(music_stream))
        return;
    track.checked = true;
    int64_t decoded = 0;
    sound_stream_pcm(music_stream, &decoded);
    const char* decode_error = sound_stream_decode_error(music_stream);
    const int64_t announced = sound_stream_announced_frames(music_stream);
    const bool audio_missing = decoded + sound_rate / 10 < announced;
    if (*decode_error && audio_missing)
        fatal_errorf("%s is damaged: decoding stopped at %.3f s of %.3f s: %s", track.path,
                     double(decoded) / sound_rate, double(announced) / sound_rate, decode_error);
    if (*decode_error)
        std::fprintf(stderr,
                     "tesk: warning: %s has bytes after its %.3f s of audio that are not audio (%s); played "
                     "to its end\n",
                     track.path, double(decoded) / sound_rate, decode_error);
    else if (sound_stream_announced_exact(music_stream) && audio_missing)
        fatal_errorf("%s is damaged: it decodes to %.3f s but its header announces %.3f s", track.path,
                     double(decoded) / sound_rate, double(announced) / sound_rate);
    else if (sound_stream_announced_exact(music_stream) && decoded < announced)
        std::fprintf(stderr,
                     "tesk: warning: %s ends %.3f s before the %.3f s its header announces (its last frame "
                     "is cut); played to its end\n",
                     track.path, double(announced - decoded) / sound_rate, double(announced) / sound_rate);
}

float demo_time_now() {
    if (hold_position != 0.0f)
        return hold_position;
    int ms = sound_stream_get_time(music_stream);
    return float(double(ms) / 60000.0 * double(music_bpm) * 0.0625);
}

float get_demo_time() {
    if (track.offline)
        return demo_time_now();
    check_track_length();
    if (hold_position == 0.0f)
        return demo_time_now();
    platform_sleep_ms(100);
    sound_stream_set_time(music_stream, pattern_to_ms(hold_position));
    return hold_position;
}

void seek_pattern(float pattern) { sound_stream_set_time(music_stream, pattern_to_ms(pattern)); }

void update_spectrum() {
    if (!track.offline)
        spectrum = sound_spectrum(music_stream);
}

// An hour at 320 kbit/s is 144 MB; a file far past that is no song, and reading it whole would take seconds and
// gigabytes before the decoder refused it.
constexpr long largest_track_bytes = 256L << 20;

static sound_stream* open_track(const char* path, bool loop) {
    track.path = path;
    track.checked = false;
    if (const long bytes = file_size(path); bytes > largest_track_bytes)
        fatal_errorf("%s is %ld bytes (%.0f MB), far more than a song: the largest track taken is %ld MB", path, bytes,
                     double(bytes) / double(1 << 20), largest_track_bytes >> 20);
    long size = 0;
    track.data = load_file(path, &size);
    // A signal that came while the track loaded ends the run as a signal does, not as the track's check would.
    leave_if_signalled();
    sound_stream* stream = sound_stream_open(track.data, size, loop);
    if (!stream && sound_last_error() == SOUND_ERROR_DAMAGED)
        fatal_errorf("%s is damaged: %s", path, sound_last_error_detail());
    if (!stream)
        fatal_errorf("%s: %s\n(%s)", path, fmod_error_string(sound_last_error()), sound_last_error_detail());
    return stream;
}

void music_open_offline(const char* path, float bpm) {
    music_bpm = bpm;
    music_stream = open_track(path, false);
    if (!sound_stream_wait_decoded(music_stream))
        fatal_errorf("%s: %s", path, fmod_error_string(SOUND_ERROR_FORMAT));
    check_track_length();
    track.offline = true;
}

void music_offline_moment(double seconds, float* demo_time, float bands[4]) {
    *demo_time = float(seconds / 60.0 * double(music_bpm) * 0.0625);
    const float* heard = sound_spectrum_at(music_stream, int64_t(seconds * double(sound_rate)));
    for (int i = 0; i < 4; i++)
        bands[i] = heard ? heard[i] : 0.0f;
}

double music_track_seconds() {
    int64_t frames = 0;
    sound_stream_pcm(music_stream, &frames);
    return double(frames) / double(sound_rate);
}

void music_close() {
    // A damaged track that played to its early end is still reported.
    check_track_length();
    if (music_stream)
        sound_stream_close(music_stream);
    sound_close_output();
    std::free(track.data);
    track.data = nullptr;
    music_stream = nullptr;
    music_channel = -1;
    track.offline = false;
}
