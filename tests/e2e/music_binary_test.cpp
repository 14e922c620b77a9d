// music_binary_test.cpp -- the show's binary reaches the music after loading: without an audio device it stops
// with the output text and the hint, with --no-sound it plays and shuts down in order
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct run_result {
    int status;
    std::string output;
};

// Runs the binary from the build directory in a small window, with the environment in `env` before it.
run_result run_show(const std::string& env, const std::string& arguments) {
    std::string command = std::string("cd ") + TESK_BINARY_DIR +
                          " && env SDL_VIDEODRIVER=offscreen TESK_NO_DIALOGS=1 " + env + " ./tesk --window 320x240 " +
                          arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    run_result result{-1, ""};
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        result.output += buffer;
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(MusicBinary, WithoutAudioDeviceEndsWithTheOutputTextAndTheSilentOption) {
    run_result r = run_show("SDL_AUDIODRIVER=no_such_driver", "");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Error initializing output device."), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("--no-sound"), std::string::npos) << r.output;
}

TEST(MusicBinary, SilentRunPlaysWithoutDeviceAndEndsInOrderOnTerm) {
    run_result r = run_show("SDL_AUDIODRIVER=no_such_driver timeout --preserve-status -s TERM 6", "--no-sound");
    EXPECT_EQ(r.status, 143) << r.output;   // 128 + SIGTERM, as shells report it
    EXPECT_EQ(r.output.find("error"), std::string::npos) << r.output;
}

}   // namespace
