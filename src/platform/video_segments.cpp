// video_segments.cpp -- segments of a capture read back with libavformat and joined without re-encoding their video
#include "platform/video_segments.h"

#include "core/screen.h"
#include "platform/video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Reads the segments of a capture back through libavformat and strings their encoded video
// together into one file. Both jobs work through a reader that open_reader fills,
// next_video_packet steps along the video stream and close_reader releases. video_read_segment
// makes a full pass over one file and reports its tags, frame count and reordering; video_join
// compares the encoding of the segments with that of the first and then has copy_segment pass
// their packets, with new times, to the encoder from video_open_copied. The reordering found in
// the first job sets the decoding times in the second, so a segment is read before it is joined.
struct segment_reader {
    AVFormatContext* format = nullptr;
    // Points into format, so it is gone once the reader is closed.
    AVStream* video = nullptr;
    AVPacket* packet = nullptr;
    AVRational frame_time{0, 1};   // one frame, from the stream's rate
};

// Both calls set their pointer to null and accept a null one, so this also serves a reader that
// was only partly opened.
static void close_reader(segment_reader* reader) {
    av_packet_free(&reader->packet);
    avformat_close_input(&reader->format);
}

// On failure the reader is left closed, with format null, and problem holds the reason; on success
// the caller must call close_reader.
static bool open_reader(const char* path, segment_reader* reader, char* problem, int problem_size) {
    struct stat info {};
    if (stat(path, &info) != 0) {
        std::snprintf(problem, size_t(problem_size), "%s: %s", path, std::strerror(errno));
        return false;
    }
    // A FIFO would keep the join waiting for a writer.
    if (!S_ISREG(info.st_mode)) {
        std::snprintf(problem, size_t(problem_size), "%s is not a regular file", path);
        return false;
    }
    // The level is global to libav, so this quiets its log for the whole process; failures are
    // reported through problem instead.
    av_log_set_level(AV_LOG_QUIET);
    int result = avformat_open_input(&reader->format, path, nullptr, nullptr);
    if (result >= 0)
        result = avformat_find_stream_info(reader->format, nullptr);
    // The first failure among opening, probing and choosing a stream ends up in index as a
    // negative code, so one test below covers all three.
    const int index =
        result >= 0 ? av_find_best_stream(reader->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : result;
    reader->packet = av_packet_alloc();
    if (index < 0 || !reader->packet) {
        char text[AV_ERROR_MAX_STRING_SIZE] = "";
        av_strerror(index, text, sizeof text);
        // libav's own codes are tags far beyond errno's range: a small one is the system's (no descriptors left).
        if (index > -4096)
            std::snprintf(problem, size_t(problem_size), "cannot read %s: %s", path, text);
        else
            std::snprintf(problem, size_t(problem_size), "%s is damaged or no video: %s", path, text);
        close_reader(reader);
        return false;
    }
    reader->video = reader->format->streams[index];
    AVRational rate = reader->video->avg_frame_rate;
    // The average rate can be unset, 0/0 for example; the stream's base rate then stands in for
    // it.
    if (rate.num <= 0 || rate.den <= 0)
        rate = reader->video->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) {
        std::snprintf(problem, size_t(problem_size), "%s is damaged: its video has no frame rate", path);
        close_reader(reader);
        return false;
    }
    // The inverse of the rate is the length of one frame: 60/1 becomes 1/60 second.
    reader->frame_time = av_inv_q(rate);
    return true;
}

// The next packet of the video stream: 1, 0 at the end, -1 on a read error or a packet marked corrupt.
static int next_video_packet(segment_reader* reader) {
    for (;;) {
        // Releases the packet of the previous call, so a packet and its data last until the next
        // call. Packets of other streams are dropped here too when the loop goes round.
        av_packet_unref(reader->packet);
        const int result = av_read_frame(reader->format, reader->packet);
        if (result == AVERROR_EOF)
            return 0;
        if (result < 0 || (reader->packet->flags & AV_PKT_FLAG_CORRUPT))
            return -1;
        if (reader->packet->stream_index == reader->video->index)
            return 1;
    }
}

// Turns a stream time into a frame number, rounded to the nearest one. This absorbs coarse time
// bases: at 60 frames per second in milliseconds, frame 1 is stored at 17, and 17 * 60 / 1000 =
// 1.02 gives 1.
static int64_t frame_of(const segment_reader& reader, int64_t time) {
    return av_rescale_q(time, reader.video->time_base, reader.frame_time);
}

