// sound.cpp -- the only place that talks to libmpg123, SDL's audio service and KissFFT
#include "platform/sound.h"

#include "platform/test_overrides.h"

#include <SDL.h>
#include <fcntl.h>
#include <kiss_fftr.h>
#include <mpg123.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <initializer_list>
#include <unistd.h>
#include <vector>

struct sound_stream {
    const unsigned char* bytes;   // the MP3, owned by the caller
    int64_t size;
    int64_t read_offset;   // of the decoder's reader in bytes
    mpg123_handle* decoder;
    std::unique_ptr<int16_t[]> pcm;   // interleaved stereo, filled front to back by the worker; left
        // uninitialised so that its pages are touched by the worker only
    int64_t capacity;               // frames pcm can hold
    std::atomic<int64_t> decoded;   // frames of pcm ready to play
    std::atomic<int64_t> length;    // frames in the track: the header's or scan's count until decoding ends
    int64_t announced;              // the header's or scan's count, kept after decoding ends
    bool announced_exact;           // the count came from the encoder's Info tag, not an estimate or a scan
    char decode_error[128];         // why decoding stopped before the end of the data; empty when it did not
    std::atomic<bool> decode_done;
    std::atomic<bool> stop_decoding;
    std::thread worker;
    bool loop;
    sound_stream_callback end_callback;
    void* end_user_data;

    // Written under output.lock by the mixer and the main thread.
    bool playing;
    bool ended;                     // the end has been reported; cleared by a seek before the end
    int64_t read_frame;             // next frame to hand to the device
    int64_t restart_device_frame;   // after a seek or a pause, device frame from which restart_track_frame
    int64_t restart_track_frame;    // is heard; the clock stands at it until then
};

// One buffer handed to the device, kept to tell which track frame is audible when.
struct handed_buffer {
    double time;            // seconds at which the device starts to play it
    int64_t device_frame;   // device frames handed before it
    int64_t track_start;    // track frame of its first frame
    int frames;
    bool advancing;   // false while paused or past the end
};

constexpr int handed_history = 32;   // 0.74 s of buffers

static struct {
    bool open;
    bool silent;
    SDL_AudioDeviceID device;
    std::thread* pacer;   // the silent mode's stand-in for the device thread; on the heap so that
        // an exit while it runs does not end in std::terminate
    std::atomic<bool> stop_pacer;
    std::mutex lock;   // the mixer against the main thread's position, seek and play calls
    sound_stream* current;
    int64_t device_frames;                  // handed over since the output opened
    int64_t audible_reported;               // the latest audible device frame given out; it never decreases
    handed_buffer handed[handed_history];   // ring, newest at (handed_count - 1) % handed_history
    int64_t handed_count;
    int error;
    char error_detail[256];
} output;

sound_version sound_linked_version_override;

static double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static int64_t end_frame(const sound_stream* s) {
    return s->decode_done.load(std::memory_order_acquire) ? s->decoded.load(std::memory_order_acquire)
                                                          : s->length.load(std::memory_order_relaxed);
}

// When the device starts to play a buffer handed over at `handed`: once the one before has played out, but not
// before it was handed over, and with at most that one buffer still queued.
static double play_start(double handed, int frames) {
    if (output.handed_count == 0)
        return handed;
    const handed_buffer& last = output.handed[(output.handed_count - 1) % handed_history];
    double queued = last.time + double(last.frames) / sound_rate;
    return std::clamp(queued, handed, handed + double(frames) / sound_rate);
}

