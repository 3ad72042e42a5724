// The simulated machine's settings from VINTREL_* variables: good values are
// taken, a bad one gives one line naming the variable, its value and what is
// used instead.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "support/environment.h"
#include "support/stderr_capture.h"

using namespace vintrel;
using vintrel::test::Environment;
using vintrel::test::StderrCapture;

// Each row sets one variable, builds a machine configuration from the environment and compares
// three of its settings and the text on stderr with the row. As a row states the clock, the video
// memory and the host together, a bad value must leave the other two at their defaults as well.
// The rows with a null message must print nothing; the others must print one line that begins with
// the given text.
TEST(MachineEnvironment, ValuesAreTakenOrToldWhatIsUsedInstead) {
    const pc::MachineConfig defaults;
    const struct {
        const char* variable;
        const char* value;
        const char* message;  // null: taken without a word
        pc::ClockMode clock;
        // Zero stands for the default, so the check compares with 4096 KB; 1024 is compared as
        // 1024 * 1024 = 1048576 bytes.
        uint32_t video_kb;
        pc::HostPersonality host;
    } cases[] = {
        {"VINTREL_CLOCK", "manual", nullptr, pc::ClockMode::Manual, 0, pc::HostPersonality::Dos},
        {"VINTREL_CLOCK", "real", nullptr, pc::ClockMode::Realtime, 0, pc::HostPersonality::Dos},
        {"VINTREL_CLOCK", "bogus", "VINTREL_CLOCK=\"bogus\" is neither real nor manual; using real (host) time",
         pc::ClockMode::Realtime, 0, pc::HostPersonality::Dos},
        {"VINTREL_VIDEO_MEMORY", "1024", nullptr, pc::ClockMode::Realtime, 1024, pc::HostPersonality::Dos},
        {"VINTREL_VIDEO_MEMORY", "abc", "VINTREL_VIDEO_MEMORY=\"abc\" is not a number of KB; using 4096 KB",
         pc::ClockMode::Realtime, 0, pc::HostPersonality::Dos},
        {"VINTREL_VIDEO_MEMORY", "512k", "VINTREL_VIDEO_MEMORY=\"512k\" is not a number of KB; using 4096 KB",
         pc::ClockMode::Realtime, 0, pc::HostPersonality::Dos},
        {"VINTREL_VIDEO_MEMORY", "100", "VINTREL_VIDEO_MEMORY=\"100\" is outside 256 to 65536 KB; using 4096 KB",
         pc::ClockMode::Realtime, 0, pc::HostPersonality::Dos},
        {"VINTREL_VIDEO_MEMORY", "99999999999999999999",
         "VINTREL_VIDEO_MEMORY=\"99999999999999999999\" is not a number of KB; using 4096 KB", pc::ClockMode::Realtime,
         0, pc::HostPersonality::Dos},
        {"VINTREL_HOST", "win95", nullptr, pc::ClockMode::Realtime, 0, pc::HostPersonality::Windows95},
        {"VINTREL_HOST", "amiga", "VINTREL_HOST=\"amiga\" is none of dos, win3", pc::ClockMode::Realtime, 0,
         pc::HostPersonality::Dos},
    };
    // The rows with a zero size and the "using 4096 KB" messages both rest on this default, so a
    // change to it stops the test here.
    ASSERT_EQ(defaults.video_memory, 4096u * 1024);
    for (const auto& c : cases) {
        Environment env;
        // A variable set in the shell that runs the tests would otherwise leak into every row that
        // does not set it itself.
        for (const char* v : {"VINTREL_CLOCK", "VINTREL_VIDEO_MEMORY", "VINTREL_HOST"}) env.set(v, nullptr);
        env.set(c.variable, c.value);
        StderrCapture err;
        const pc::MachineConfig config = pc::MachineConfig::from_environment();
        const std::string message = err.text();
        EXPECT_EQ(config.clock, c.clock) << c.value;
        EXPECT_EQ(config.video_memory, (c.video_kb ? c.video_kb : 4096u) * 1024) << c.value;
        EXPECT_EQ(config.host, c.host) << c.value;
        if (!c.message) {
            EXPECT_EQ(message, "") << c.value;
            continue;
        }
        // Searching backwards from position 0 can match there and nowhere else, so this is a
        // prefix test. Text after the prefix is allowed, which the amiga row needs, as it gives
        // just the start of the list of names.
        EXPECT_EQ(message.rfind(std::string("vintrel: ") + c.message, 0), 0u) << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    }
}
