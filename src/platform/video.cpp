// video.cpp -- libavformat/libavcodec muxing with libswscale for colour and libswresample for the soundtrack
#include "platform/video.h"

#include "core/files.h"
#include "platform/sound.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/crc.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

// Turns rendered RGBA frames and 16-bit PCM into an MP4, Matroska or WebM file, or muxes already
// encoded video packets beside a newly encoded soundtrack. Pushed frames are copied into a ring of
// slots; a worker thread converts and encodes them and feeds the sound that belongs with them. The
// copied path has neither ring nor worker, so the caller's thread does the muxing. Output goes to
// a temporary file that takes the requested name only after trailer, close and any checksum
// sealing succeed. The first failure is kept and reported at close. An encoder ends with one close
// or one abort, and either frees it.
struct container_choice {
    const char* extension;
    const char* format;            // libavformat muxer name
    const char* video_codecs[2];   // first one present wins
    const char* audio_codec;
    int default_crf;   // constant-quality level when none is asked for
    int max_crf;
};

// Searched in order by file extension. The audio encoder has no fallback, so setup_audio fails
// when the named one is absent from the library.
static const container_choice containers[] = {
    {".mp4", "mp4", {"libx264", "mpeg4"}, "aac", 18, 51},
    // Matroska keeps no AAC priming delay, so its sound would lead by 23 ms; Opus carries its own.
    {".mkv", "matroska", {"libx264", "mpeg4"}, "libopus", 18, 51},
    {".webm", "webm", {"libvpx-vp9", nullptr}, "libopus", 26, 63},
};

// The coder owns its context, frame and packet; the stream belongs to the format context and is
// freed with it. For copied video only the stream is set, so a null context is how the rest of the
// code tells that nothing needs encoding or flushing.
struct stream_coder {
    const AVCodec* codec = nullptr;
    AVCodecContext* context = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
};

struct video_encoder {
    std::string path, part_path;
    int width = 0, height = 0, fps = 0, crf = 0;
    // Borrowed, not copied: interleaved stereo at sound_rate that must stay valid until the
    // encoder is closed or aborted.
    const int16_t* pcm = nullptr;
    // The start frame is the PCM position heard at video frame 0. It may be negative, which puts
    // silence before the track.
    int64_t pcm_frames = 0, start_frame = 0;

    AVFormatContext* format = nullptr;
    stream_coder video, audio;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr;
    uint8_t* resampled[AV_NUM_DATA_POINTERS] = {};   // one block of resampler output, allocated at open
    int64_t audio_fed = 0;                           // PCM frames handed to the resampler
    int64_t audio_encoded = 0;                       // encoder-rate samples sent to the audio encoder
    int64_t audio_shift = 0;                         // added to the audio packets' timestamps
    int sealed_frames = 0;                           // see encoder_contents

    // Queue between video_push_frame and the worker; slots are allocated once at open.
    std::unique_ptr<uint8_t[]> slots[video_queue_frames];
    // The ring's oldest filled slot and the number of filled slots, both guarded by the lock. The
    // next free slot is (head + queued) % video_queue_frames.
    int head = 0, queued = 0;
    // Encoded is the timestamp of the next video frame and also sets how much sound is due. It
    // trails pushed by the frames still waiting in the ring.
    int64_t pushed = 0, encoded = 0;
    // Atomic because the worker adds to it while another thread may ask for it. It sums packet
    // sizes, so the container's own overhead is not in it.
    std::atomic<int64_t> bytes_written{0};
    // Closing lets the worker finish what is queued and then leave; stop_now makes it leave with
    // frames still queued, and also makes video_push_frame return false.
    bool closing = false, failed = false, stop_now = false;
    std::string failure;
    std::mutex lock;
    std::condition_variable slot_free, slot_filled;
    std::thread worker;
};

// Compares the end of the path without regard to case, so "Show.MP4" matches. The name must be
// longer than the extension: a file called just ".mp4" gives null.
static const container_choice* find_container(const char* path) {
    const size_t length = std::strlen(path);
    for (const auto& choice : containers) {
        const size_t ext = std::strlen(choice.extension);
        if (length > ext && !strcasecmp(path + length - ext, choice.extension))
            return &choice;
    }
    return nullptr;
}

static std::string av_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    av_strerror(code, text, sizeof text);
    return text;
}

// Gives -1 for an extension the table does not have, the same value that open_encoder takes as
// "use the default".
int video_default_crf(const char* path) {
    const container_choice* choice = find_container(path);
    return choice ? choice->default_crf : -1;
}

int video_max_crf(const char* path) {
    const container_choice* choice = find_container(path);
    return choice ? choice->max_crf : -1;
}

