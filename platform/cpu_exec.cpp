// The machine's generated-code processor: its selector handlers and
// translation switch, and platform_exec_prepare / run / release, which pick
// the native translation when there is one and the interpreter otherwise.
#include "platform/cpu_exec.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#if defined(__EMSCRIPTEN__)
#include <pthread.h>

#include "platform/cpu_translate_wasm.h"
#endif

#include "platform/dpmi_host.h"
#include "platform/machine.h"
#include "platform/memory.h"

namespace vintrel::pc {

namespace {

bool default_translation() {
#if defined(__x86_64__) || defined(__EMSCRIPTEN__)
    const char* mode = std::getenv("VINTREL_CPU_EXEC");
    if (!mode || !*mode || std::string_view(mode) == "translate") return true;
    if (std::string_view(mode) == "interpret") return false;
    std::fprintf(stderr, "vintrel: VINTREL_CPU_EXEC=\"%s\" is neither translate nor interpret; using translate\n",
                 mode);
    return true;
#else
    return false;
#endif
}

// Accesses at conventional-memory offsets, through the video memory
// operations (plain memory outside the window).
uint8_t* conventional_address(uintptr_t offset) {
    return reinterpret_cast<uint8_t*>(dpmi_segment_base(SELECTOR_CONVENTIONAL) + offset);
}
void video_window_write(void*, uintptr_t offset, uint32_t value, int size) {
    uint8_t* at = conventional_address(offset);
    for (int i = 0; i < size; ++i) video_store8(at + i, uint8_t(value >> (8 * i)));
}
uint32_t video_window_read(void*, uintptr_t offset, int size) {
    const uint8_t* at = conventional_address(offset);
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) value |= uint32_t(video_load8(at + i)) << (8 * i);
    return value;
}
const ExecSegmentHandler VIDEO_WINDOW{nullptr, video_window_write, video_window_read};

}  // namespace

Processor::Processor(const PhysicalMemory* memory) : memory_(memory), translation_(default_translation()) {}

const ExecSegmentHandler* Processor::video_window_handler(uint16_t selector) const {
    if (selector != SELECTOR_CONVENTIONAL || !memory_ || !memory_->window_is_shadow()) return nullptr;
    return &VIDEO_WINDOW;
}

void Processor::set_segment_handler(uint16_t selector, const ExecSegmentHandler* handler) {
    for (size_t i = 0; i < segment_handlers_.size(); ++i)
        if (segment_handlers_[i].selector == selector) {
            segment_handlers_.erase(segment_handlers_.begin() + long(i));
            break;
        }
    if (handler) segment_handlers_.push_back(SegmentEntry{selector, *handler});
}

void Processor::set_translation(bool enabled) {
#if defined(__x86_64__) || defined(__EMSCRIPTEN__)
    translation_ = enabled;
#else
    (void)enabled;
#endif
}

void exec_set_segment_handler(uint16_t selector, const ExecSegmentHandler* handler) {
    machine().processor().set_segment_handler(selector, handler);
}
void exec_set_translation(bool enabled) { machine().processor().set_translation(enabled); }
bool exec_translation_enabled() { return machine().processor().translation_enabled(); }

}  // namespace vintrel::pc

struct vintrel::ExecRoutine {
    std::vector<pc::ExecInsn> insns;
    int max_depth = 0;
    bool has_row_table = false;
    ExecRowTable row_table{};
    // The translation for plain memory segments.
    void* native = nullptr;
    size_t native_size = 0;
    // The one whose ES/FS accesses go through segment views, made the first
    // time a device segment is in play.
    void* device_native = nullptr;
    size_t device_native_size = 0;
    bool device_translation_tried = false;
#if defined(__EMSCRIPTEN__)
    // Translations are functions in the table of the thread that made them.
    pthread_t translating_thread{};
#endif
};

