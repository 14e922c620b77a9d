// replay_main.cpp -- runs a harness over every file of a corpus directory, as an ordinary test: any crash or
// sanitizer report fails it
#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Feeds the directory's files one by one, each read whole into memory, to the harness linked in.
// All run in one process, so static state in a harness carries over from file to file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIRECTORY\n", argv[0]);
        return 2;
    }
    DIR* directory = opendir(argv[1]);
    if (!directory) {
        std::perror(argv[1]);
        return 1;
    }
    int replayed = 0;
    while (const dirent* entry = readdir(directory)) {
        // Passes over "." and "..", which readdir also lists, and hidden files.
        if (entry->d_name[0] == '.')
            continue;
        const std::string path = std::string(argv[1]) + "/" + entry->d_name;
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) {
            std::perror(path.c_str());
            return 1;
        }
        std::vector<uint8_t> bytes;
        uint8_t block[65536];
        // A 70000-byte file arrives as 65536 and then 4464 bytes.
        for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;)
            bytes.insert(bytes.end(), block, block + got);
        std::fclose(file);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        replayed++;
    }
    closedir(directory);
    std::printf("replayed %d inputs from %s\n", replayed, argv[1]);
    // A corpus with nothing to replay fails instead of passing untested.
    return replayed > 0 ? 0 : 1;
}
