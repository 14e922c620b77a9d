// video_segments.h -- reading back the segments of a capture and joining them: their video copied as encoded, the
// soundtrack encoded once over the whole
#pragma once
#include <cstdint>

// What a segment file says about itself. Tags it lacks are empty.
struct video_segment_file {
    char video_codec[32];
    int width, height;
    int frames;                                        // video packets, each one frame
    int reorder_frames;                                // how far decoding runs ahead of showing, in frames
    char segment[32], frame_range[64], capture[512];   // its tesk_segment, tesk_frames and tesk_capture tags
    bool has_checksums;                                // its tesk_packets tag lists its packets' checksums
};

// Opens path and reads every packet of its video. False with the reason when it is no regular file, cannot be
// read as a video, or is damaged: a read error, a packet marked corrupt, a packet other than the one its
// checksums (when it has them) say was written, or frame times other than 0, 1, 2 ... frames - 1 at its frame rate.
bool video_read_segment(const char* path, video_segment_file* segment, char* problem, int problem_size);

struct video_join_request {
    const char* path;              // the joined file; the caller has checked it (see check_output_file)
    const char* const* segments;   // in order of their frames, each read whole by video_read_segment
    int segment_count;
    int fps;
    int reorder_frames;   // the largest of the segments'
    const int16_t* pcm;   // the soundtrack and its first frame, as video_open takes them
    int64_t pcm_frames, start_frame;
};

// Copies every segment's video after the one before and encodes the sound for all of it; the frames of segment k
// follow on from those before it. False with a reason, and nothing at the path, when the segments' video was
// encoded differently from the first one's, a packet differs from its checksum, or anything fails.
bool video_join(const video_join_request& request, char* error, int error_size);
