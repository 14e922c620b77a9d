// music_errors_test.cpp -- the error table, the fatal start-up texts and the file helpers
#include "core/files.h"
#include "music/music.h"
#include "music/music_fixture.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "platform/test_overrides.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The texts themselves are checked where each error is driven (the MusicFatal cases); here only the table's
// shape: one distinct text per code, and anything outside it unknown.
TEST(MusicErrors, EveryCodeHasItsOwnTextAndOthersAreUnknown) {
    std::set<std::string> seen;
    // The table covers codes 0 to 18, and the loop after this one takes 19 as the first code past
    // its end. A new code moves both bounds.
    for (int code = 0; code < 19; code++) {
        const std::string text = fmod_error_string(code);
        EXPECT_FALSE(text.empty()) << "code " << code;
        EXPECT_NE(text, "Unknown error") << "code " << code;
        // Inserting a text the set already holds gives false in second, so a duplicate fails at
        // the later of its two codes.
        EXPECT_TRUE(seen.insert(text).second) << "code " << code << " repeats " << text;
    }
    for (int code : {-1, 19, 1000})
        EXPECT_STREQ(fmod_error_string(code), "Unknown error") << "code " << code;
}

TEST(MusicErrors, OlderLinkedLibraryIsRecognised) {
    // Major decides first, then minor, then patch: 1.99.99 is older than 2.0.0, while 3.0.0 is not
    // older than 2.30.0 despite its smaller minor number. Equal versions are not older.
    struct {
        sound_version linked, built;
        bool older;
    } cases[] = {
        {{2, 26, 5}, {2, 26, 5}, false}, {{2, 26, 4}, {2, 26, 5}, true},  {{2, 25, 9}, {2, 26, 0}, true},
        {{1, 99, 99}, {2, 0, 0}, true},  {{2, 27, 0}, {2, 26, 5}, false}, {{3, 0, 0}, {2, 30, 0}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sound_version_older(c.linked, c.built), c.older)
            << c.linked.major << "." << c.linked.minor << "." << c.linked.patch;
}

// The threadsafe style starts the test binary afresh for an expected exit and runs the test body
// again up to that statement. Files prepared above the statement are therefore written in the
// child too, and whatever the statement itself changes ends with the child.
struct MusicFatal : testing::Test {
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(MusicFatal, MissingTrackNamesTheFile) {
    EXPECT_EXIT(music_play("data/no_such_track.mp3", 146.0f, 0), testing::ExitedWithCode(1),
                "error opening file: data/no_such_track.mp3");
}

TEST_F(MusicFatal, UndecodableTrackNamesTheFile) {
    std::string noise;
    // A fixed seed gives the same noise on each run. Unsigned arithmetic wraps at 32 bits, and the
    // top byte is taken because the low bits of such a generator repeat quickly: the first two
    // bytes are 0x00 and 0xd3.
    for (unsigned i = 0, x = 12345; i < 20000; i++, x = x * 1103515245u + 12345u)
        noise += char(x >> 24);
    struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"test_music_text.mp3", "this is not an MP3 file at all\n"},
        {"test_music_noise.mp3", noise},
        {"test_music_empty.mp3", ""},
    };
    // Text, noise and an empty file must end in the same message. The name serves as a pattern
    // searched for in the error output, so the directory before it does not matter.
    for (const auto& c : cases) {
        std::string path = write_test_file(c.name, c.bytes);
        EXPECT_EXIT(music_play(path.c_str(), 146.0f, 0), testing::ExitedWithCode(1),
                    std::string(c.name) + ": Unknown file format");
    }
}

