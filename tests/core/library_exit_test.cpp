// An exit() a library makes under a memory limit (Mesa's shader lexer does, out of memory) is told apart from the
// show's own end: only the first adds our line.
#include "core/errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr const char* library_exit_line = "a library ended the run under an address-space limit of 123 MB";

TEST(LibraryExit, AnExitThatIsNotOursSaysWhatProbablyHappened) {
    EXPECT_EXIT(
        {
            report_library_exits(123);
            std::exit(2);
        },
        testing::ExitedWithCode(2), testing::HasSubstr(library_exit_line));
}

TEST(LibraryExit, OurOwnEndsAddNothing) {
    EXPECT_EXIT(
        {
            report_library_exits(123);
            end_run(0);
        },
        testing::ExitedWithCode(0), testing::Not(testing::HasSubstr(library_exit_line)));
    EXPECT_EXIT(
        {
            report_library_exits(123);
            fatal_error("a failure of ours");
        },
        testing::ExitedWithCode(1),
        testing::AllOf(testing::HasSubstr("a failure of ours"), testing::Not(testing::HasSubstr(library_exit_line))));
}

}   // namespace
