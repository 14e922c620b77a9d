// video.h -- frames and a stretch of decoded PCM to one video file with its soundtrack, encoded on a worker thread
#pragma once
#include <cstdint>

struct video_encoder;   // one file being written; frames queue to its worker thread

constexpr int video_queue_frames = 3;   // frames waiting for the worker before video_push_frame blocks

// Container and codecs follow the name: .mp4 (H.264, or MPEG-4 part 2 without libx264, + AAC), .mkv (the same
// video + Opus), .webm (VP9 + Opus). False with a reason when the name, size or directory cannot be
// used; cheap, creates nothing.
bool video_check_request(const char* path, int width, int height, char* error, int error_size, int crf = -1);
// The constant-quality level a name's codec uses when none is asked for, and the highest it takes; -1 for a name
// video_check_request refuses. Lower is better and larger.
int video_default_crf(const char* path);
int video_max_crf(const char* path);
// The name of the video codec a name's container is written with here ("h264", "vp9"); null for a name
// video_check_request refuses or a container without an encoder in this libavcodec.
const char* video_codec_name(const char* path);

// Opens `path` for frames of width x height (both even) at fps. The soundtrack is pcm (interleaved stereo int16
// at sound_rate, pcm_frames long) from frame start_frame on, cut to the length of the frames pushed; PCM past
// its end is silence. crf is the constant-quality level, -1 for the codec's default. The video is BT.709,
// limited range, and so tagged; an .mp4 has its index in front. Writes to a temporary file beside it that no other
// run shares ("<path>.XXXXXX.part") and renames it over path on close; the caller has checked the path (see
// check_output_file). Null with a reason on failure.
video_encoder* video_open(const char* path, int width, int height, int fps, const int16_t* pcm, int64_t pcm_frames,
                          int64_t start_frame, char* error, int error_size, int crf = -1);
// A name and its value in a file's header.
struct video_tag {
    const char* key;
    const char* value;
};
// As video_open, without sound and with those tags in the header: a segment of a capture, which a join completes.
// Closing it with all its `frames` pushed records its packets' checksums for the join (video_seal_segment).
video_encoder* video_open_segment(const char* path, int width, int height, int fps, int crf, const video_tag* tags,
                                  int tag_count, int frames, char* error, int error_size);

// Takes one RGBA frame, rows bottom-up as glReadPixels leaves them; copies it and returns once it is queued.
// False once the worker has failed (video_close then gives the reason).
bool video_push_frame(video_encoder* encoder, const uint8_t* rgba);
int64_t video_frames_pushed(video_encoder* encoder);
int64_t video_bytes_written(video_encoder* encoder);   // encoded bytes handed to the file so far; any thread
// Encodes what is queued, the audio to match and the trailer, then renames the file into place; frees the encoder.
// False with a reason (and no file left) when anything failed.
bool video_close(video_encoder* encoder, char* error, int error_size);
// Stops at once, deletes the partial file and frees the encoder.
void video_abort(video_encoder* encoder);

// For the join (video_segments.cpp): a file whose video is copied, packet by packet, from encoded segments; the
// sound is encoded here as video_open does. Packets come in decoding order with times in frames (1 / fps).
struct AVCodecParameters;
struct AVPacket;
video_encoder* video_open_copied(const char* path, const AVCodecParameters* video, int fps, const int16_t* pcm,
                                 int64_t pcm_frames, int64_t start_frame, char* error, int error_size);
bool video_write_copied(video_encoder* encoder, AVPacket* packet);

// A segment's tesk_packets tag: this prefix, then each video packet's CRC-32 in that many hex digits, in the order
// the packets are read back. Written when the segment is finished (its muxer stores the tag before the packets).
constexpr const char* video_checksum_prefix = "crc32:";
constexpr int video_checksum_digits = 8;
void video_packet_checksum(const AVPacket* packet, char digits[video_checksum_digits + 1]);