// Hands over the next frames of the current stream; runs on the device thread or the pacer.
static void mix(int16_t* out, int frames, double handed) {
    std::lock_guard<std::mutex> guard(output.lock);
    sound_stream* s = output.current;
    std::memset(out, 0, size_t(frames) * 4);
    double start = play_start(handed, frames);
    handed_buffer& b = output.handed[output.handed_count++ % handed_history];
    b = {start, output.device_frames, s ? s->read_frame : 0, frames, s && s->playing && !s->ended};
    output.device_frames += frames;
    if (!b.advancing)
        return;
    int64_t ready = s->decoded.load(std::memory_order_acquire);
    int64_t end = end_frame(s);
    for (int i = 0; i < frames; i++) {
        if (s->read_frame >= end && end > 0) {
            if (!s->loop) {
                s->ended = true;
                if (s->end_callback)
                    s->end_callback(s, nullptr, 0, s->end_user_data);
                return;
            }
            s->read_frame = 0;
        }
        int64_t f = s->read_frame++;
        if (f < ready) {
            out[2 * i] = s->pcm[size_t(2 * f)];
            out[2 * i + 1] = s->pcm[size_t(2 * f + 1)];
        }
    }
}

static void device_callback(void*, Uint8* stream, int bytes) {
    mix(reinterpret_cast<int16_t*>(stream), bytes / 4, now_seconds());
}

// A device that plays each buffer exactly on the system clock: a late wake-up hands the missed buffers over at
// once, stamped with the times they were due, so the clock never sees the delay.
static void run_pacer() {
    std::vector<int16_t> scratch(size_t(sound_device_frames) * 2);
    const double period = double(sound_device_frames) / sound_rate;
    const double start = now_seconds();
    for (int64_t k = 0; !output.stop_pacer.load(); k++) {
        mix(scratch.data(), sound_device_frames, start + double(k) * period);
        std::this_thread::sleep_for(std::chrono::duration<double>(start + double(k + 1) * period - now_seconds()));
    }
}

static void set_error(int code, const char* detail) {
    output.error = code;
    std::snprintf(output.error_detail, sizeof output.error_detail, "%s", detail);
}

// Starts a thread, or sets the error when the system refuses one (a low ulimit -u) instead of throwing.
template <typename Function, typename... Arguments>
static bool start_thread(std::thread* thread, const char* what, Function function, Arguments... arguments) {
    try {
        *thread = std::thread(function, arguments...);
        return true;
    } catch (const std::system_error& refused) {
        char detail[200];
        std::snprintf(detail, sizeof detail, "the system refused to start %s (%s)", what, refused.what());
        set_error(SOUND_ERROR_MEMORY, detail);
        return false;
    }
}

bool sound_version_older(sound_version linked, sound_version built) {
    if (linked.major != built.major)
        return linked.major < built.major;
    if (linked.minor != built.minor)
        return linked.minor < built.minor;
    return linked.patch < built.patch;
}

bool sound_versions_ok() {
    SDL_version built, linked;
    SDL_VERSION(&built);
    SDL_GetVersion(&linked);
    sound_version have = {linked.major, linked.minor, linked.patch};
    if (sound_linked_version_override.major != 0)
        have = sound_linked_version_override;
    return !sound_version_older(have, {built.major, built.minor, built.patch});
}

// What the show asks of the device: its rate, 16-bit stereo, a small buffer.
static SDL_AudioSpec device_spec(SDL_AudioCallback callback) {
    SDL_AudioSpec spec = {};
    spec.freq = sound_rate;
    spec.format = AUDIO_S16SYS;
    spec.channels = 2;
    spec.samples = sound_device_frames;
    spec.callback = callback;
    return spec;
}

bool sound_open_output(bool silent) {
    if (output.open)
        sound_close_output();
    set_error(SOUND_OK, "");
    output.silent = silent;
    output.device_frames = 0;
    output.audible_reported = 0;
    output.handed_count = 0;
    if (silent) {
        output.stop_pacer = false;
        output.pacer = new std::thread();
        if (!start_thread(output.pacer, "the silent output's clock thread", run_pacer)) {
            delete output.pacer;
            return false;
        }
        output.open = true;
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        set_error(SOUND_ERROR_INIT, SDL_GetError());
        return false;
    }
    SDL_AudioSpec want = device_spec(device_callback), have = {};
    output.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (output.device == 0) {
        set_error(SOUND_ERROR_INIT, SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(output.device, 0);
    output.open = true;
    return true;
}

static bool sound_device_opens() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec want = device_spec(nullptr), have = {};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device != 0)
        SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return device != 0;
}