// A negative crf passes here and is replaced by the container's default at open. The error text is
// written only when the result is false.
bool video_check_request(const char* path, int width, int height, char* error, int error_size, int crf) {
    const container_choice* choice = find_container(path);
    if (!choice) {
        std::snprintf(error, error_size, "cannot tell the video format of '%s': name it .mp4, .mkv or .webm", path);
        return false;
    }
    if (crf > choice->max_crf) {
        std::snprintf(error, error_size, "--crf for %s goes from 0 to %d, not %d", choice->extension, choice->max_crf,
                      crf);
        return false;
    }
    // The encoders get yuv420p, which stores one colour sample for each 2 x 2 block of pixels, so
    // an odd width or height would leave half a block.
    if (width <= 0 || height <= 0 || width % 2 || height % 2) {
        std::snprintf(error, error_size, "video sizes must be even, %d x %d is not", width, height);
        return false;
    }
    // The directory is checked here so that a bad name fails before the track decodes; open still checks the file.
    const char* slash = std::strrchr(path, '/');
    // "out/a.mp4" gives "out", "/a.mp4" gives "/" because the slash itself is kept, and "a.mp4"
    // gives the current directory.
    const std::string directory = slash ? std::string(path, slash == path ? 1 : size_t(slash - path)) : ".";
    if (access(directory.c_str(), W_OK) != 0) {
        std::snprintf(error, error_size, "cannot write %s: %s", path, std::strerror(errno));
        return false;
    }
    return true;
}

// The order of the names is the order of preference. Null entries are skipped, which lets a
// container list fewer codecs than the array holds.
static const AVCodec* first_encoder(const char* const* names, int count) {
    for (int i = 0; i < count; i++) {
        if (names[i])
            if (const AVCodec* codec = avcodec_find_encoder_by_name(names[i]))
                return codec;
    }
    return nullptr;
}

// Names the codec, not the encoder: with libx264 present an .mp4 path gives "h264". Null when the
// extension is unknown or none of its encoders is in the library.
const char* video_codec_name(const char* path) {
    const container_choice* choice = find_container(path);
    const AVCodec* codec = choice ? first_encoder(choice->video_codecs, 2) : nullptr;
    return codec ? avcodec_get_name(codec->id) : nullptr;
}

// Keeps the first text only, since later errors are mostly consequences of the first. It returns
// false so that callers can record and leave in one statement.
static bool fail(video_encoder* e, const std::string& text) {
    if (!e->failed) {
        e->failed = true;
        e->failure = text;
    }
    return false;
}

// Allocates the parts but does not open the codec: the caller fills in the context first, and
// open_coder then fixes those settings.
static bool add_stream(video_encoder* e, stream_coder* coder, const AVCodec* codec) {
    coder->codec = codec;
    coder->stream = avformat_new_stream(e->format, nullptr);
    coder->context = avcodec_alloc_context3(codec);
    coder->frame = av_frame_alloc();
    coder->packet = av_packet_alloc();
    if (!coder->stream || !coder->context || !coder->frame || !coder->packet)
        return fail(e, "out of memory");
    // Formats with this flag keep the codec headers once in the container instead of in the
    // packets. The encoder has to know before it is opened.
    if (e->format->oformat->flags & AVFMT_GLOBALHEADER)
        coder->context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return true;
}

// Takes over the options and frees them whether or not the codec opens, so callers must not free
// them again.
static bool open_coder(video_encoder* e, stream_coder* coder, AVDictionary** options) {
    const int result = avcodec_open2(coder->context, coder->codec, options);
    av_dict_free(options);
    if (result < 0)
        return fail(e, std::string("the ") + coder->codec->name + " encoder refused: " + av_text(result));
    coder->stream->time_base = coder->context->time_base;
    // Copied after opening because the encoder produces its header data only then, and the muxer
    // writes that data into the file's header.
    if (avcodec_parameters_from_context(coder->stream->codecpar, coder->context) < 0)
        return fail(e, "out of memory");
    return true;
}

// The join's video: a stream whose packets come encoded from the segments, as they are.
static bool setup_copied_video(video_encoder* e, const AVCodecParameters* parameters) {
    e->video.stream = avformat_new_stream(e->format, nullptr);
    if (!e->video.stream || avcodec_parameters_copy(e->video.stream->codecpar, parameters) < 0)
        return fail(e, "out of memory");
    // The segments' container may tag the codec its own way; the output's muxer picks its own.
    e->video.stream->codecpar->codec_tag = 0;
    // Only a wish: avformat_write_header may choose another time base, which is why
    // video_write_copied rescales each packet to the stream's actual one.
    e->video.stream->time_base = AVRational{1, e->fps};
    e->video.stream->avg_frame_rate = AVRational{e->fps, 1};
    return true;
}

