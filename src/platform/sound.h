// sound.h -- an MP3 held in memory, decoded to 44.1 kHz stereo and played through the audio device or silently
// on the system clock; its audible position and the spectrum of what is being heard
#pragma once
#include <cstdint>

struct sound_stream;   // one decoded track with its play position; a null stream stands still at 0 in silence

// Error codes, numbered like the music module's error table.
enum : int {
    SOUND_OK = 0,
    SOUND_ERROR_INIT = 3,       // the output device could not be opened
    SOUND_ERROR_FORMAT = 10,    // the bytes hold no MPEG audio that decodes
    SOUND_ERROR_DAMAGED = 11,   // the header makes claims the bytes cannot hold (sound_last_error_detail says which)
    SOUND_ERROR_MEMORY = 12,
};

constexpr int sound_rate = 44100;           // frames per second; every stream is decoded to this rate, stereo
constexpr int sound_device_frames = 1024;   // frames per device buffer (23 ms)
constexpr int sound_spectrum_bands = 512;   // magnitudes from a 1024-point FFT

struct sound_version {
    int major, minor, patch;
};

// True when `linked` is older than `built`.
bool sound_version_older(sound_version linked, sound_version built);
// False when the linked SDL2 is older than the headers we were built against (libmpg123 1.31 cannot say).
bool sound_versions_ok();

// Opens the audio device, or with silent a thread that consumes the stream on the system clock with the same
// buffer timing. False with sound_last_error () and the reason in sound_last_error_detail ().
bool sound_open_output(bool silent);
void sound_close_output();
// Whether an audio device opens now: it is opened and closed again at once, so that a start can tell before any
// window exists what it will meet.
bool sound_output_available();
int sound_last_error();
const char* sound_last_error_detail();

// Called on the audio thread with a null buffer once a non-looping stream has handed over its last frame.
// Must not block: it runs while the output is locked.
using sound_stream_callback = int (*)(sound_stream* stream, void* buffer, int length, void* user_data);

// Decodes the first 0.1 s at once and the rest on a worker thread; the bytes must stay valid until close.
// Null with sound_last_error () when they hold no decodable MPEG audio.
sound_stream* sound_stream_open(const void* data, int64_t size, bool loop);
void sound_stream_set_end_callback(sound_stream* stream, sound_stream_callback callback, void* user_data);
// Makes the stream the one the output plays; returns its channel (0).
int sound_stream_play(sound_stream* stream, bool paused);
void sound_set_paused(int channel, bool paused);
// The audible position in ms: frames handed to the device minus what it still holds (a buffer starts when the
// one before has played out, at most one queued), run on a high-resolution clock from the newest buffer's start.
// It never runs backwards except across a seek or a loop; after a seek it stands until the new data is heard.
int sound_stream_get_time(sound_stream* stream);
// Negative means the start; past the end means the end (a looping stream wraps instead).
void sound_stream_set_time(sound_stream* stream, int ms);
int sound_stream_length(sound_stream* stream);     // ms; exact once decoding has finished
bool sound_stream_decoded(sound_stream* stream);   // the worker has decoded the whole track
// Frames the track announced at open: the Info frame's exact count, or a scan's when it has none. A damaged
// track decodes to fewer than an exact count (compare with sound_stream_pcm's once sound_stream_decoded).
int64_t sound_stream_announced_frames(sound_stream* stream);
bool sound_stream_announced_exact(sound_stream* stream);   // the count came from the encoder's Info tag
// Why decoding ended before the data did (the decoder's text); empty when it ran to the end.
const char* sound_stream_decode_error(sound_stream* stream);
void sound_stream_close(sound_stream* stream);

// Spectrum of the 1024 frames centred on the audible position (a window ending there would show a kick half a
// window late), left and right averaged, Hann-windowed, bands
// 0..511 at k x 43.07 Hz: the FFT magnitudes times one gain, s_k = sound_spectrum_gain x 2 |X_k| / 512, so a
// full-scale sine centred on band k reads sound_spectrum_gain there. Frames not yet decoded, before the start or
// past the end count as silence. Returns a buffer that stays valid; main thread only.
// 16 drives the show's own track through the director's bass_energy thresholds (1.5, 3.1, 5); the track is mixed
// for it (its low end is high-passed near 90 Hz), and scripts/spectrum_check prints the figures over the song.
constexpr float sound_spectrum_gain = 16.0f;
const float* sound_spectrum(sound_stream* stream);
// The same spectrum for the 1024 frames centred on track frame `position`: offline rendering places it exactly.
const float* sound_spectrum_at(sound_stream* stream, int64_t position);

// Offline use. Blocks until the worker has decoded the whole track; false when nothing decoded.
bool sound_stream_wait_decoded(sound_stream* stream);
// The decoded track, interleaved stereo at sound_rate; *frames receives its length in frames.
const int16_t* sound_stream_pcm(sound_stream* stream, int64_t* frames);
