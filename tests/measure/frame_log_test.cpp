// The measuring code's switches: off unless set to something other than empty or 0, as documented, and the
// resource report they turn on.
#include "measure/frame_log.h"
#include "gl_context.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

constexpr const char* report_switch = "TESK_REPORT_RESOURCES";

// Sets the switch (null: unsets it) for one case and puts back what the environment had.
struct switch_setting {
    std::string saved;
    bool was_set;
    explicit switch_setting(const char* value) {
        const char* old = std::getenv(report_switch);
        was_set = old != nullptr;
        saved = old ? old : "";
        if (value)
            setenv(report_switch, value, 1);
        else
            unsetenv(report_switch);
    }
    ~switch_setting() {
        if (was_set)
            setenv(report_switch, saved.c_str(), 1);
        else
            unsetenv(report_switch);
    }
};

TEST(MeasureSwitches, OnlyAValueOtherThanEmptyOrZeroTurnsASwitchOn) {
    open_test_gl_context();
    const struct {
        const char* value;
        bool on;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}, {"00", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        const switch_setting setting(c.value);
        EXPECT_EQ(switch_on(report_switch), c.on);
        testing::internal::CaptureStdout();
        report_resources("start");
        const std::string printed = testing::internal::GetCapturedStdout();
        if (c.on)
            EXPECT_EQ(printed.rfind("resources at start: arena top ", 0), 0u) << printed;
        else
            EXPECT_EQ(printed, "");
    }
}

}   // namespace