// The context must be complete before open_coder. The frame and the scaler come afterwards and
// hold one picture that is reused for every frame.
static bool setup_video(video_encoder* e, const container_choice& choice) {
    const AVCodec* codec = first_encoder(choice.video_codecs, 2);
    if (!codec)
        return fail(e, std::string("no video encoder for ") + choice.extension + " in this libavcodec");
    if (!add_stream(e, &e->video, codec))
        return false;
    AVCodecContext* c = e->video.context;
    c->width = e->width;
    c->height = e->height;
    c->time_base = AVRational{1, e->fps};
    c->framerate = AVRational{e->fps, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // At most two seconds between key frames, 120 frames at 60 fps, which bounds how far a player
    // must decode after a seek.
    c->gop_size = e->fps * 2;
    // Stated so the containers record the exact rate rather than one estimated from rounded timestamps.
    e->video.stream->avg_frame_rate = c->framerate;
    // Players assume BT.709 for HD and guess for the rest; saying it keeps the colours the same everywhere.
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_range = AVCOL_RANGE_MPEG;
    AVDictionary* options = nullptr;
    const std::string crf = std::to_string(e->crf);
    if (!std::strcmp(codec->name, "libx264")) {
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "crf", crf.c_str(), 0);
    } else if (!std::strcmp(codec->name, "libvpx-vp9")) {
        // Constant quality needs the bit rate at 0; row-mt spreads each frame over the cores.
        c->bit_rate = 0;
        av_dict_set(&options, "crf", crf.c_str(), 0);
        av_dict_set(&options, "deadline", "good", 0);
        av_dict_set(&options, "cpu-used", "4", 0);
        av_dict_set(&options, "row-mt", "1", 0);
        av_dict_set(&options, "tile-columns", "2", 0);
    } else {
        // The fallback encoder gets a bit rate instead of the crf: a quarter bit per pixel, so
        // 1920 x 1080 at 60 fps gives 31,104,000 bits per second.
        c->bit_rate = int64_t(e->width) * e->height * e->fps / 4;
        c->max_b_frames = 0;
    }
    if (!open_coder(e, &e->video, &options))
        return false;
    AVFrame* frame = e->video.frame;
    frame->format = c->pix_fmt;
    frame->width = c->width;
    frame->height = c->height;
    if (av_frame_get_buffer(frame, 0) < 0)
        return fail(e, "out of memory");
    // Both sizes are equal, so the scaler changes only the pixel format and the resolution of the
    // colour planes.
    e->scaler = sws_getContext(e->width, e->height, AV_PIX_FMT_RGBA, e->width, e->height, AV_PIX_FMT_YUV420P,
                               SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!e->scaler)
        return fail(e, "libswscale cannot convert RGBA to yuv420p");
    // Full-range RGB in, BT.709 limited-range YUV out, as the stream is tagged.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // The 1 and the 0 after the coefficient tables mean full range in and limited range out. The
    // last three values leave the picture alone: brightness 0, contrast and saturation 1.0 in
    // 16.16 fixed point.
    sws_setColorspaceDetails(e->scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    return true;
}

// The codec's list ends with a 0. Its own rate for the track is preferred, as that avoids a rate
// conversion; otherwise the highest is taken, which for libopus is 48000.
static int pick_sample_rate(const AVCodec* codec) {
    if (!codec->supported_samplerates)
        return sound_rate;
    int best = codec->supported_samplerates[0];
    for (const int* rate = codec->supported_samplerates; *rate; rate++) {
        if (*rate == sound_rate)
            return sound_rate;
        if (*rate > best)
            best = *rate;
    }
    return best;
}

// Output samples one resampler call may give: 1024 input frames at up to 48 kHz plus the filter's delay.
constexpr int resample_block = 4096;

static bool setup_audio(video_encoder* e, const container_choice& choice) {
    const AVCodec* codec = avcodec_find_encoder_by_name(choice.audio_codec);
    if (!codec)
        return fail(e, std::string("no ") + choice.audio_codec + " audio encoder in this libavcodec");
    if (!add_stream(e, &e->audio, codec))
        return false;
    AVCodecContext* c = e->audio.context;
    // The encoder's first listed sample format is used as it stands; the resampler below converts
    // to it, so nothing else depends on which one it is.
    c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    c->sample_rate = pick_sample_rate(codec);
    c->bit_rate = 192000;
    c->time_base = AVRational{1, c->sample_rate};
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&c->ch_layout, &stereo);
    AVDictionary* options = nullptr;
    if (!open_coder(e, &e->audio, &options))
        return false;
    // Opus's first packet starts its pre-skip before 0. Matroska takes that pre-skip as its codec delay, which
    // players subtract from the stored times; stored as it comes, it would be taken twice, and making it
    // non-negative would shift the whole file, the picture included.
    if (!std::strcmp(choice.format, "matroska") || !std::strcmp(choice.format, "webm"))
        e->audio_shift = c->initial_padding;
    if (swr_alloc_set_opts2(&e->resampler, &c->ch_layout, c->sample_fmt, c->sample_rate, &stereo, AV_SAMPLE_FMT_S16,
                            sound_rate, 0, nullptr) < 0 ||
        swr_init(e->resampler) < 0)
        return fail(e, "libswresample cannot convert the soundtrack");
    // A codec that accepts any frame length reports 0 here, and 1024 is used instead.
    // drain_audio_fifo repeats this choice, and the two must agree because the frame's buffer is
    // allocated for this many samples.
    const int frame_size = c->frame_size > 0 ? c->frame_size : 1024;
    // Four encoder frames are only the starting size: av_audio_fifo_write enlarges the FIFO when a
    // block does not fit.
    e->fifo = av_audio_fifo_alloc(c->sample_fmt, 2, frame_size * 4);
    if (av_samples_alloc(e->resampled, nullptr, 2, resample_block, c->sample_fmt, 0) < 0)
        return fail(e, "out of memory");
    AVFrame* frame = e->audio.frame;
    frame->format = c->sample_fmt;
    frame->nb_samples = frame_size;
    frame->sample_rate = c->sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
    if (!e->fifo || av_frame_get_buffer(frame, 0) < 0)
        return fail(e, "out of memory");
    return true;
}

