// Every environment variable the program reads is one a user can find: in --help, the README and the manual page.
#include "shell/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The names in getenv("TESK_...") and in every other string that is a whole variable name (the benchmark reads its
// switches through a helper).
std::set<std::string> variables_read(const std::filesystem::path& sources) {
    const std::regex name("\"(TESK_[A-Z0-9_]+)\"");
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sources)) {
        const std::string text = read_text(entry.path());
        for (std::sregex_iterator it(text.begin(), text.end(), name), end; it != end; ++it)
            names.insert((*it)[1]);
    }
    return names;
}

// From the ENVIRONMENT heading (.SH in the page, [ENVIRONMENT] in its source) to the next section's.
std::string environment_section(const std::string& page) {
    const std::regex heading("\\.SH ENVIRONMENT|\\[=?ENVIRONMENT\\]");
    std::smatch start;
    if (!std::regex_search(page, start, heading))
        return "";
    const std::string rest = start.suffix();
    const std::regex next("\n(\\.SH |\\[)");
    std::smatch end;
    return std::regex_search(rest, end, next) ? rest.substr(0, size_t(end.position(0))) : rest;
}

TEST(Switches, EveryVariableTheProgramReadsIsDocumented) {
    const std::filesystem::path root = TESK_SOURCE_DIR;
    const std::set<std::string> names = variables_read(root / "src");
    ASSERT_GE(names.size(), 7u) << "the scan finds the variables";
    EXPECT_TRUE(names.count("TESK_BENCHMARK_PASS_TIMES")) << "read through the benchmark's helper";
    const std::string readme = read_text(root / "README.md");
    // The manual page as the build made it from --help and packaging/tesk.h2m; the latter alone without help2man.
    const std::filesystem::path page = std::filesystem::path(TESK_BINARY_DIR) / "share/tesk.6";
    const std::string manual =
        environment_section(read_text(std::filesystem::exists(page) ? page : root / "packaging/tesk.h2m"));
    ASSERT_FALSE(manual.empty()) << "the manual page has an ENVIRONMENT section";
    const std::string help = options_usage();
    for (const std::string& variable : names) {
        SCOPED_TRACE(variable);
        EXPECT_NE(readme.find("`" + variable), std::string::npos) << "README.md";
        EXPECT_NE(manual.find(variable), std::string::npos) << "the manual page's ENVIRONMENT";
        EXPECT_NE(help.find("  " + variable), std::string::npos) << "--help";
    }
}

}   // namespace
