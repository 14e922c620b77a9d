// music_fixture.h -- small MP3 and other files written by the music tests themselves
#pragma once
#include <string>

// `seconds` of a sine of `frequency` Hz at `amplitude` (full scale 1.0) in both channels, 44.1 kHz,
// 128 kbit/s with a gapless header (or, with info_tag false, constant bit rate without any header frame);
// written under `name` into this process's own temporary directory. Returns the path.
std::string make_tone_mp3(const char* name, double seconds, double frequency, double amplitude, bool info_tag = true);

// Writes `bytes` under `name` into this process's own temporary directory; returns the path.
std::string write_test_file(const char* name, const std::string& bytes);

// The music module back at its start: closed, not held, no quit requested, the audio device chosen.
void reset_music();