// Sends one frame (null flushes) and writes every packet the encoder returns.
static bool encode(video_encoder* e, stream_coder* coder, AVFrame* frame) {
    // One frame in does not mean one packet out. The encoder may hold frames back and return
    // several packets later, so the loop below collects whatever is ready.
    int result = avcodec_send_frame(coder->context, frame);
    if (result < 0)
        return fail(e, std::string("the ") + coder->codec->name + " encoder failed: " + av_text(result));
    for (;;) {
        result = avcodec_receive_packet(coder->context, coder->packet);
        // EAGAIN means the encoder wants another frame, EOF that a flush has handed out its last
        // packet. Neither is a failure.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0)
            return fail(e, std::string("the ") + coder->codec->name + " encoder failed: " + av_text(result));
        // Shifted while the times still count in samples, before the rescale. A first packet at
        // minus the initial padding then lands at 0.
        if (coder == &e->audio) {
            coder->packet->pts += e->audio_shift;
            coder->packet->dts += e->audio_shift;
        }
        // The encoder counts in its own time base, while the muxer may have changed the stream's
        // when it wrote the header.
        av_packet_rescale_ts(coder->packet, coder->context->time_base, coder->stream->time_base);
        coder->packet->stream_index = coder->stream->index;
        // Added before the write, because av_interleaved_write_frame takes over the packet's data
        // and leaves the packet blank.
        e->bytes_written += coder->packet->size;
        result = av_interleaved_write_frame(e->format, coder->packet);
        if (result < 0)
            return fail(e, "cannot write " + e->path + ": " + av_text(result));
    }
}

// Encodes whole encoder frames from the FIFO; with `last` also the short remainder.
static bool drain_audio_fifo(video_encoder* e, bool last) {
    AVCodecContext* c = e->audio.context;
    AVFrame* frame = e->audio.frame;
    const int frame_size = c->frame_size > 0 ? c->frame_size : 1024;
    // Whether the encoder takes a final frame shorter than its frame size; others must get a full
    // one padded with silence.
    const bool short_last = c->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    while (av_audio_fifo_size(e->fifo) >= frame_size || (last && av_audio_fifo_size(e->fifo) > 0)) {
        const int available = std::min(av_audio_fifo_size(e->fifo), frame_size);
        // The encoder may still hold a reference to the buffer sent last time. This gives the
        // frame a buffer of its own when it does, so the new samples cannot change the old ones.
        if (av_frame_make_writable(frame) < 0)
            return fail(e, "out of memory");
        // With a frame size of 1024 and 300 samples left, an encoder that takes short frames gets
        // 300; any other gets 1024, of which the last 724 are silence.
        frame->nb_samples = short_last ? available : frame_size;
        if (available < frame_size)
            av_samples_set_silence(frame->data, 0, frame_size, 2, c->sample_fmt);
        av_audio_fifo_read(e->fifo, reinterpret_cast<void**>(frame->data), available);
        // Timestamps count samples sent so far, so the frames join without gaps whatever their
        // length.
        frame->pts = e->audio_encoded;
        e->audio_encoded += frame->nb_samples;
        if (!encode(e, &e->audio, frame))
            return false;
    }
    return true;
}