// The checksum list of a segment's tesk_packets tag; null when it has none.
static const char* checksums_of(const segment_reader& reader) {
    const AVDictionaryEntry* entry = av_dict_get(reader.format->metadata, "tesk_packets", nullptr, 0);
    const size_t prefix = std::strlen(video_checksum_prefix);
    if (!entry || std::strncmp(entry->value, video_checksum_prefix, prefix) != 0)
        return nullptr;
    return entry->value + prefix;
}

// True when packet `index` of a segment is the one it wrote; false past the end of the list.
static bool packet_is_written_one(const char* checksums, int64_t index, const AVPacket* packet) {
    // Whole entries are counted, and a cut-off last one is left out: 24 digits list packets 0 to
    // 2, and packet 2 is compared with the 8 digits from offset 16.
    const size_t listed = std::strlen(checksums) / video_checksum_digits;
    if (index < 0 || size_t(index) >= listed)
        return false;
    char digits[video_checksum_digits + 1];
    video_packet_checksum(packet, digits);
    return !std::strncmp(checksums + index * video_checksum_digits, digits, video_checksum_digits);
}

// A missing tag gives an empty string, and a value longer than the field is cut to fit with its
// terminator.
static void copy_tag(const AVFormatContext* format, const char* key, char* value, size_t size) {
    const AVDictionaryEntry* entry = av_dict_get(format->metadata, key, nullptr, 0);
    std::snprintf(value, size, "%s", entry ? entry->value : "");
}

// Fills segment as it goes, so after a false return it can hold the part that was read. The checks
// on the frame times wait until the whole stream has been read, because packets come in decoding
// order, not in order of showing.
bool video_read_segment(const char* path, video_segment_file* segment, char* problem, int problem_size) {
    *segment = {};
    segment_reader reader;
    if (!open_reader(path, &reader, problem, problem_size))
        return false;
    const AVCodecParameters* video = reader.video->codecpar;
    std::snprintf(segment->video_codec, sizeof segment->video_codec, "%s", avcodec_get_name(video->codec_id));
    segment->width = video->width;
    segment->height = video->height;
    copy_tag(reader.format, "tesk_segment", segment->segment, sizeof segment->segment);
    copy_tag(reader.format, "tesk_frames", segment->frame_range, sizeof segment->frame_range);
    copy_tag(reader.format, "tesk_capture", segment->capture, sizeof segment->capture);

    const char* checksums = checksums_of(reader);
    std::vector<int64_t> frames;
    int read = 0;
    bool as_written = true;
    while (as_written && (read = next_video_packet(&reader)) > 0) {
        if (reader.packet->pts == AV_NOPTS_VALUE) {
            read = -1;
            break;
        }
        // Stored before the checksum test, so that the packet's index is size - 1 and the message
        // about a mismatch can name its frame with back().
        frames.push_back(frame_of(reader, reader.packet->pts));
        // A packet's place in decoding order minus its frame number tells how late it is decoded;
        // the largest lag is kept. Packets showing frames 0, 3, 1, 2 give 0, -2, 1, 1, so
        // reorder_frames is 1.
        segment->reorder_frames = std::max(segment->reorder_frames, int(frames.size() - 1 - frames.back()));
        as_written = !checksums || packet_is_written_one(checksums, int64_t(frames.size() - 1), reader.packet);
    }
    close_reader(&reader);
    segment->frames = int(frames.size());
    // The list itself went with the reader; the pointer is just compared with null here.
    segment->has_checksums = checksums != nullptr;
    if (!as_written) {
        std::snprintf(problem, size_t(problem_size),
                      "%s is damaged: its frame %lld is not the one it was written with (its checksum differs)", path,
                      static_cast<long long>(frames.back()));
        return false;
    }
    if (read < 0) {
        std::snprintf(problem, size_t(problem_size), "%s is damaged: its video cannot be read after frame %d", path,
                      segment->frames);
        return false;
    }
    // Once sorted, frame i must be at time i, which catches gaps, duplicates and a late start in
    // one pass: 0, 1, 3 fails at i = 2, and so does 0, 1, 1.
    std::sort(frames.begin(), frames.end());
    for (size_t i = 0; i < frames.size(); i++) {
        if (frames[i] != int64_t(i)) {
            std::snprintf(problem, size_t(problem_size),
                          "%s is damaged: its frame times are not one frame apart from 0 (frame %zu is at %lld)", path,
                          i, static_cast<long long>(frames[i]));
            return false;
        }
    }
    return true;
}