TEST_F(MusicFatal, TrackShorterThanItsHeaderAnnouncesNamesBothLengths) {
    std::string whole = make_tone_mp3("test_music_whole_8s.mp3", 8.0, 440.0, 0.5);
    FILE* file = std::fopen(whole.c_str(), "rb");
    std::string bytes(20000, '\0');
    // Shrinking to the count fread returned keeps the buffer's zero filling out of the track.
    // Eight seconds at 16,000 bytes a second are about 128,000 bytes, so here the buffer fills.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    // 10 KB of a 128 kbit/s track: 0.6 s of what its gapless header calls 8 s.
    std::string cut = write_test_file("test_music_cut.mp3", bytes.substr(0, 10240));
    // 10,240 bytes at 16,000 a second last 0.64 s; the digits after "0." stay open because the
    // decoder yields whole frames. Opening offline and playing must both give this text.
    const char* expected = "test_music_cut.mp3 is damaged: it decodes to 0\\.[0-9]+ s but its header announces 8\\.0";
    EXPECT_EXIT(music_open_offline(cut.c_str(), 146.0f), testing::ExitedWithCode(1), expected);
    // While playing, the damage may be reported during any of these calls, so the whole run is the
    // statement expected to exit. The 500 frames allow it at least a second; returning without an
    // exit fails the test.
    auto play_a_while = [&] {
        music_silent = true;
        music_play(cut.c_str(), 146.0f, 0);
        for (int frame = 0; frame < 500; frame++) {
            get_demo_time();
            platform_sleep_ms(2);
        }
    };
    EXPECT_EXIT(play_a_while(), testing::ExitedWithCode(1), expected);
}

TEST_F(MusicFatal, HeaderClaimingMoreThanTheFileHoldsIsDamaged) {
    std::string whole = make_tone_mp3("test_music_huge_header.mp3", 2.0, 440.0, 0.5);
    FILE* file = std::fopen(whole.c_str(), "rb");
    std::string bytes(100000, '\0');
    // Two seconds take about 32,000 bytes, well under the buffer, so the whole file is read and
    // only its header will be false.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    // The Info tag's frame count, the first field after its flags, at its largest: 4.9e12 samples.
    const size_t tag = bytes.find("Info");
    ASSERT_NE(tag, std::string::npos);
    // Four flag bytes follow the four letters of the tag, highest first, so tag + 7 is the lowest
    // of them. Its bit 0 says that a frame count comes next, at tag + 8; without it the bytes
    // replaced below would belong to something else.
    ASSERT_TRUE(bytes[tag + 7] & 1);
    // Four bytes replace four, so the file keeps its size and only the announced count grows.
    bytes.replace(tag + 8, 4, "\xff\xff\xff\xff");
    std::string path = write_test_file("test_music_huge_header.mp3", bytes);
    EXPECT_EXIT(music_open_offline(path.c_str(), 146.0f), testing::ExitedWithCode(1),
                "test_music_huge_header.mp3 is damaged: its header announces [0-9]+ MPEG frames, more than its [0-9]+ "
                "bytes");
}

TEST(MusicTrack, ConstantRateTrackWithoutHeaderPlaysWhole) {
    // libmpg123 estimates such a track's length from its size and its first frame, which lacks the padding byte
    // that every few frames carry: over 50 s the estimate runs 0.12 s long. Decoding it whole is no damage.
    std::string path = make_tone_mp3("test_music_no_header.mp3", 50.0, 440.0, 0.5, false);
    music_open_offline(path.c_str(), 146.0f);
    // The tolerance is smaller than the 0.12 s by which the estimate overshoots, so a length taken
    // from the estimate would fail here.
    EXPECT_NEAR(music_track_seconds(), 50.0, 0.1);
    // Resetting chooses the audio device again, so music_silent has to be set after it.
    reset_music();
    music_silent = true;
    music_play(path.c_str(), 146.0f, 0);
    // A false report of damage would end the test process, so getting through these frames is the
    // check.
    for (int frame = 0; frame < 50; frame++) {
        get_demo_time();
        platform_sleep_ms(2);
    }
    reset_music();
}

TEST_F(MusicFatal, OlderSoundLibraryIsAWrongVersion) {
    std::string path = make_tone_mp3("test_music_clock_8s.mp3", 8.0, 440.0, 0.5);
    auto play_with_old_library = [&] {
        // Set inside the statement, the override exists only in the child, and later tests see the
        // real linked version.
        sound_linked_version_override = sound_version{2, 0, 0};
        music_play(path.c_str(), 146.0f, 0);
    };
    EXPECT_EXIT(play_with_old_library(), testing::ExitedWithCode(1), "FMOD: Wrong DLL version!");
}