// Resamples the PCM that belongs with the first `video_frames` frames; past the track it is silence.
static bool feed_audio(video_encoder* e, int64_t video_frames) {
    // Computed from the total, not per frame, so rounding does not build up. At 24 fps a frame is
    // 1837.5 samples: the target is 1838 after one frame and 3675 after two.
    const int64_t target = (video_frames * sound_rate + e->fps / 2) / e->fps;
    static const int16_t silence[2 * 1024] = {};
    while (e->audio_fed < target) {
        const int64_t position = e->start_frame + e->audio_fed;
        // A block is cut short where the source changes, so it is either all track or all silence.
        // Starting at -500 with 735 frames due, the first block is 500 of silence and the second
        // 235 from the track's beginning.
        int count = int(std::min<int64_t>(target - e->audio_fed, 1024));
        const int16_t* source = silence;
        if (position >= 0 && position < e->pcm_frames) {
            source = e->pcm + position * 2;
            count = int(std::min<int64_t>(count, e->pcm_frames - position));
        } else if (position < 0) {
            count = int(std::min<int64_t>(count, -position));
        }
        const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(source)};
        // The resampler may return fewer samples than the rate suggests, or none, while its filter
        // fills. That is why audio_fed counts what went in and not what came out.
        const int made = swr_convert(e->resampler, e->resampled, resample_block, in, count);
        if (made > 0 && av_audio_fifo_write(e->fifo, reinterpret_cast<void**>(e->resampled), made) < made)
            return fail(e, "out of memory");
        if (made < 0)
            return fail(e, "libswresample failed: " + av_text(made));
        e->audio_fed += count;
        if (!drain_audio_fifo(e, false))
            return false;
    }
    return true;
}

// The order matters: the resampler's delayed samples go into the FIFO, the FIFO's short remainder
// goes to the encoder, and only then is the encoder flushed, after which it accepts no more
// frames.
static bool flush_audio(video_encoder* e) {
    for (;;) {
        const int made = swr_convert(e->resampler, e->resampled, resample_block, nullptr, 0);
        if (made <= 0)
            break;
        if (av_audio_fifo_write(e->fifo, reinterpret_cast<void**>(e->resampled), made) < made)
            return fail(e, "out of memory");
    }
    return drain_audio_fifo(e, true) && encode(e, &e->audio, nullptr);
}

static bool encode_video_frame(video_encoder* e, const uint8_t* rgba) {
    AVFrame* frame = e->video.frame;
    if (av_frame_make_writable(frame) < 0)
        return fail(e, "out of memory");
    // A negative stride from the last row flips the bottom-up rows while converting.
    const int stride = e->width * 4;
    // For a picture 4 pixels wide and 2 high the stride is 16 bytes: reading starts at byte 16,
    // the last row in memory, and steps back to byte 0.
    const uint8_t* source[1] = {rgba + int64_t(stride) * (e->height - 1)};
    const int source_stride[1] = {-stride};
    sws_scale(e->scaler, source, source_stride, 0, e->height, frame->data, frame->linesize);
    // The time base is one frame, so the timestamps are simply 0, 1, 2 and so on.
    frame->pts = e->encoded;
    if (!encode(e, &e->video, frame))
        return false;
    e->encoded++;
    // Sound is fed up to the end of this frame right after it, so the muxer has little to hold
    // back while interleaving the two streams.
    return !e->audio.context || feed_audio(e, e->encoded);
}

// The lock is held except during encoding, so frames can be pushed while one is being encoded.
// Leaving on closing requires an empty queue, which is how a normal close gets every queued frame
// into the file.
static void run_worker(video_encoder* e) {
    std::unique_lock<std::mutex> guard(e->lock);
    for (;;) {
        e->slot_filled.wait(guard, [e] { return e->queued > 0 || e->closing || e->stop_now; });
        if (e->stop_now || (e->queued == 0 && e->closing))
            return;
        const uint8_t* rgba = e->slots[e->head].get();
        guard.unlock();
        const bool ok = !e->failed && encode_video_frame(e, rgba);
        guard.lock();
        // The slot is released only after encoding. Doing it earlier would let video_push_frame
        // overwrite the picture while it is being read.
        e->head = (e->head + 1) % video_queue_frames;
        e->queued--;
        // Stopping here makes the next push return false instead of waiting for a slot that nobody
        // would free.
        if (!ok)
            e->stop_now = true;
        e->slot_free.notify_all();
    }
}

// The usual CRC-32, as zlib computes it: starting from all ones and inverted at the end, written
// as lower-case hexadecimal digits with leading zeros.
void video_packet_checksum(const AVPacket* packet, char digits[video_checksum_digits + 1]) {
    const uint32_t crc = ~av_crc(av_crc_get_table(AV_CRC_32_IEEE_LE), UINT32_MAX, packet->data, size_t(packet->size));
    std::snprintf(digits, video_checksum_digits + 1, "%08x", unsigned(crc));
}

// As long as the finished text will be, so the digits can later be written over it without moving
// anything in the file. A negative count is treated as 0.
static std::string checksum_placeholder(int frames) {
    return video_checksum_prefix + std::string(size_t(std::max(frames, 0)) * video_checksum_digits, 'x');
}

