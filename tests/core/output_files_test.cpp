// The checks on files the user names for writing: what may be replaced and what is refused, with the message the
// user reads, and the temporary name a file is written under before it is renamed into place.
#include "core/files.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test gets a fresh fixture, and so its own temp_dir. The tests lay out real files, folders,
// pipes and links there, pass the paths to the checks, and compare the returned verdict with the
// text left in the caller's buffers.
struct output_directory : testing::Test {
    temp_dir dir{"tesk_output_files"};
    std::string at(const char* name) const { return dir.path + "/" + name; }
    // The descriptor is closed at once, as only the file's presence matters to the checks.
    void make_file(const char* name) const { close(open(at(name).c_str(), O_CREAT | O_WRONLY, 0644)); }
};

TEST_F(output_directory, OnlyAMissingOrWithOverwriteARegularFileIsWritten) {
    make_file("old.png");
    mkdir(at("folder").c_str(), 0755);
    mkfifo(at("pipe").c_str(), 0644);
    symlink(at("old.png").c_str(), at("link.png").c_str());
    // gone.png is never made, so this link exists while its target does not; link.png points at a
    // file made above.
    symlink(at("gone.png").c_str(), at("dangling.png").c_str());
    // Rows share one directory, and old.png appears twice with only the overwrite flag changed, so
    // the flag alone decides between refusal and acceptance.
    const struct {
        const char* name;
        bool overwrite, accepted;
        const char* message;   // a part of the refusal
    } cases[] = {
        {"new.png", false, true, ""},
        {"old.png", false, false, "exists; --overwrite replaces it"},
        {"old.png", true, true, ""},
        {"link.png", true, true, ""},
        {"folder", true, false, "is a directory, not a file"},
        {"folder/", true, false, "names a directory, not a file"},
        {"pipe", true, false, "only a regular file may be replaced"},
        {"dangling.png", true, false, "a symbolic link to nothing"},
        {"missing/new.png", false, false, "its directory does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char resolved[PATH_MAX], error[512] = "";
        const std::string path = at(c.name);
        EXPECT_EQ(check_output_file(path.c_str(), c.overwrite, resolved, sizeof resolved, error, sizeof error),
                  c.accepted)
            << error;
        EXPECT_NE(std::string(error).find(c.message), std::string::npos) << error;
        // resolved starts uninitialised and is read only after an acceptance. For link.png it must
        // hold the path of old.png, so that a later rename replaces the target and leaves the link
        // in place.
        if (c.accepted)
            EXPECT_EQ(std::string(resolved), std::string(c.name) == "link.png" ? at("old.png") : path)
                << "a link is written through to its target";
        else
            EXPECT_NE(std::string(error).find(path), std::string::npos) << "the refusal names the path";
    }
}

TEST_F(output_directory, SeveralFilesGoIntoADirectoryThatIsThereOrCanBeMade) {
    make_file("file");
    char error[512] = "";
    EXPECT_TRUE(check_output_directory(dir.path.c_str(), error, sizeof error)) << error;
    // Nothing called new exists yet, but its parent does, which is enough for acceptance.
    EXPECT_TRUE(check_output_directory(at("new").c_str(), error, sizeof error)) << error;
    EXPECT_FALSE(check_output_directory(at("file").c_str(), error, sizeof error));
    EXPECT_NE(std::string(error).find("is not a directory"), std::string::npos) << error;
}

TEST_F(output_directory, ATemporaryIsANewFileBesideItsPathWithThePlainPermissions) {
    const std::string path = at("video.mp4");
    char first[PATH_MAX], second[PATH_MAX];
    const int a = create_temporary_beside(path.c_str(), first, sizeof first);
    // The first temporary is still on disk and open here, so the second call has to find another
    // name for the same path.
    const int b = create_temporary_beside(path.c_str(), second, sizeof second);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_STRNE(first, second) << "two runs never share a temporary";
    for (const char* name : {first, second}) {
        const std::string text = name;
        // Searching backwards from position 0 can match only at the start, so this tests a prefix:
        // the name runs video.mp4, a dot, a varying part, then .part.
        EXPECT_EQ(text.rfind(path + ".", 0), 0u) << text;
        EXPECT_EQ(text.substr(text.size() - 5), ".part") << text;
    }
    // The umask can be read only by setting it, so it is set to 0 and put back at once. With a
    // mask of 022 the expected mode is 0666 & ~022 = 0644, where a bare mkstemp would give 0600.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat info;
    ASSERT_EQ(fstat(a, &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
    // Eight bytes cannot hold even video.mp4, let alone its directory and suffix.
    char tiny[8];
    EXPECT_EQ(create_temporary_beside(path.c_str(), tiny, sizeof tiny), -1) << "a name that does not fit";
    for (const char* name : {first, second}) {
        temporary_finished(name);
        unlink(name);
    }
    close(a);
    close(b);
}

TEST(AbsolutePath, ARelativePathIsMadeAbsoluteAgainstTheStartingDirectory) {
    char cwd[PATH_MAX], buffer[PATH_MAX];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    EXPECT_EQ(std::string(absolute_path("out.png", buffer, sizeof buffer)), std::string(cwd) + "/out.png");
    const char* absolute = "/tmp/out.png";
    // Both sides are char pointers, so this compares addresses: the caller's own pointer must come
    // back, not a copy in buffer.
    EXPECT_EQ(absolute_path(absolute, buffer, sizeof buffer), absolute) << "an absolute path is kept as given";
    EXPECT_EQ(absolute_path(nullptr, buffer, sizeof buffer), nullptr);
    // out.png alone needs 8 bytes with its terminator, so 4 must give null and not a shortened
    // path.
    EXPECT_EQ(absolute_path("out.png", buffer, 4), nullptr) << "a result that does not fit";
}

}   // namespace