TEST_F(MusicFatal, NoAudioDeviceGivesTheOutputTextAndTheSilentOption) {
    std::string path = make_tone_mp3("test_music_clock_8s.mp3", 8.0, 440.0, 0.5);
    auto play_without_device = [&] {
        // The last argument replaces a driver the environment already names, such as the dummy one
        // used under ctest.
        setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
        music_play(path.c_str(), 146.0f, 0);
    };
    // The group with the newline lets the option's name stand on a later line than the device
    // error.
    EXPECT_EXIT(play_without_device(), testing::ExitedWithCode(1),
                "Error initializing output device\\.(.|\n)*--no-sound");
}

TEST_F(MusicFatal, FileHelpersNameTheMissingFile) {
    const char* absent = "error opening file: data/absent.bin \\(No such file or directory\\)";
    EXPECT_EXIT(load_file("data/absent.bin"), testing::ExitedWithCode(1), absent);
    EXPECT_EXIT(open_file("data/absent.bin"), testing::ExitedWithCode(1), absent);
    EXPECT_EXIT(file_size("data/absent.bin"), testing::ExitedWithCode(1), absent);
    // The empty file is written only to get a path in the test directory. The link beside it
    // points at itself, giving an open error other than a missing file, so the reason shown must
    // follow the actual error.
    const std::string loop = write_test_file("test_music_loop.bin", "") + ".loop";
    std::remove(loop.c_str());
    symlink(loop.c_str(), loop.c_str());
    EXPECT_EXIT(load_file(loop.c_str()), testing::ExitedWithCode(1),
                "error opening file: .*test_music_loop.bin.loop \\(Too many levels of symbolic links\\)");
    std::remove(loop.c_str());
    // fopen opens a directory on Linux; every helper refuses it by name.
    const std::string directory = write_test_file("test_music_folder.bin", "") + ".d";
    mkdir(directory.c_str(), 0755);
    // A death-test child runs in a temporary directory of its own: match the name, not the whole path.
    const std::string is_directory = "/test_music_folder.bin.d is a directory, not a file";
    EXPECT_EXIT(load_file(directory.c_str()), testing::ExitedWithCode(1), is_directory);
    EXPECT_EXIT(open_file(directory.c_str()), testing::ExitedWithCode(1), is_directory);
    EXPECT_EXIT(file_size(directory.c_str()), testing::ExitedWithCode(1), is_directory);
    // A FIFO would block the open until some writer came; it is refused at once instead.
    const std::string fifo = directory + ".fifo";
    // mkfifo fails on a name that exists, so one left by an earlier run is removed first.
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EXIT(load_file(fifo.c_str()), testing::ExitedWithCode(1),
                "test_music_folder.bin.d.fifo is not a regular file \\(a FIFO\\)");
    char reason[128];
    // Unlike the helpers above, this call returns null and leaves the reason, without the file's
    // name, in the caller's buffer, so it can run in the test process itself.
    EXPECT_EQ(open_regular_file(fifo.c_str(), reason, sizeof reason), nullptr);
    EXPECT_STREQ(reason, "is not a regular file (a FIFO)");
    std::remove(fifo.c_str());
}

TEST(MusicFiles, HelpersReadTheWholeFile) {
    // The explicit length carries the string past its embedded zero byte: 3 + 1 + 3 + 1 + 5 = 13.
    // Built from the literal alone it would end after "one".
    std::string bytes("one\0two\nthree", 13);
    std::string path = write_test_file("test_music_bytes.bin", bytes);
    EXPECT_EQ(file_size(path.c_str()), 13);
    long loaded_size = -1;
    char* loaded = load_file(path.c_str(), &loaded_size);
    EXPECT_EQ(loaded_size, 13);
    EXPECT_EQ(std::string(loaded, 13), bytes);
    std::free(loaded);
    // loaded_size still holds 13 from the load before, so reading 0 shows that an empty file sets
    // it too. The caller frees the buffer in this case as well.
    loaded = load_file(write_test_file("test_music_empty.bin", "").c_str(), &loaded_size);
    EXPECT_EQ(loaded_size, 0);
    std::free(loaded);
    FILE* file = open_file(path.c_str());
    // Three bytes are read into four zeroed ones, which leaves the terminator the string
    // comparison needs.
    char first[4] = {};
    EXPECT_EQ(std::fread(first, 1, 3, file), 3u);
    EXPECT_STREQ(first, "one");
    std::fclose(file);
}

}   // namespace