// The checksums of every video packet of a finished file, as a reader gets them; empty when it cannot be read.
static std::string read_back_checksums(const char* path) {
    AVFormatContext* format = nullptr;
    AVPacket* packet = av_packet_alloc();
    std::string checksums;
    int index = -1;
    if (packet && avformat_open_input(&format, path, nullptr, nullptr) >= 0 &&
        avformat_find_stream_info(format, nullptr) >= 0)
        index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // The index is still -1 if opening or probing failed, so the loop does not run and the result
    // is empty. Checksums are joined in the order the packets are read.
    while (index >= 0 && av_read_frame(format, packet) >= 0) {
        char digits[video_checksum_digits + 1];
        video_packet_checksum(packet, digits);
        if (packet->stream_index == index)
            checksums += digits;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return checksums;
}

// The placeholder's place in the file: the muxers store tag values as they are, near the front.
static long find_placeholder(std::FILE* file, const std::string& placeholder) {
    // At least twice the placeholder's length, so that each step below moves forward by at least
    // half a window.
    std::vector<char> window(std::max<size_t>(1 << 20, placeholder.size() * 2));
    for (long start = 0;;) {
        if (std::fseek(file, start, SEEK_SET) != 0)
            return -1;
        const size_t got = std::fread(window.data(), 1, window.size(), file);
        const auto end = window.begin() + long(got);
        const auto found = std::search(window.begin(), end, placeholder.begin(), placeholder.end());
        if (found != end)
            return start + long(found - window.begin());
        if (got < window.size())
            return -1;
        // Windows overlap by the placeholder's length, so one that straddles a boundary is found
        // whole in the next. With 1,048,576 bytes read and a placeholder of 4,000, the next window
        // starts at 1,044,576.
        start += long(got - placeholder.size());
    }
}

// Fills in the finished segment's checksum placeholder with its packets' checksums.
static bool seal_segment(video_encoder* e) {
    const std::string checksums = read_back_checksums(e->part_path.c_str());
    // Also catches a segment that was closed with more or fewer frames than announced at open.
    if (checksums.size() != size_t(e->sealed_frames) * video_checksum_digits)
        return fail(e, "cannot read back the " + std::to_string(e->sealed_frames) + " frames of " + e->path);
    std::FILE* file = std::fopen(e->part_path.c_str(), "r+b");
    const long at = file ? find_placeholder(file, checksum_placeholder(e->sealed_frames)) : -1;
    const long prefix = long(std::strlen(video_checksum_prefix));
    // Skips the prefix and overwrites only the x characters, exactly as many as there are digits.
    const bool written = at >= 0 && std::fseek(file, at + prefix, SEEK_SET) == 0 &&
                         std::fwrite(checksums.data(), 1, checksums.size(), file) == checksums.size();
    // Saved before fclose, which may change errno.
    const int reason = errno;
    const bool closed = file && std::fclose(file) == 0;
    if (!file || !written || !closed)
        return fail(e, "cannot record the checksums of " + e->path + ": " +
                           (at < 0 && file ? "their place is not in the file" : std::strerror(reason)));
    return true;
}

// Accepts an encoder that was only partly set up, since whatever was not reached is still null.
// The worker must have been joined before: destroying a running std::thread ends the program.
static void free_encoder(video_encoder* e) {
    for (stream_coder* coder : {&e->video, &e->audio}) {
        avcodec_free_context(&coder->context);
        av_frame_free(&coder->frame);
        av_packet_free(&coder->packet);
    }
    sws_freeContext(e->scaler);
    swr_free(&e->resampler);
    if (e->fifo)
        av_audio_fifo_free(e->fifo);
    // The block is a single allocation; for planar formats the second pointer points into it, so
    // freeing the first releases both channels.
    av_freep(&e->resampled[0]);
    if (e->format) {
        if (e->format->pb)
            avio_closep(&e->format->pb);
        avformat_free_context(e->format);
    }
    delete e;
}

// Does nothing when there is no worker, as in the copied path or after a failed open, or when it
// has been joined already. This lets video_close call video_abort after stopping it.
static void stop_worker(video_encoder* e, bool at_once) {
    if (!e->worker.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(e->lock);
        e->closing = true;
        // Keeps a stop that the worker set itself after a failure, so a normal close cannot clear
        // it.
        e->stop_now = e->stop_now || at_once;
    }
    e->slot_filled.notify_all();
    e->worker.join();
}

// What a file holds besides the frames: the sound or none (a segment), tags, video copied rather than encoded.
struct encoder_contents {
    bool sound;
    const video_tag* tags;
    int tag_count;
    // Null means the video is encoded from pushed frames; otherwise these parameters describe
    // packets that arrive ready made.
    const AVCodecParameters* copied_video;
    int sealed_frames;   // a segment of that many frames, its packets' checksums recorded at close; 0 for none
};

// The three public open functions end up here. The setup runs in a fixed order: muxer, file,
// streams, tags, header, and the worker last, because the worker writes packets that need the
// header in place.
static video_encoder* open_encoder(const char* path, int width, int height, int fps, const int16_t* pcm,
                                   int64_t pcm_frames, int64_t start_frame, char* error, int error_size, int crf,
                                   const encoder_contents& contents) {
    if (!video_check_request(path, width, height, error, error_size, crf))
        return nullptr;
    if (fps <= 0 || fps > 1000) {
        std::snprintf(error, error_size, "the frame rate must be between 1 and 1000, not %d", fps);
        return nullptr;
    }
    const container_choice& choice = *find_container(path);
    // A name of this run's own, so that two runs writing one file never write into each other's temporary file.
    char temporary[PATH_MAX + 32];
    const int descriptor = create_temporary_beside(path, temporary, sizeof temporary);
    if (descriptor < 0) {
        std::snprintf(error, error_size, "cannot write %s: %s", path, std::strerror(errno));
        return nullptr;
    }
    // The descriptor served only to claim the name; libavformat opens the file again by its path.
    close(descriptor);
    auto* e = new video_encoder();
    e->path = path;
    e->part_path = temporary;
    e->width = width;
    e->height = height;
    e->fps = fps;
    // A negative crf asks for the default: -1 with .webm gives 26.
    e->crf = crf >= 0 ? crf : choice.default_crf;
    e->pcm = pcm;
    // Without PCM the length is 0, so feed_audio finds every position past the track and supplies
    // silence.
    e->pcm_frames = pcm ? pcm_frames : 0;
    e->start_frame = start_frame;
    av_log_set_level(AV_LOG_ERROR);
    int result = avformat_alloc_output_context2(&e->format, nullptr, choice.format, e->part_path.c_str());
    if (result < 0 || !e->format)
        fail(e, std::string("libavformat has no ") + choice.format + " muxer");
    else if ((result = avio_open(&e->format->pb, e->part_path.c_str(), AVIO_FLAG_WRITE)) < 0)
        fail(e, "cannot write " + e->path + ": " + av_text(result));
    else if ((contents.copied_video ? setup_copied_video(e, contents.copied_video) : setup_video(e, choice)) &&
             (!contents.sound || setup_audio(e, choice))) {
        for (int i = 0; i < contents.tag_count; i++)
            av_dict_set(&e->format->metadata, contents.tags[i].key, contents.tags[i].value, 0);
        AVDictionary* muxer_options = nullptr;
        e->sealed_frames = contents.sealed_frames;
        if (e->sealed_frames > 0) {
            av_dict_set(&e->format->metadata, "tesk_packets", checksum_placeholder(e->sealed_frames).c_str(), 0);
            // Matroska's own checksums would no longer match once the placeholder is filled in.
            if (std::strcmp(choice.format, "mp4") != 0)
                av_dict_set(&muxer_options, "write_crc32", "0", 0);
        }
        // The index goes in front, so browsers can start playing before the whole file has arrived.
        if (!std::strcmp(choice.format, "mp4"))
            av_dict_set(&muxer_options, "movflags",
                        contents.tag_count > 0 ? "+faststart+use_metadata_tags" : "+faststart", 0);
        result = avformat_write_header(e->format, &muxer_options);
        av_dict_free(&muxer_options);
        if (result < 0)
            fail(e, "cannot write " + e->path + ": " + av_text(result));
    }
    // Failures of the muxer and stream setup meet here. The text is copied out first, because
    // video_abort frees the encoder that holds it.
    if (e->failed) {
        std::snprintf(error, error_size, "%s", e->failure.c_str());
        video_abort(e);
        return nullptr;
    }
    // Copied packets are written on the caller's thread by video_write_copied, so neither slots
    // nor a worker are needed.
    if (contents.copied_video)
        return e;
    // Each slot holds one RGBA picture, 8,294,400 bytes at 1920 x 1080.
    for (auto& slot : e->slots)
        slot.reset(new uint8_t[size_t(width) * height * 4]);
    // A low process limit (ulimit -u) refuses threads; that is a failure to open, with the file removed.
    try {
        e->worker = std::thread(run_worker, e);
    } catch (const std::system_error& refused) {
        std::snprintf(error, error_size, "cannot write %s: the system refused the video encoder's thread (%s)", path,
                      refused.what());
        video_abort(e);
        return nullptr;
    }
    return e;
}

video_encoder* video_open(const char* path, int width, int height, int fps, const int16_t* pcm, int64_t pcm_frames,
                          int64_t start_frame, char* error, int error_size, int crf) {
    return open_encoder(path, width, height, fps, pcm, pcm_frames, start_frame, error, error_size, crf,
                        {true, nullptr, 0, nullptr, 0});
}

// A segment has no sound. The frame count must be the number that will be pushed, since the room
// for the checksums is reserved in the header before any frame arrives.
video_encoder* video_open_segment(const char* path, int width, int height, int fps, int crf, const video_tag* tags,
                                  int tag_count, int frames, char* error, int error_size) {
    return open_encoder(path, width, height, fps, nullptr, 0, 0, error, error_size, crf,
                        {false, tags, tag_count, nullptr, frames});
}

// The crf of -1 stands for the default and has no effect here, as no video encoder is opened.
video_encoder* video_open_copied(const char* path, const AVCodecParameters* video, int fps, const int16_t* pcm,
                                 int64_t pcm_frames, int64_t start_frame, char* error, int error_size) {
    return open_encoder(path, video->width, video->height, fps, pcm, pcm_frames, start_frame, error, error_size, -1,
                        {true, nullptr, 0, video, 0});
}

// The packet's timestamps must count in frames, that is in units of 1/fps. The muxer takes its
// data, so the packet comes back blank.
bool video_write_copied(video_encoder* e, AVPacket* packet) {
    av_packet_rescale_ts(packet, AVRational{1, e->fps}, e->video.stream->time_base);
    packet->stream_index = e->video.stream->index;
    e->bytes_written += packet->size;
    const int result = av_interleaved_write_frame(e->format, packet);
    if (result < 0)
        return fail(e, "cannot write " + e->path + ": " + av_text(result));
    // Each packet counts as one frame, which is what makes feed_audio supply the right length of
    // sound.
    e->encoded++;
    e->pushed++;
    return feed_audio(e, e->encoded);
}

// Waits while the ring is full, which holds the renderer to the encoder's pace. The picture is
// copied before the return, so the caller may reuse its buffer at once. Call it from one thread
// only: two would pick the same tail. False means the worker has stopped; video_close gives the
// reason.
bool video_push_frame(video_encoder* e, const uint8_t* rgba) {
    std::unique_lock<std::mutex> guard(e->lock);
    e->slot_free.wait(guard, [e] { return e->queued < video_queue_frames || e->stop_now; });
    if (e->stop_now)
        return false;
    const int tail = (e->head + e->queued) % video_queue_frames;
    // The worker only reads the head slot, and the tail is never the head while a slot is free.
    guard.unlock();
    std::memcpy(e->slots[tail].get(), rgba, size_t(e->width) * e->height * 4);
    guard.lock();
    // Raised only after the copy, so the worker cannot see a slot that is still being filled.
    e->queued++;
    e->pushed++;
    e->slot_filled.notify_one();
    return true;
}

int64_t video_frames_pushed(video_encoder* e) { return e->pushed; }

int64_t video_bytes_written(video_encoder* e) { return e->bytes_written; }

// Frees the encoder whether it succeeds or not, so the pointer must not be used again. On failure
// the reason goes into error and the temporary file is removed.
bool video_close(video_encoder* e, char* error, int error_size) {
    // Once the worker is joined, this thread has the codecs and the muxer to itself and can flush
    // them.
    stop_worker(e, false);
    if (!e->failed && (!e->video.context || encode(e, &e->video, nullptr)) &&
        (!e->audio.context || (feed_audio(e, e->encoded) && flush_audio(e)))) {
        const int result = av_write_trailer(e->format);
        if (result < 0)
            fail(e, "cannot finish " + e->path + ": " + av_text(result));
        // Closed here and not in free_encoder because buffered data may fail to reach the disk
        // only now. The pointer becomes null, which keeps the clean-up from closing it twice.
        const int closed = avio_closep(&e->format->pb);
        if (!e->failed && closed < 0)
            fail(e, "cannot write " + e->path + ": " + av_text(closed));
        if (!e->failed && e->sealed_frames > 0)
            seal_segment(e);
        // The rename comes last, so the requested name receives either a complete file or no
        // change at all.
        if (!e->failed && std::rename(e->part_path.c_str(), e->path.c_str()) != 0)
            fail(e, "cannot rename " + e->part_path + " to " + e->path + ": " + std::strerror(errno));
        if (!e->failed)
            temporary_finished(e->part_path.c_str());
    }
    if (e->failed) {
        std::snprintf(error, error_size, "%s", e->failure.c_str());
        video_abort(e);
        return false;
    }
    free_encoder(e);
    return true;
}

// Drops frames still in the queue and deletes the temporary file; a file already under the final
// name is left as it was. It also cleans up after failures in open_encoder and video_close.
void video_abort(video_encoder* e) {
    stop_worker(e, true);
    if (e->format && e->format->pb)
        avio_closep(&e->format->pb);
    std::remove(e->part_path.c_str());
    temporary_finished(e->part_path.c_str());
    free_encoder(e);
}