namespace vintrel::pc {

namespace {

#if defined(__EMSCRIPTEN__)

// Translates into a WebAssembly function added to this thread's table;
// nullptr when the routine has no translation or the host refuses to
// compile it.
void* translate_to_code(const ExecRoutine& routine, bool device_segments, size_t* size) {
    // A host that refuses code made at run time refuses wasm compiled at run time too.
    if (machine().dpmi().code_memory_refused()) return nullptr;
    std::vector<uint8_t> module;
    if (!exec_translate_wasm(routine.insns, routine.has_row_table ? &routine.row_table : nullptr, device_segments,
                             &module))
        return nullptr;
    *size = module.size();
    return reinterpret_cast<void*>(exec_wasm_instantiate(module));
}
void free_code(const ExecRoutine& routine, void* code, size_t) {
    // Another thread's table is out of reach: its slot stays taken.
    if (pthread_equal(routine.translating_thread, pthread_self()))
        exec_wasm_release(reinterpret_cast<ExecNativeEntry>(code));
}
bool translation_runs_here(const ExecRoutine& routine) {
    return pthread_equal(routine.translating_thread, pthread_self());
}

#else

// Translates into sealed code memory; nullptr when the routine has no
// translation or the host refuses executable memory.
void* translate_to_code(const ExecRoutine& routine, bool device_segments, size_t* size) {
    std::vector<uint8_t> native;
    if (!exec_translate(routine.insns, routine.has_row_table ? &routine.row_table : nullptr, device_segments, &native))
        return nullptr;
    void* block = platform_code_alloc(native.size());
    if (!block) return nullptr;
    std::memcpy(block, native.data(), native.size());
    if (platform_code_seal(block, native.size()) != 0) {
        platform_code_free(block, native.size());
        return nullptr;
    }
    *size = native.size();
    return block;
}
void free_code(const ExecRoutine&, void* code, size_t size) { platform_code_free(code, size); }
bool translation_runs_here(const ExecRoutine&) { return true; }

#endif

}  // namespace

}  // namespace vintrel::pc

namespace vintrel::pc {

bool exec_routine_is_native(const ExecRoutine* routine) { return routine && routine->native; }

bool exec_routine_has_device_translation(const ExecRoutine* routine) { return routine && routine->device_native; }

void exec_run_interpreted(const ExecRoutine* routine, ExecRegs* regs) {
    exec_interpret(routine->insns.data(), regs, machine().processor());
}

}  // namespace vintrel::pc

namespace vintrel {

ExecRoutine* platform_exec_prepare(const void* code, size_t length, const ExecRowTable* row_table) {
    if (!code || length == 0) return nullptr;
    auto* routine = new (std::nothrow) ExecRoutine;
    if (!routine) return nullptr;
    if (!pc::exec_decode(static_cast<const uint8_t*>(code), length, &routine->insns, &routine->max_depth,
                         nullptr)) {
        delete routine;
        return nullptr;
    }
    if (row_table) {
        routine->has_row_table = true;
        routine->row_table = *row_table;
    }
    // Where executable memory is refused the routine stays interpreted.
#if defined(__EMSCRIPTEN__)
    routine->translating_thread = pthread_self();
#endif
    if (pc::machine().processor().translation_enabled())
        routine->native = pc::translate_to_code(*routine, false, &routine->native_size);
    return routine;
}

void platform_exec_run(const ExecRoutine* routine, ExecRegs* regs) {
    if (!routine) return;
    const pc::Processor& cpu = pc::machine().processor();
    if (routine->native && pc::translation_runs_here(*routine)) {
        // The program's own segment is flat memory at base 0: nothing to look up.
        const uint16_t data = platform_data_selector();
        if (regs->fs == data && regs->es == data) {
            reinterpret_cast<pc::ExecNativeEntry>(routine->native)(regs, 0, 0);
            return;
        }
        const pc::ExecSegmentView fs{dpmi_segment_base(regs->fs), cpu.segment_handler(regs->fs)};
        const pc::ExecSegmentView es{dpmi_segment_base(regs->es), cpu.segment_handler(regs->es)};
        if (!fs.handler && !es.handler) {
            reinterpret_cast<pc::ExecNativeEntry>(routine->native)(regs, fs.base, es.base);
            return;
        }
        // A device segment: the translation whose accesses go through the
        // views, made on first need.
        auto* mutable_routine = const_cast<ExecRoutine*>(routine);
        if (!routine->device_translation_tried) {
            mutable_routine->device_translation_tried = true;
            mutable_routine->device_native = pc::translate_to_code(*routine, true, &mutable_routine->device_native_size);
        }
        if (routine->device_native) {
            reinterpret_cast<pc::ExecNativeEntry>(routine->device_native)(regs, reinterpret_cast<uintptr_t>(&fs),
                                                                          reinterpret_cast<uintptr_t>(&es));
            return;
        }
    }
    pc::exec_interpret(routine->insns.data(), regs, cpu);
}

void platform_exec_release(ExecRoutine* routine) {
    if (!routine) return;
    if (routine->native) pc::free_code(*routine, routine->native, routine->native_size);
    if (routine->device_native) pc::free_code(*routine, routine->device_native, routine->device_native_size);
    delete routine;
}

}  // namespace vintrel
