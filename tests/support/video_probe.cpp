// video_probe.cpp -- libavformat/libavcodec decoding for the capture tests
#include "video_probe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {
// Decodes the best video and audio streams of a file to their end and gathers counts, tags, start
// times and at most one RGB picture. probe_video opens the container, has open_decoder set up a
// decoder for each of the two media types and feeds them packets. take_frames drains a decoder
// after each packet it accepts and once more after the flush. A null context stands for a stream
// that is absent or would not open, and the later steps skip it. Durations come last because they
// need the final counts.
struct decoder {
    AVCodecContext* context = nullptr;
    int index = -1;
};
}   // namespace

static decoder open_decoder(AVFormatContext* format, AVMediaType type) {
    decoder d;
    const AVCodec* codec = nullptr;
    d.index = av_find_best_stream(format, type, -1, -1, &codec, 0);
    if (d.index < 0 || !codec)
        return {};
    d.context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(d.context, format->streams[d.index]->codecpar);
    // libavcodec needs the packet time base to move timestamps forward when it drops priming
    // samples; without it audio_start could be off.
    d.context->pkt_timebase = format->streams[d.index]->time_base;
    // avcodec_free_context also nulls the pointer, so a codec that fails to open looks like a
    // missing stream to the caller, although index stays set.
    if (avcodec_open2(d.context, codec, nullptr) < 0)
        avcodec_free_context(&d.context);
    return d;
}

static void take_frames(video_probe* probe, AVFormatContext* format, const decoder& d, AVFrame* frame, int keep_frame) {
    // A negative result means either that more input is needed or that the stream has ended; both
    // finish this drain.
    while (avcodec_receive_frame(d.context, frame) >= 0) {
        const AVStream* stream = format->streams[d.index];
        // Timestamps count ticks of the stream's time base: 96000 ticks of 1/48000 make 2.0 s.
        const double start = frame->best_effort_timestamp == AV_NOPTS_VALUE
                                 ? 0.0
                                 : frame->best_effort_timestamp * av_q2d(stream->time_base);
        if (d.context->codec_type == AVMEDIA_TYPE_AUDIO) {
            if (probe->audio_samples == 0)
                probe->audio_start = start;
            probe->audio_samples += frame->nb_samples;
            continue;
        }
        if (probe->video_frames == 0)
            probe->video_start = start;
        // video_frames is still this frame's zero-based number here, as it goes up only at the end
        // of the loop. The default keep_frame of -1 therefore matches nothing.
        if (probe->video_frames == keep_frame) {
            probe->rgb.assign(size_t(frame->width) * frame->height * 3, 0);
            SwsContext* sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                             frame->height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
            // As a player does: the matrix and range the stream is tagged with, BT.601 limited where it says none.
            const int matrix = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
            // The output is full range with brightness 0; contrast and saturation are 16.16 fixed
            // point, so 1 << 16 means 1.0.
            sws_setColorspaceDetails(sws, sws_getCoefficients(matrix), frame->color_range == AVCOL_RANGE_JPEG,
                                     sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
            uint8_t* out[1] = {probe->rgb.data()};
            const int out_stride[1] = {frame->width * 3};
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, out, out_stride);
            sws_freeContext(sws);
        }
        probe->video_frames++;
    }
}

video_probe probe_video(const char* path, int keep_frame) {
    video_probe probe;
    AVFormatContext* format = nullptr;
    av_log_set_level(AV_LOG_ERROR);
    // A failed open leaves nothing to close, whereas a failure after it must close the input.
    if (avformat_open_input(&format, path, nullptr, nullptr) < 0)
        return probe;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return probe;
    }
    decoder video = open_decoder(format, AVMEDIA_TYPE_VIDEO);
    decoder audio = open_decoder(format, AVMEDIA_TYPE_AUDIO);
    probe.opened = video.context != nullptr;
    if (video.context) {
        probe.video_codec = video.context->codec->name;
        probe.width = video.context->width;
        probe.height = video.context->height;
        probe.fps = av_q2d(format->streams[video.index]->avg_frame_rate);
        const AVCodecParameters* tags = format->streams[video.index]->codecpar;
        auto name = [](const char* text) { return std::string(text ? text : "?"); };
        probe.colour =
            name(av_color_primaries_name(tags->color_primaries)) + " " + name(av_color_transfer_name(tags->color_trc)) +
            " " + name(av_color_space_name(tags->color_space)) + " " + name(av_color_range_name(tags->color_range));
    }
    if (audio.context) {
        probe.audio_codec = audio.context->codec->name;
        probe.audio_rate = audio.context->sample_rate;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    while (av_read_frame(format, packet) >= 0) {
        for (const decoder* d : {&video, &audio}) {
            if (d->context && packet->stream_index == d->index && avcodec_send_packet(d->context, packet) >= 0)
                take_frames(&probe, format, *d, frame, keep_frame);
        }
        av_packet_unref(packet);
    }
    for (decoder* d : {&video, &audio}) {
        if (!d->context)
            continue;
        // A null packet starts the flush: frames the decoder held back, for reordering for
        // example, come out only now.
        avcodec_send_packet(d->context, nullptr);
        take_frames(&probe, format, *d, frame, keep_frame);
        avcodec_free_context(&d->context);
    }
    // An unknown rate of 0/0 becomes NaN, which fails this test too, so the duration stays 0. 60
    // frames at 30 fps give 2 s.
    if (probe.fps > 0)
        probe.video_seconds = probe.video_frames / probe.fps;
    if (probe.audio_rate > 0)
        probe.audio_seconds = double(probe.audio_samples) / probe.audio_rate;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
    return probe;
}
