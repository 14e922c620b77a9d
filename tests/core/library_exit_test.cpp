// An exit() a library makes (Mesa's shader lexer does, out of memory) is told apart from the show's own end: only
// the first adds our line.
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
    // The program the driver was compiling is named, with no limit as well.
    EXPECT_EXIT(
        {
            report_library_exits(0);
            program_being_compiled = "data/cg/ps_test.cg";
            std::exit(2);
        },
        testing::ExitedWithCode(2),
        testing::HasSubstr("the GL driver ended the run while it compiled data/cg/ps_test.cg"));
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
