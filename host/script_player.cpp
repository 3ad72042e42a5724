// Playing an input script on the machine clock.
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "host/script.h"
#include "platform/interrupts.h"
#include "platform/machine.h"
#include "vintrel/display.h"

namespace vintrel::pc {

namespace {

// How soon a step waiting for a device looks again.
constexpr uint64_t POLL_TICKS = PIT_HZ / 1000;

}  // namespace

// Exists only while the script is played on a thread of its own. The stop flag is atomic because
// one thread sets it while another reads it.
struct ScriptPlayer::Thread {
    std::thread thread;
    std::atomic<bool> stop{false};
};

ScriptPlayer::ScriptPlayer(Machine& machine, Script script) : machine_(machine), script_(std::move(script)) {}

// The thread has to end before the members it uses go away, and the poller is removed before the
// event slot that it sets is given back.
ScriptPlayer::~ScriptPlayer() {
    stop();
    if (polling_) machine_.interrupts().remove_poller(this);
    machine_.clock().release_event_source(source_);
}

// Picks who drives the script: with a manual clock the machine's own polling calls poll_device,
// otherwise a thread sleeps between steps. Further calls do nothing.
void ScriptPlayer::start() {
    if (started_) return;
    started_ = true;
    if (machine_.clock().manual()) {
        source_ = machine_.clock().add_event_source();
        if (source_ < 0) {
            // Without a slot the script would never be played: say so and end
            // the way a finished script does.
            std::fprintf(stderr, "vintrel: input script: the machine has no free timed event slot; the script is not played\n");
            finished_ = true;
            return;
        }
        machine_.interrupts().add_poller(this, &ScriptPlayer::poll_device);
        polling_ = true;
        // Due at once, so the first step doesn't wait for some other event.
        machine_.clock().set_due(source_, machine_.clock().now());
        machine_.interrupts().note_pending();
        return;
    }
    // Set before the thread starts, because thread_main reads the stop flag through it.
    thread_ = new Thread;
    thread_->thread = std::thread([this] { thread_main(); });
}

void ScriptPlayer::stop() {
    // Nothing to do with a manual clock, or when the thread was stopped before; the destructor
    // relies on this.
    if (!thread_) return;
    thread_->stop = true;
    if (thread_->thread.joinable()) {
        if (thread_->thread.get_id() == std::this_thread::get_id()) thread_->thread.detach();
        else thread_->thread.join();
    }
    delete thread_;
    thread_ = nullptr;
}

// `self` is the player handed to add_poller. Each call runs the steps that are ready and moves the
// event slot to the tick advance asks for.
void ScriptPlayer::poll_device(void* self, uint64_t now) {
    auto* player = static_cast<ScriptPlayer*>(self);
    if (player->finished_) return;
    uint64_t next = player->advance(now);
    player->machine_.clock().set_due(player->source_, next);
}

void ScriptPlayer::thread_main() {
    Clock& clock = machine_.clock();
    while (!thread_->stop.load()) {
        uint64_t now = clock.now();
        uint64_t next = advance(now);
        if (finished_) return;
        // A target that has passed gives 0; the unsigned difference would otherwise wrap to a huge
        // sleep. Because of the cap below, a 60 ms wait takes several rounds, and the step is
        // asked again in each, so run functions must bear early calls.
        uint64_t ns = Clock::ns_from_ticks(next > now ? next - now : 0);
        if (ns > 20000000) ns = 20000000;  // look at the stop flag now and then
        timespec ts{time_t(ns / 1000000000u), long(ns % 1000000000u)};
        nanosleep(&ts, nullptr);
    }
}

// Runs steps until one has to wait, so several can finish at the same tick. Returns the tick of
// the next call, or CLOCK_NEVER once the script is over.
uint64_t ScriptPlayer::advance(uint64_t now) {
    while (!finished_) {
        if (next_ >= script_.steps.size()) {
            finish();
            break;
        }
        const ScriptStep& step = script_.steps[next_];
        ScriptRun run = step.command->run(*this, step, now);
        switch (run.next) {
        case ScriptRun::Next::Done:
            ++next_;
            // Run functions take 0 to mean a step that has just begun; a leftover value would make
            // the next one skip its action.
            progress_ = 0;
            mark_ = 0;
            continue;
        // At least one tick ahead, so a wait that is already over cannot bring the player back at
        // the same tick.
        case ScriptRun::Next::WaitUntil: return run.until > now ? run.until : now + 1;
        case ScriptRun::Next::Poll: return now + POLL_TICKS;
        // The break leaves only the switch; finished_ is what ends the loop.
        case ScriptRun::Next::Stop: finished_ = true; break;
        }
    }
    return CLOCK_NEVER;
}

// For a run function to return when its step goes wrong: the result stops the script, and the quit
// is requested with status 1. As finish isn't reached this way, no second quit without a status
// follows.
ScriptRun ScriptPlayer::fail(const ScriptStep& step, const std::string& message) {
    error_ = script_.file + ":" + std::to_string(step.line) + ": " + message;
    std::fprintf(stderr, "vintrel: script %s\n", error_.c_str());
    machine_.request_quit(1);
    return ScriptRun::stop();
}

void ScriptPlayer::finish() {
    finished_ = true;
    // Headless, a script that ends without quit ends the program; a window
    // stays for the user.
    if (!display_has_window()) machine_.request_quit();
}

// Gives null if the variable is unset or empty. A script that cannot be read or parsed ends the
// program with status 2 before any step runs. Nothing here deletes the player it returns.
ScriptPlayer* start_script_from_environment(Machine& machine) {
    const char* path = std::getenv("VINTREL_SCRIPT");
    if (!path || !*path) return nullptr;
    Script script;
    std::string error;
    if (!load_script(path, &script, &error)) {
        std::fprintf(stderr, "vintrel: script %s\n", error.c_str());
        std::exit(2);
    }
    auto* player = new ScriptPlayer(machine, std::move(script));
    player->start();
    return player;
}

}  // namespace vintrel::pc
