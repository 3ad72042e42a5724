// Parsing and playing input scripts in tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "host/script.h"
#include "platform/interrupts.h"
#include "platform/machine.h"

namespace vintrel::test {

// The error a script that must not parse gives.
inline std::string script_parse_error(const std::string& text) {
    pc::Script script;
    std::string error;
    EXPECT_FALSE(pc::parse_script("t.script", text, &script, &error)) << text;
    return error;
}

// Starts `text` on machine `m` and runs `ms` milliseconds of machine time.
inline std::unique_ptr<pc::ScriptPlayer> play_script(pc::Machine& m, const std::string& text, int ms) {
    pc::Script script;
    std::string error;
    EXPECT_TRUE(pc::parse_script("t.script", text, &script, &error)) << error;
    auto player = std::make_unique<pc::ScriptPlayer>(m, std::move(script));
    player->start();
    m.interrupts().run_for(uint64_t(ms) * pc::PIT_HZ / 1000);
    return player;
}

}  // namespace vintrel::test