// The joined file is opened with the first segment's parameters, so the others must match them,
// down to the extradata with the codec's setup, for their packets to decode. The memcmp is skipped
// at size 0, where the pointers may be null.
static bool same_encoding(const AVCodecParameters* a, const AVCodecParameters* b) {
    return a->codec_id == b->codec_id && a->width == b->width && a->height == b->height && a->format == b->format &&
           a->extradata_size == b->extradata_size &&
           (a->extradata_size == 0 || !std::memcmp(a->extradata, b->extradata, size_t(a->extradata_size)));
}

// Copies one segment's packets, its frame times moved on by `first_frame`; decoding times follow the packets'
// order, `reorder_frames` behind.
static bool copy_segment(video_encoder* joined, const char* path, int64_t first_frame, int reorder_frames,
                         int64_t* copied, char* error, int error_size) {
    segment_reader reader;
    if (!open_reader(path, &reader, error, error_size))
        return false;
    // Checked again as copied: the file may have changed since it was read.
    const char* checksums = checksums_of(reader);
    int read = 0;
    int64_t index = 0;
    // The signal is looked at between packets, so a long join can be stopped midway.
    while (quit_signal == 0 && (read = next_video_packet(&reader)) > 0) {
        AVPacket* packet = reader.packet;
        if (checksums && !packet_is_written_one(checksums, index, packet)) {
            std::snprintf(error, size_t(error_size), "%s is damaged: its frame %lld changed while it was joined", path,
                          static_cast<long long>(frame_of(reader, packet->pts)));
            close_reader(&reader);
            return false;
        }
        // Must come after the checksum test, whose message needs the time as the file gave it.
        // From here on the packet's times count frames of the joined file.
        packet->pts = first_frame + frame_of(reader, packet->pts);
        // Decoding times rise by one per packet and start reorder_frames early, so that none is
        // later than its showing time. With frames 0, 3, 1, 2 and a lag of 1 they are -1, 0, 1, 2;
        // a next segment starting at frame 4 goes on with 3. This is why the lag must be the
        // largest of all segments and the same for each.
        packet->dts = first_frame + index - reorder_frames;
        packet->duration = 1;
        // The byte position belonged to the segment's file; -1 marks it unknown.
        packet->pos = -1;
        index++;
        // This failure leaves error untouched, which video_join relies on to tell it from the
        // others.
        if (!video_write_copied(joined, packet)) {
            close_reader(&reader);
            return false;
        }
    }
    close_reader(&reader);
    *copied = index;
    // Tested before read: a signal seen before the first packet leaves read at 0, which would
    // otherwise pass for a complete copy.
    if (quit_signal != 0) {
        std::snprintf(error, size_t(error_size), "stopped by signal %d", int(quit_signal));
        return false;
    }
    if (read < 0)
        std::snprintf(error, size_t(error_size), "%s is damaged: its video cannot be read after frame %lld", path,
                      static_cast<long long>(index));
    return read == 0;
}

// error is emptied at the start because its being empty after a failure has a meaning at the end:
// the reason then lies with the encoder.
bool video_join(const video_join_request& request, char* error, int error_size) {
    *error = 0;
    if (request.segment_count <= 0) {
        std::snprintf(error, size_t(error_size), "no segments to join");
        return false;
    }
    // Stays open through the loop, since its parameters are what the other segments are compared
    // with.
    segment_reader first;
    if (!open_reader(request.segments[0], &first, error, error_size))
        return false;
    video_encoder* joined = video_open_copied(request.path, first.video->codecpar, request.fps, request.pcm,
                                              request.pcm_frames, request.start_frame, error, error_size);
    bool ok = joined != nullptr;
    int64_t frames = 0;
    for (int k = 0; ok && k < request.segment_count; k++) {
        segment_reader reader;
        ok = open_reader(request.segments[k], &reader, error, error_size);
        // Compared before any packet of this segment is copied; copy_segment then opens the file
        // anew and reads it from its start.
        if (ok && !same_encoding(reader.video->codecpar, first.video->codecpar)) {
            std::snprintf(error, size_t(error_size), "%s was encoded differently from %s", request.segments[k],
                          request.segments[0]);
            ok = false;
        }
        // A failed open_reader has already closed its reader and left format null.
        if (reader.format)
            close_reader(&reader);
        int64_t copied = 0;
        ok =
            ok && copy_segment(joined, request.segments[k], frames, request.reorder_frames, &copied, error, error_size);
        // The count actually copied sets where the next segment begins: after segments of 100 and
        // 80 frames the third starts at frame 180.
        frames += copied;
    }
    close_reader(&first);
    if (!joined)
        return false;
    if (!ok) {
        // A failed write left its reason with the encoder, which closing gives (and deletes the file).
        if (*error)
            video_abort(joined);
        else
            video_close(joined, error, error_size);
        return false;
    }
    return video_close(joined, error, error_size);
}
