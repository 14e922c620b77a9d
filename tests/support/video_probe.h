// video_probe.h -- decodes a video file the way a player would, for checking what the capture wrote
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct video_probe {
    bool opened = false;
    std::string video_codec, audio_codec;
    int width = 0, height = 0;
    double fps = 0;         // the stream's average frame rate
    std::string colour;     // the video stream's tags: "primaries transfer matrix range", e.g. "bt709 bt709 bt709 tv"
    int video_frames = 0;   // frames decoded
    double video_seconds = 0;   // frames x frame duration
    int audio_rate = 0;
    int64_t audio_samples = 0;   // samples per channel decoded, priming and padding removed by libavcodec
    double audio_seconds = 0;
    double audio_start = 0, video_start = 0;   // first presentation times in seconds
    std::vector<uint8_t> rgb;                  // the frame `keep_frame`, RGB24 top-down, when asked for
};

// Decodes every packet of path; keep_frame >= 0 keeps that video frame's pixels.
video_probe probe_video(const char* path, int keep_frame = -1);