bool sound_output_available() {
    // The answer says it all; the sound libraries' own lines about the missing card would only repeat it before the
    // message that names what to do.
    std::fflush(stderr);
    const int kept = dup(STDERR_FILENO), null = open("/dev/null", O_WRONLY);
    if (kept >= 0 && null >= 0)
        dup2(null, STDERR_FILENO);
    const bool available = sound_device_opens();
    if (kept >= 0 && null >= 0)
        dup2(kept, STDERR_FILENO);
    for (const int fd : {kept, null})
        if (fd >= 0)
            close(fd);
    return available;
}

void sound_close_output() {
    if (!output.open)
        return;
    if (output.silent) {
        output.stop_pacer = true;
        output.pacer->join();
        delete output.pacer;
    } else {
        SDL_CloseAudioDevice(output.device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    output.open = false;
}

int sound_last_error() { return output.error; }

const char* sound_last_error_detail() { return output.error_detail; }

static mpg123_ssize_t read_bytes(void* handle, void* buffer, size_t bytes) {
    auto* s = static_cast<sound_stream*>(handle);
    int64_t n = std::min<int64_t>(int64_t(bytes), s->size - s->read_offset);
    std::memcpy(buffer, s->bytes + s->read_offset, size_t(n));
    s->read_offset += n;
    return mpg123_ssize_t(n);
}

static off_t seek_bytes(void* handle, off_t offset, int whence) {
    auto* s = static_cast<sound_stream*>(handle);
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->read_offset : s->size;
    int64_t target = base + int64_t(offset);
    if (target < 0 || target > s->size)
        return -1;
    s->read_offset = target;
    return off_t(target);
}

// Decodes up to `frames` more frames; false once the decoder has nothing more to give.
static bool decode_some(sound_stream* s, int64_t frames) {
    int64_t have = s->decoded.load(std::memory_order_relaxed);
    int64_t room = std::min<int64_t>(frames, s->capacity - have);
    if (room <= 0)
        return false;
    size_t done = 0;
    int result =
        mpg123_read(s->decoder, reinterpret_cast<unsigned char*>(&s->pcm[size_t(2 * have)]), size_t(room) * 4, &done);
    s->decoded.store(have + int64_t(done / 4), std::memory_order_release);
    if (result == MPG123_OK || result == MPG123_NEW_FORMAT)
        return true;
    if (result != MPG123_DONE)
        std::snprintf(s->decode_error, sizeof s->decode_error, "%s", mpg123_strerror(s->decoder));
    return false;
}

static void finish_decoding(sound_stream* s) {
    s->length.store(s->decoded.load(std::memory_order_relaxed), std::memory_order_relaxed);
    s->decode_done.store(true, std::memory_order_release);
}

static void run_decoder(sound_stream* s) {
    while (!s->stop_decoding.load(std::memory_order_relaxed) && decode_some(s, 16384)) {
    }
    finish_decoding(s);
}

// The largest frame count an encoder's Xing or Info tag claims, -1 without one. The tag sits in a frame after its
// side information (9, 17 or 32 bytes on from the 4-byte header), within 64 KB after any ID3v2 tag; every
// candidate from the start counts, since the decoder may skip a tag or frame that does not parse and take a
// later one as the first.
static int64_t info_tag_frames(const unsigned char* bytes, int64_t size) {
    int64_t tag_size = 0, largest = -1;
    if (size >= 10 && !std::memcmp(bytes, "ID3", 3))
        tag_size = 10 + (int64_t(bytes[6] & 0x7f) << 21 | int64_t(bytes[7] & 0x7f) << 14 | (bytes[8] & 0x7f) << 7 |
                         (bytes[9] & 0x7f));
    const int64_t end = std::min(size, tag_size + 65536);
    for (int64_t at = 0; at + 1 < end; at++) {
        if (bytes[at] != 0xff || (bytes[at + 1] & 0xe0) != 0xe0)
            continue;
        for (const int side_info : {9, 17, 32}) {
            const int64_t tag_at = at + 4 + side_info;
            const unsigned char* tag = bytes + tag_at;
            if (tag_at + 12 > size || (std::memcmp(tag, "Xing", 4) && std::memcmp(tag, "Info", 4)) || !(tag[7] & 1))
                continue;
            largest =
                std::max(largest, int64_t(tag[8]) << 24 | int64_t(tag[9]) << 16 | int64_t(tag[10]) << 8 | tag[11]);
        }
    }
    return largest;
}

static sound_stream* fail_open(sound_stream* s, int code, const char* detail) {
    set_error(code, detail);
    if (s->decoder)
        mpg123_delete(s->decoder);
    delete s;
    return nullptr;
}

sound_stream* sound_stream_open(const void* data, int64_t size, bool loop) {
    auto* s = new sound_stream();
    s->bytes = static_cast<const unsigned char*>(data);
    s->size = size;
    s->loop = loop;
    mpg123_init();
    int result = MPG123_OK;
    s->decoder = mpg123_new(nullptr, &result);
    if (!s->decoder)
        return fail_open(s, SOUND_ERROR_MEMORY, mpg123_plain_strerror(result));
    mpg123_param(s->decoder, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    mpg123_format_none(s->decoder);
    mpg123_format(s->decoder, sound_rate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_replace_reader_handle(s->decoder, read_bytes, seek_bytes, nullptr);
    // The decoder's gapless set-up walks every frame a tag claims (resampling from another rate, for seconds per
    // hundred million), so a claim no file of this size could hold is refused before the decoder sees it. Every
    // MPEG audio frame takes more than 4 bytes.
    if (const int64_t claimed = info_tag_frames(s->bytes, size); claimed > size / 4) {
        char detail[160];
        std::snprintf(detail, sizeof detail, "its header announces %lld MPEG frames, more than its %lld bytes can hold",
                      static_cast<long long>(claimed), static_cast<long long>(size));
        return fail_open(s, SOUND_ERROR_DAMAGED, detail);
    }
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_open_handle(s->decoder, s) != MPG123_OK ||
        mpg123_getformat(s->decoder, &rate, &channels, &encoding) != MPG123_OK)
        return fail_open(s, SOUND_ERROR_FORMAT, mpg123_strerror(s->decoder));
    // The encoder's Info tag (it carries the encoder delay) gives the exact length at once. Without one, libmpg123
    // guesses from the file size and calls the guess accurate; the stream is scanned for the real count instead.
    long accurate = 0, encoder_delay = -1;
    double unused = 0.0;
    mpg123_getstate(s->decoder, MPG123_ACCURATE, &accurate, &unused);
    mpg123_getstate(s->decoder, MPG123_ENC_DELAY, &encoder_delay, &unused);
    s->announced_exact = encoder_delay >= 0;
    if (!s->announced_exact && mpg123_scan(s->decoder) != MPG123_OK && !accurate)
        return fail_open(s, SOUND_ERROR_FORMAT, mpg123_strerror(s->decoder));
    off_t frames = mpg123_length(s->decoder);
    if (frames <= 0)
        return fail_open(s, SOUND_ERROR_FORMAT, "no audio frames");
    // No MP3 holds more than about 44 frames at 44.1 kHz per byte (8 kbit/s at 8 kHz); a header claiming more
    // is damaged, not a reason to ask for terabytes.
    if (int64_t(frames) / 64 > size + sound_rate) {
        char detail[160];
        std::snprintf(detail, sizeof detail, "its header announces %.3f s, more than its %lld bytes can hold",
                      double(frames) / sound_rate, static_cast<long long>(size));
        return fail_open(s, SOUND_ERROR_DAMAGED, detail);
    }
    // The count can fall a frame short of what gapless decoding delivers.
    s->capacity = int64_t(frames) + 4608;
    s->pcm.reset(new (std::nothrow) int16_t[size_t(s->capacity) * 2]);
    if (!s->pcm)
        return fail_open(s, SOUND_ERROR_MEMORY, "no memory for the decoded track");
    s->length = frames;
    s->announced = frames;
    // A few frames prove the bytes decode; the worker does the rest while the show starts.
    bool more = decode_some(s, 4608);
    if (s->decoded == 0)
        return fail_open(s, SOUND_ERROR_FORMAT, mpg123_strerror(s->decoder));
    if (more && !start_thread(&s->worker, "the track's decoder thread", run_decoder, s)) {
        char refused[sizeof output.error_detail];
        std::snprintf(refused, sizeof refused, "%s", sound_last_error_detail());
        return fail_open(s, SOUND_ERROR_MEMORY, refused);
    }
    if (!more)
        finish_decoding(s);
    return s;
}

void sound_stream_set_end_callback(sound_stream* stream, sound_stream_callback callback, void* user_data) {
    std::lock_guard<std::mutex> guard(output.lock);
    stream->end_callback = callback;
    stream->end_user_data = user_data;
}

// From the next buffer on the device plays read_frame; the clock stands at it until that buffer is heard.
static void restart_clock(sound_stream* s) {
    s->restart_device_frame = output.device_frames;
    s->restart_track_frame = s->read_frame;
}

int sound_stream_play(sound_stream* stream, bool paused) {
    std::lock_guard<std::mutex> guard(output.lock);
    output.current = stream;
    stream->playing = !paused;
    restart_clock(stream);
    return 0;
}

void sound_set_paused(int channel, bool paused) {
    std::lock_guard<std::mutex> guard(output.lock);
    if (channel != 0 || !output.current)
        return;
    output.current->playing = !paused;
    restart_clock(output.current);
}

// The device frame heard now, from the newest buffer's start on the high-resolution clock. It may run one buffer
// past what was handed over (a mixer woken late), and it never goes back: after an underrun it stands still.
static int64_t audible_device_frame() {
    if (output.handed_count == 0)
        return 0;
    const handed_buffer& b = output.handed[(output.handed_count - 1) % handed_history];
    double frame = double(b.device_frame) + (now_seconds() - b.time) * sound_rate;
    int64_t capped = std::min(int64_t(std::floor(frame)), output.device_frames + sound_device_frames);
    output.audible_reported = std::max(output.audible_reported, capped);
    return output.audible_reported;
}

// n frames on from `frame`: round a looping track, up to the end of any other.
static int64_t advance(const sound_stream* s, int64_t frame, int64_t n) {
    int64_t end = end_frame(s);
    if (s->loop && end > 0)
        return (frame + n) % end;
    return std::min(frame + n, end);
}

static int64_t audible_track_frame(const sound_stream* s) {
    if (s != output.current)
        return s->read_frame;
    int64_t device = audible_device_frame();
    if (device < s->restart_device_frame)
        return s->restart_track_frame;
    if (device >= output.device_frames)
        return s->playing && !s->ended ? advance(s, s->read_frame, device - output.device_frames) : s->read_frame;
    int64_t count = std::min<int64_t>(output.handed_count, handed_history);
    for (int64_t k = output.handed_count - 1; k >= output.handed_count - count; k--) {
        const handed_buffer& b = output.handed[k % handed_history];
        if (b.device_frame <= device)
            return b.advancing ? advance(s, b.track_start, device - b.device_frame) : b.track_start;
    }
    return output.handed[(output.handed_count - count) % handed_history].track_start;
}

int sound_stream_get_time(sound_stream* stream) {
    if (!stream)
        return 0;
    std::lock_guard<std::mutex> guard(output.lock);
    return int(audible_track_frame(stream) * 1000 / sound_rate);
}

void sound_stream_set_time(sound_stream* stream, int ms) {
    if (!stream)
        return;
    std::lock_guard<std::mutex> guard(output.lock);
    // Rounding up makes get_time return exactly the ms that was set.
    int64_t target = (int64_t(std::max(ms, 0)) * sound_rate + 999) / 1000;
    int64_t end = end_frame(stream);
    target = stream->loop && end > 0 ? target % end : std::min(target, end);
    stream->read_frame = target;
    if (target < end)
        stream->ended = false;
    restart_clock(stream);
}

int sound_stream_length(sound_stream* stream) { return int(end_frame(stream) * 1000 / sound_rate); }

bool sound_stream_decoded(sound_stream* stream) { return stream->decode_done.load(std::memory_order_acquire); }

int64_t sound_stream_announced_frames(sound_stream* stream) { return stream->announced; }

bool sound_stream_announced_exact(sound_stream* stream) { return stream->announced_exact; }

const char* sound_stream_decode_error(sound_stream* stream) { return stream->decode_error; }

void sound_stream_close(sound_stream* stream) {
    {
        std::lock_guard<std::mutex> guard(output.lock);
        if (output.current == stream)
            output.current = nullptr;
    }
    stream->stop_decoding = true;
    if (stream->worker.joinable())
        stream->worker.join();
    mpg123_delete(stream->decoder);
    delete stream;
}

static constexpr int fft_size = 2 * sound_spectrum_bands;

static struct {
    kiss_fftr_cfg plan;
    float window[fft_size];
    float input[fft_size];
    kiss_fft_cpx output[fft_size / 2 + 1];
    float bands[sound_spectrum_bands];
} fft;

static void prepare_fft() {
    if (!fft.plan) {
        fft.plan = kiss_fftr_alloc(fft_size, 0, nullptr, nullptr);
        for (int i = 0; i < fft_size; i++)
            fft.window[i] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * i / fft_size));
    }
}

const float* sound_spectrum(sound_stream* stream) {
    if (!stream) {
        prepare_fft();
        std::fill(fft.bands, fft.bands + sound_spectrum_bands, 0.0f);
        return fft.bands;
    }
    int64_t audible;
    {
        std::lock_guard<std::mutex> guard(output.lock);
        audible = audible_track_frame(stream);
    }
    return sound_spectrum_at(stream, audible);
}

const float* sound_spectrum_at(sound_stream* stream, int64_t centre) {
    prepare_fft();
    int64_t ready = stream->decoded.load(std::memory_order_acquire);
    int64_t first = centre - fft_size / 2;
    for (int i = 0; i < fft_size; i++) {
        int64_t f = first + i;
        float mono = 0.0f;
        if (f >= 0 && f < ready)
            mono = (float(stream->pcm[size_t(2 * f)]) + float(stream->pcm[size_t(2 * f + 1)])) * (0.5f / 32768.0f);
        fft.input[i] = mono * fft.window[i];
    }
    kiss_fftr(fft.plan, fft.input, fft.output);
    // The Hann window's coherent gain is 1/2, so a sine of amplitude A gives |X_k| = A x 1024 / 4.
    const float scale = sound_spectrum_gain * 2.0f / (fft_size / 2);
    for (int k = 0; k < sound_spectrum_bands; k++)
        fft.bands[k] = std::hypot(fft.output[k].r, fft.output[k].i) * scale;
    return fft.bands;
}

bool sound_stream_wait_decoded(sound_stream* stream) {
    while (!stream->decode_done.load(std::memory_order_acquire))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return stream->decoded.load(std::memory_order_acquire) > 0;
}

const int16_t* sound_stream_pcm(sound_stream* stream, int64_t* frames) {
    *frames = stream->decoded.load(std::memory_order_acquire);
    return stream->pcm.get();
}
