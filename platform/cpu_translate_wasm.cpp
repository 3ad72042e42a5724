// The WebAssembly translator of the generated-code processor (see
// cpu_translate_wasm.h). The i386 registers are locals of the function; the
// pushed values are locals too (the decoder has checked that the stack depth
// is the same on every way into an instruction). Branches become nested
// blocks, one per branch target, all opened at the start: a forward branch
// leaves the blocks up to its target. When some branch goes back, a loop
// around them dispatches on the target's number (br_table), and backward
// branches set the number and restart the loop.
#include "platform/cpu_translate_wasm.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>

// The module's memory import must say whether the memory is shared, since an import whose kind
// differs from the real memory fails to instantiate. exec_translate_wasm asks here before it
// writes the import.
EM_JS(int, vintrel_wasm_memory_is_shared, (), {
    return typeof SharedArrayBuffer !== 'undefined' && wasmMemory.buffer instanceof SharedArrayBuffer ? 1 : 0;
});

// Compiles the module (a worker may do so synchronously at any size), puts
// its function in a table slot (a freed one, or a new one) and returns the
// slot; 0 when compiling or instantiating fails (said once per thread).
EM_JS(int, vintrel_wasm_add_function, (const uint8_t* bytes, int length), {
    try {
        // slice copies the bytes into a buffer of their own, because the WebAssembly.Module
        // constructor refuses a view of shared memory.
        var module = new WebAssembly.Module(HEAPU8.slice(bytes, bytes + length));
        // The generated function gets the program's own memory and table, so the addresses and
        // function pointers it holds mean the same as in C++. The names must match the two imports
        // written by exec_translate_wasm.
        var instance = new WebAssembly.Instance(module, {env : {memory : wasmMemory, table : wasmTable}});
        if (!wasmTable.vintrelFree) wasmTable.vintrelFree = [];
        // grow returns the old length, which is the index of the added slot: a table of 500
        // entries grows to 501 and gives slot 500. A failure to grow throws and ends in the catch
        // below.
        var slot = wasmTable.vintrelFree.length ? wasmTable.vintrelFree.pop() : wasmTable.grow(1);
        wasmTable.set(slot, instance.exports.run);
        return slot;
    } catch (e) {
        if (!wasmTable.vintrelWarned) {
            wasmTable.vintrelWarned = true;
            err('vintrel: generated code runs interpreted: its WebAssembly translation was refused (' + e + ')');
        }
        // 0 can stand for failure because slot 0 is the null function pointer and is not handed
        // out.
        return 0;
    }
});

// Clearing the slot makes a stale call trap instead of running old code. Give back only slots that
// came from vintrel_wasm_add_function, which creates the free list, and give each back once: a
// slot listed twice would be handed to two modules.
EM_JS(void, vintrel_wasm_remove_function, (int slot), {
    wasmTable.set(slot, null);
    wasmTable.vintrelFree.push(slot);
});
#endif

namespace vintrel::pc {

#if defined(__EMSCRIPTEN__)

namespace {

// Opcodes and type codes of the binary format.
enum : uint8_t {
    W_UNREACHABLE = 0x00,
    W_BLOCK = 0x02,
    W_LOOP = 0x03,
    W_IF = 0x04,
    W_ELSE = 0x05,
    W_END = 0x0B,
    W_BR = 0x0C,
    W_BR_IF = 0x0D,
    W_BR_TABLE = 0x0E,
    W_RETURN = 0x0F,
    W_CALL_INDIRECT = 0x11,
    W_LOCAL_GET = 0x20,
    W_LOCAL_SET = 0x21,
    W_LOCAL_TEE = 0x22,
    W_I32_LOAD = 0x28,
    W_I32_LOAD8_U = 0x2D,
    W_I32_LOAD16_U = 0x2F,
    W_I32_STORE = 0x36,
    W_I64_STORE = 0x37,
    W_I32_STORE8 = 0x3A,
    W_I32_STORE16 = 0x3B,
    W_I32_CONST = 0x41,
    W_I64_CONST = 0x42,
    W_I32_EQZ = 0x45,
    W_I32_EQ = 0x46,
    W_I32_LT_U = 0x49,
    W_I32_ADD = 0x6A,
    W_I32_SUB = 0x6B,
    W_I32_AND = 0x71,
    W_I32_OR = 0x72,
    W_I32_XOR = 0x73,
    W_I32_SHL = 0x74,
    W_PREFIX_FC = 0xFC,
    // Valid only as the second part of an instruction, after W_PREFIX_FC; alone, the same number
    // is another opcode.
    W_MEMORY_COPY = 0x0A,
    T_I32 = 0x7F,
    T_VOID = 0x40,
    T_FUNC = 0x60,
    T_FUNCREF = 0x70,
};

// The function types of the module, by index.
enum TypeIndex : uint8_t {
    // The order here must stay that of the function_type calls in exec_translate_wasm:
    // call_indirect names a type by its position and traps when the callee's signature differs.
    TYPE_ENTRY,      // (regs, fs, es)
    TYPE_ROW,        // row function (bitmap, row) -> address
    TYPE_OUT,        // port output (port, value)
    TYPE_SEG_STORE,  // exec_segment_store (view, offset, value, size)
    TYPE_SEG_LOAD,   // exec_segment_load (view, offset, size) -> value
    TYPE_SEG_MOVS,   // exec_segment_movs (view, src, dst, count, size)
};

// Local numbers: the entry's three parameters, the eight register slots
// (esp's is unused), the zero-flag value, the dispatch number, scratch, then
// the stack.
constexpr uint32_t L_REGS = 0, L_FS = 1, L_ES = 2, L_REG0 = 3, L_ZERO = 11, L_PC = 12, L_T0 = 13, L_T1 = 14,
                   L_T2 = 15, L_T3 = 16, L_STACK = 17;

// A growing byte buffer with the encoders of the binary format. Code, section contents and the
// whole module are each built in one and then appended, because lengths have to be written before
// the bytes they count.
struct Bytes {
    std::vector<uint8_t> b;
    void op(uint8_t v) { b.push_back(v); }
    // Unsigned LEB128: seven bits per byte, lowest first, the top bit set while more follow. 300
    // becomes 0xAC 0x02, and 0 still yields one byte because the test comes last.
    void u32(uint32_t v) {
        do {
            uint8_t byte = v & 0x7F;
            v >>= 7;
            if (v) byte |= 0x80;
            b.push_back(byte);
        } while (v);
    }
    // Signed LEB128. It may stop only when bit 6 of the last byte agrees with the sign, since the
    // reader extends that bit: -1 is the single byte 0x7F, but 64 needs 0xC0 0x00, as 0x40 alone
    // would read as -64.
    void s64(int64_t v) {
        for (;;) {
            uint8_t byte = v & 0x7F;
            v >>= 7;
            const bool done = (v == 0 && !(byte & 0x40)) || (v == -1 && (byte & 0x40));
            if (!done) byte |= 0x80;
            b.push_back(byte);
            if (done) break;
        }
    }
    void name(const char* s) {
        const std::string_view v(s);
        u32(uint32_t(v.size()));
        b.insert(b.end(), v.begin(), v.end());
    }
    void append(const Bytes& other) { b.insert(b.end(), other.b.begin(), other.b.end()); }

    void get(uint32_t local) { op(W_LOCAL_GET), u32(local); }
    void set(uint32_t local) { op(W_LOCAL_SET), u32(local); }
    void tee(uint32_t local) { op(W_LOCAL_TEE), u32(local); }
    // The cast to int32_t matters: i32.const takes a signed number, so 0xFFFFFFFF has to be
    // written as -1 and not as a large positive value that is out of range.
    void i32(uint32_t v) { op(W_I32_CONST), s64(int32_t(v)); }
    // Memory access with no alignment promised, at the address on the stack.
    void mem(uint8_t opcode, uint32_t offset = 0) { op(opcode), u32(0), u32(offset); }
    // The arguments must already be on the stack, in order; the table index goes on top of them.
    // The last zero picks the module's only table, the imported one.
    void call(TypeIndex type, uintptr_t function) {
        i32(uint32_t(function));
        op(W_CALL_INDIRECT), u32(type), u32(0);
    }
};

uint32_t reg_local(int reg) { return L_REG0 + uint32_t(reg); }

// The narrow loads extend with zeros, so the bits above the size are clear, as emit_merge_low
// needs them.
uint8_t load_op(int size) { return size == 1 ? W_I32_LOAD8_U : size == 2 ? W_I32_LOAD16_U : W_I32_LOAD; }
uint8_t store_op(int size) { return size == 1 ? W_I32_STORE8 : size == 2 ? W_I32_STORE16 : W_I32_STORE; }
uint32_t size_mask(int size) { return size == 1 ? 0xFFu : size == 2 ? 0xFFFFu : 0xFFFFFFFFu; }


// On WebAssembly a function pointer's integer value is its index in the program's table, which is
// what call_indirect takes.
template <typename F>
uintptr_t function_index(F* f) {
    return reinterpret_cast<uintptr_t>(f);
}

// Translates one routine. body() finds the stack depths, then the branch targets, then emits the
// code; each pass relies on the results of the one before. Leader count and code only accumulate,
// so an object serves for a single body() call, and the instruction list and row table must
// outlive it.
class Translation {
public:
    Translation(const std::vector<ExecInsn>& insns, const ExecRowTable* row_table, bool device_segments)
        : insns_(insns), row_table_(row_table), device_(device_segments) {}

    // The function body (locals and code); false when there is none.
    bool body(Bytes* out);

private:
    void find_depths();
    void find_leaders();
    // closed is the number of target blocks already ended before instruction i; branch labels are
    // counted from it.
    void emit(size_t i, size_t closed);
    void emit_branch(const ExecInsn& in, size_t i, size_t closed);
    void emit_address(int segment, int base, int32_t disp);
    void emit_offset(int base, int32_t disp);
    void emit_merge_low(int dst, int size);  // the value on the stack into dst's low bytes
    void emit_movs(const ExecInsn& in);
    void emit_row_call(const ExecInsn& in);
    size_t store_run_end(size_t i) const;
    void emit_store_run(size_t first, size_t end);
    void emit_add_to(int reg, uint32_t local_or_const, bool is_local);
    // Accesses that must go through the exec_segment functions instead of straight to memory. A
    // movs counts whatever its segment field says, because its destination always goes through es.
    bool device_access(const ExecInsn& in) const {
        return device_ && (in.op == ExecOp::Movs || in.segment != SEG_FLAT);
    }

    const std::vector<ExecInsn>& insns_;
    const ExecRowTable* row_table_;
    bool device_;
    std::vector<int> depth_;        // stack depth before each instruction, -1 when unreached
    std::vector<int> leader_;       // index among the branch targets, -1 for none
    size_t leaders_ = 0;
    // Set when a reached branch goes to itself or to an earlier instruction; only then are the
    // loop and the br_table emitted.
    bool backward_ = false;
    // Set when a reached instruction is a conditional branch. Without one nothing reads L_ZERO, so
    // the code that fills it is left out.
    bool tracks_zero_ = false;
    int max_depth_ = 0;
    Bytes code_;
};

// Follows the flow from instruction 0 with a work list. An instruction is queued only when its
// depth is first set, so loops end. Needs at least one instruction, which body() checks first.
void Translation::find_depths() {
    depth_.assign(insns_.size(), -1);
    std::vector<uint32_t> work{0};
    depth_[0] = 0;
    while (!work.empty()) {
        const uint32_t i = work.back();
        work.pop_back();
        const ExecInsn& in = insns_[i];
        // The depth after the instruction, which is what its successors start with: a push at
        // depth 2 passes on 3, a pop at depth 3 passes on 2.
        int dep = depth_[i] + (in.op == ExecOp::Push) - (in.op == ExecOp::Pop);
        max_depth_ = std::max(max_depth_, dep);
        auto reach = [&](uint32_t next) {
            if (next < insns_.size() && depth_[next] < 0) {
                depth_[next] = dep;
                work.push_back(next);
            }
        };
        if (in.op == ExecOp::Ret) continue;
        if (exec_is_branch(in.op)) reach(in.target);
        if (in.op != ExecOp::Jmp) reach(i + 1);
    }
}

// Numbers the targets of reached branches in routine order, so that number k is also the k-th
// block to be ended. With a backward branch and targets at 3 and 7, instructions 0, 3 and 7 get
// the numbers 0, 1 and 2.
void Translation::find_leaders() {
    std::vector<bool> target(insns_.size(), false);
    for (size_t i = 0; i < insns_.size(); ++i) {
        const ExecInsn& in = insns_[i];
        if (depth_[i] < 0 || !exec_is_branch(in.op)) continue;
        target[in.target] = true;
        if (in.target <= i) backward_ = true;
        if (in.op != ExecOp::Jmp) tracks_zero_ = true;
    }
    // The loop's dispatch enters at the first instruction too.
    if (backward_) target[0] = true;
    leader_.assign(insns_.size(), -1);
    for (size_t i = 0; i < insns_.size(); ++i)
        if (target[i]) leader_[i] = int(leaders_++);
}

bool Translation::body(Bytes* out) {
    if (insns_.empty()) return false;
    find_depths();
    find_leaders();
    // Loaded ahead of the loop, so that a backward branch, which restarts at the loop, keeps the
    // working values and does not reread the record.
    for (int r : EXEC_SAVED_REGS) {
        code_.get(L_REGS);
        code_.mem(W_I32_LOAD, uint32_t(exec_record_offset(r)));
        code_.set(reg_local(r));
    }
    if (backward_) code_.op(W_LOOP), code_.op(T_VOID);
    // The block opened last is the innermost and is ended first, so it belongs to leader 0 and the
    // outermost one to the last leader.
    for (size_t k = 0; k < leaders_; ++k) code_.op(W_BLOCK), code_.op(T_VOID);
    if (backward_) {
        // WebAssembly sets locals to zero, so the first pass takes entry 0 and starts at
        // instruction 0. Here all blocks are still open, which makes label k the way out of block
        // k, right to the code of leader k.
        code_.get(L_PC);
        code_.op(W_BR_TABLE);
        code_.u32(uint32_t(leaders_));
        for (size_t k = 0; k < leaders_; ++k) code_.u32(uint32_t(k));
        code_.u32(0);
    }
    size_t closed = 0;
    for (size_t i = 0; i < insns_.size(); ++i) {
        if (leader_[i] >= 0) {
            // Ending the block just before the leader's code makes that code the place where
            // branches out of the block land. Falling in from the instruction before works as
            // well.
            code_.op(W_END);
            ++closed;
        }
        // An unreached instruction has depth -1, which would give its pushes and pops wrong local
        // numbers. A trap takes its place.
        if (depth_[i] < 0) {
            code_.op(W_UNREACHABLE);
            continue;
        }
        const size_t run_end = store_run_end(i);
        if (run_end > i + 1) {
            emit_store_run(i, run_end);
            // The loop's own increment then moves on to run_end. No leader can be skipped, as
            // store_run_end stops in front of one.
            i = run_end - 1;
            continue;
        }
        emit(i, closed);
    }
    if (backward_) code_.op(W_END);
    code_.op(W_END);

    out->u32(1);  // one group of locals
    // Parameters are not counted among the declared locals, hence the 3. With a greatest depth of
    // 2 this declares 16 locals, numbers 3 to 18, and the stack uses 17 and 18.
    out->u32(L_STACK + uint32_t(max_depth_) - 3);
    out->op(T_I32);
    out->append(code_);
    return true;
}

// The end of the run of immediate stores from instruction i on that fill
// consecutive bytes through the same segment and base register, which no
// branch enters after its first.
size_t Translation::store_run_end(size_t i) const {
    const ExecInsn& first = insns_[i];
    // Device stores stay separate, so that each one reaches exec_segment_store with its own offset
    // and size.
    if (first.op != ExecOp::StoreImm || device_access(first)) return i + 1;
    // Kept in 64 bits, so that a displacement near the top of the 32-bit range cannot overflow the
    // sum.
    int64_t next_disp = int64_t(first.disp) + first.size;
    size_t end = i + 1;
    // A branch to a store inside the run must not perform the stores before it, and its block has
    // to end right there.
    while (end < insns_.size() && leader_[end] < 0) {
        const ExecInsn& in = insns_[end];
        if (in.op != ExecOp::StoreImm || in.segment != first.segment || in.base != first.base ||
            int64_t(in.disp) != next_disp)
            break;
        next_disp += in.size;
        ++end;
    }
    return end;
}

// The run's bytes in the widest stores that fit (eight bytes at most: wider
// constants cost more to make than the stores they save), all at offsets
// from the first store's address, computed as the interpreter computes it.
void Translation::emit_store_run(size_t first, size_t end) {
    // The constants are laid out byte by byte, lowest first, then cut anew. Stores of 4, 4, 2 and
    // 1 bytes make 11 bytes, written as eight at offset 0, two at offset 8 and one at offset 10.
    std::vector<uint8_t> bytes;
    for (size_t i = first; i < end; ++i)
        for (int k = 0; k < insns_[i].size; ++k) bytes.push_back(uint8_t(insns_[i].imm >> (8 * k)));
    const ExecInsn& in = insns_[first];
    emit_address(in.segment, in.base, in.disp);
    code_.set(L_T0);
    auto value = [&](size_t at, int n) {
        uint64_t v = 0;
        for (int k = 0; k < n; ++k) v |= uint64_t(bytes[at + size_t(k)]) << (8 * k);
        return v;
    };
    for (size_t at = 0; at < bytes.size();) {
        const size_t left = bytes.size() - at;
        code_.get(L_T0);
        if (left >= 8) {
            code_.op(W_I64_CONST), code_.s64(int64_t(value(at, 8)));
            code_.mem(W_I64_STORE, uint32_t(at));
            at += 8;
            continue;
        }
        const int n = left >= 4 ? 4 : left >= 2 ? 2 : 1;
        code_.i32(uint32_t(value(at, n)));
        code_.mem(store_op(n), uint32_t(at));
        at += size_t(n);
    }
}

// Leaves the offset without the segment's base; the exec_segment functions take the segment view
// as a separate argument.
void Translation::emit_offset(int base, int32_t disp) {
    code_.get(reg_local(base));
    if (disp) {
        code_.i32(uint32_t(disp));
        code_.op(W_I32_ADD);
    }
}

// segment base + base register + displacement, wrapping at 32 bits as the
// interpreter's sum does.
void Translation::emit_address(int segment, int base, int32_t disp) {
    code_.get(reg_local(base));
    if (segment != SEG_FLAT) {
        code_.get(segment == SEG_FS ? L_FS : L_ES);
        code_.op(W_I32_ADD);
    }
    if (disp) {
        // Added with i32.add and not put in the instruction's offset field, because that field is
        // unsigned and its sum does not wrap: a displacement of -4 would point far past the
        // memory.
        code_.i32(uint32_t(disp));
        code_.op(W_I32_ADD);
    }
}

// The value on the stack must have no bits above the size, as it is simply ORed in. With dst
// 0x12345678 and a two-byte 0xABCD, the mask leaves 0x12340000 and the result is 0x1234ABCD.
void Translation::emit_merge_low(int dst, int size) {
    if (size == 4) {
        code_.set(reg_local(dst));
        return;
    }
    code_.get(reg_local(dst));
    code_.i32(~size_mask(size));
    code_.op(W_I32_AND);
    code_.op(W_I32_OR);
    code_.set(reg_local(dst));
}

// value is a local's number when is_local is set, otherwise the constant to add.
void Translation::emit_add_to(int reg, uint32_t value, bool is_local) {
    code_.get(reg_local(reg));
    if (is_local) code_.get(value);
    else code_.i32(value);
    code_.op(W_I32_ADD);
    code_.set(reg_local(reg));
}

// Copies upwards only: esi and edi grow by the bytes moved. The source is addressed by esi alone,
// while the es base is added to the destination. In the device case the call does the copying, and
// the code after it only updates the registers.
void Translation::emit_movs(const ExecInsn& in) {
    const int size = in.size;
    if (device_) {
        code_.get(L_ES);
        code_.get(reg_local(R_ESI));
        code_.get(reg_local(R_EDI));
        if (in.rep) code_.get(reg_local(R_ECX));
        else code_.i32(1);
        code_.i32(uint32_t(size));
        code_.call(TYPE_SEG_MOVS, function_index(exec_segment_movs));
    }
    if (!in.rep) {
        if (!device_) {
            // The destination address goes on the stack before the loaded value, since a store
            // takes its address from below the value.
            code_.get(reg_local(R_EDI));
            code_.get(L_ES);
            code_.op(W_I32_ADD);
            code_.get(reg_local(R_ESI));
            code_.mem(load_op(size));
            code_.mem(store_op(size));
        }
        emit_add_to(R_ESI, uint32_t(size), false);
        emit_add_to(R_EDI, uint32_t(size), false);
        return;
    }
    // t0 = bytes moved
    code_.get(reg_local(R_ECX));
    // The shift that multiplies by the item size: ecx 5 with four-byte items gives 5 << 2 = 20
    // bytes.
    code_.i32(size == 1 ? 0 : size == 2 ? 1 : 2);
    code_.op(W_I32_SHL);
    code_.set(L_T0);
    if (!device_) {
        // t1 = destination address. A destination inside the source run
        // repeats its start, item by item, as the processor copies; any
        // other is a block copy.
        code_.get(reg_local(R_EDI));
        code_.get(L_ES);
        code_.op(W_I32_ADD);
        // One unsigned compare covers the whole test, destination - source < bytes. For 10 bytes
        // from 100 to 101 the difference is 1, so the loop runs; to 90 it wraps to 0xFFFFFFF6 and
        // the block copy is taken, which also gives the right result when the destination overlaps
        // from below.
        code_.tee(L_T1);
        code_.get(reg_local(R_ESI));
        code_.op(W_I32_SUB);
        code_.get(L_T0);
        code_.op(W_I32_LT_U);
        code_.op(W_IF), code_.op(T_VOID);
        {
            // The loop works on copies, because the update after both cases still needs esi at its
            // starting value.
            code_.get(reg_local(R_ESI));
            code_.set(L_T2);
            code_.get(reg_local(R_ECX));
            code_.set(L_T3);
            code_.op(W_BLOCK), code_.op(T_VOID);
            code_.op(W_LOOP), code_.op(T_VOID);
            code_.get(L_T3);
            code_.op(W_I32_EQZ);
            // Label 1 is the block around the loop, so this leaves once the count is zero; the
            // branch to label 0 at the bottom starts the next item.
            code_.op(W_BR_IF), code_.u32(1);
            code_.get(L_T1);
            code_.get(L_T2);
            code_.mem(load_op(size));
            code_.mem(store_op(size));
            for (uint32_t local : {L_T1, L_T2}) {
                code_.get(local);
                code_.i32(uint32_t(size));
                code_.op(W_I32_ADD);
                code_.set(local);
            }
            code_.get(L_T3);
            code_.i32(1);
            code_.op(W_I32_SUB);
            code_.set(L_T3);
            code_.op(W_BR), code_.u32(0);
            code_.op(W_END);
            code_.op(W_END);
        }
        code_.op(W_ELSE);
        code_.get(L_T1);
        code_.get(reg_local(R_ESI));
        code_.get(L_T0);
        // Memory copy takes destination, source and length in that order; the two zeros name the
        // one memory on both sides.
        code_.op(W_PREFIX_FC), code_.u32(W_MEMORY_COPY), code_.u32(0), code_.u32(0);
        code_.op(W_END);
    }
    emit_add_to(R_ESI, L_T0, true);
    emit_add_to(R_EDI, L_T0, true);
    // A repeated movs leaves its count register at zero.
    code_.i32(0);
    code_.set(reg_local(R_ECX));
}

void Translation::emit_row_call(const ExecInsn& in) {
    // The shortcut needs a known function and an offset in the lower half of the 32-bit range;
    // otherwise only the indirect call is emitted.
    const bool table = row_table_ && row_table_->function && row_table_->table_offset <= 0x7FFFFFFF;
    if (table) {
        // The known table function: read rows[row] instead of calling.
        code_.get(reg_local(in.src));
        // The pointer is compared when the code runs, so a register that holds some other function
        // still gets a real call. Both arms leave the address on the stack for the final store
        // into eax.
        code_.i32(uint32_t(function_index(row_table_->function)));
        code_.op(W_I32_EQ);
        code_.op(W_IF), code_.op(T_I32);
        code_.get(reg_local(R_EDX));
        code_.get(reg_local(R_EAX));
        // Rows are four-byte pointers: with eax 3 the load reads at edx + 12 + table_offset.
        code_.i32(2);
        code_.op(W_I32_SHL);
        code_.op(W_I32_ADD);
        code_.mem(W_I32_LOAD, uint32_t(row_table_->table_offset));
        code_.op(W_ELSE);
    }
    code_.get(reg_local(R_EDX));
    code_.get(reg_local(R_EAX));
    code_.get(reg_local(in.src));
    code_.op(W_CALL_INDIRECT), code_.u32(TYPE_ROW), code_.u32(0);
    if (table) code_.op(W_END);
    code_.set(reg_local(R_EAX));
}

// Labels count outwards from the innermost open block, and after closed ends the innermost belongs
// to leader number closed. With one block ended, a forward branch to leader 2 uses label 1.
void Translation::emit_branch(const ExecInsn& in, size_t i, size_t closed) {
    const uint32_t k = uint32_t(leader_[in.target]);
    uint32_t label;
    if (in.target > i) {
        label = k - uint32_t(closed);
    } else {
        // A conditional branch sets the number even when it is not taken. That does no harm, since
        // the number is read only at the loop's head and every branch there sets it first.
        code_.i32(k);
        code_.set(L_PC);
        // The loop lies just outside the blocks still open, so their count is its label: 3 leaders
        // with 2 ended give label 1.
        label = uint32_t(leaders_ - closed);
    }
    if (in.op == ExecOp::Jmp) {
        code_.op(W_BR), code_.u32(label);
        return;
    }
    // L_ZERO holds a value that is zero exactly when ZF would be set, not the flag itself. Jz
    // therefore inverts it, and Jnz takes it as it is.
    code_.get(L_ZERO);
    if (in.op == ExecOp::Jz) code_.op(W_I32_EQZ);
    code_.op(W_BR_IF), code_.u32(label);
}

void Translation::emit(size_t i, size_t closed) {
    const ExecInsn& in = insns_[i];
    const uint32_t dst = reg_local(in.dst), src = reg_local(in.src);
    // The result of an op that sets ZF, on the stack: kept for the branches.
    auto result = [&](uint32_t reg) {
        // tee stores the value in the register and leaves it on the stack for L_ZERO to take.
        if (tracks_zero_) {
            code_.tee(reg);
            code_.set(L_ZERO);
        } else {
            code_.set(reg);
        }
    };
    const int depth = depth_[i];
    switch (in.op) {
    case ExecOp::MovRR:
        code_.get(src);
        code_.set(dst);
        break;
    case ExecOp::AddRR:
    case ExecOp::OrRR:
        // For the byte form ZF depends on the low byte alone: a register holding 0x100 ORed with
        // zero sets ZF although the register is not zero. The upper three bytes of dst are kept.
        if (in.op == ExecOp::OrRR && in.size == 1) {
            code_.get(dst);
            code_.get(src);
            code_.op(W_I32_OR);
            code_.i32(0xFF);
            code_.op(W_I32_AND);
            if (tracks_zero_) code_.tee(L_ZERO);
            emit_merge_low(in.dst, 1);
            break;
        }
        code_.get(dst);
        code_.get(src);
        code_.op(in.op == ExecOp::AddRR ? W_I32_ADD : W_I32_OR);
        result(dst);
        break;
    case ExecOp::AddRImm:
    case ExecOp::Inc:
    case ExecOp::Dec:
        code_.get(dst);
        code_.i32(in.op == ExecOp::AddRImm ? in.imm : in.op == ExecOp::Inc ? 1u : 0xFFFFFFFFu);
        code_.op(W_I32_ADD);
        result(dst);
        break;
    case ExecOp::MovRImm:
        code_.i32(in.imm);
        code_.set(dst);
        break;
    case ExecOp::CmpImm:
        // A compare changes nothing but flags, so it vanishes when no branch reads them.
        if (!tracks_zero_) break;
        code_.get(dst);
        if (in.size < 4) {
            code_.i32(size_mask(in.size));
            code_.op(W_I32_AND);
        }
        // XOR gives zero only for equal values. The register has been masked to the operand size,
        // so the immediate must have no bits above that size either.
        code_.i32(in.imm);
        code_.op(W_I32_XOR);
        code_.set(L_ZERO);
        break;
    case ExecOp::Push:
        code_.get(src);
        // depth is the depth before the instruction: a push at depth 2 writes local 19, and the
        // matching pop at depth 3 reads local 19 again.
        code_.set(L_STACK + uint32_t(depth));
        break;
    case ExecOp::Pop:
        code_.get(L_STACK + uint32_t(depth - 1));
        code_.set(dst);
        break;
    case ExecOp::Store:
    case ExecOp::StoreImm: {
        auto value = [&] {
            if (in.op == ExecOp::StoreImm) code_.i32(in.imm);
            else code_.get(src);
        };
        if (device_access(in)) {
            code_.get(in.segment == SEG_FS ? L_FS : L_ES);
            emit_offset(in.base, in.disp);
            value();
            if (in.size < 4) {
                // A WebAssembly store drops the upper bits by itself, but the call passes the
                // whole i32, so the value is cut to size here.
                code_.i32(size_mask(in.size));
                code_.op(W_I32_AND);
            }
            code_.i32(in.size);
            code_.call(TYPE_SEG_STORE, function_index(exec_segment_store));
            break;
        }
        emit_address(in.segment, in.base, in.disp);
        value();
        code_.mem(store_op(in.size));
        break;
    }
    case ExecOp::Load:
        if (device_access(in)) {
            code_.get(in.segment == SEG_FS ? L_FS : L_ES);
            emit_offset(in.base, in.disp);
            code_.i32(in.size);
            code_.call(TYPE_SEG_LOAD, function_index(exec_segment_load));
        } else {
            emit_address(in.segment, in.base, in.disp);
            code_.mem(load_op(in.size));
        }
        emit_merge_low(in.dst, in.size);
        break;
    case ExecOp::Movs: emit_movs(in); break;
    case ExecOp::Jz:
    case ExecOp::Jnz:
    case ExecOp::Jmp: emit_branch(in, i, closed); break;
    case ExecOp::CallRow: emit_row_call(in); break;
    case ExecOp::Out: {
        // Port and value travel as whole i32 arguments although the C++ parameters are narrower,
        // so both are cut to width before the call.
        code_.get(reg_local(R_EDX));
        code_.i32(0xFFFF);
        code_.op(W_I32_AND);
        code_.get(reg_local(R_EAX));
        code_.i32(size_mask(in.size));
        code_.op(W_I32_AND);
        void (*out16)(uint16_t, uint16_t) = port_out16;
        void (*out8)(uint16_t, uint8_t) = port_out8;
        code_.call(TYPE_OUT, in.size == 1 ? function_index(out8) : function_index(out16));
        break;
    }
    case ExecOp::Ret:
        // Registers go back to the record only here; until a return they live in the locals alone.
        for (int r : EXEC_SAVED_REGS) {
            code_.get(L_REGS);
            code_.get(reg_local(r));
            code_.mem(W_I32_STORE, uint32_t(exec_record_offset(r)));
        }
        code_.op(W_RETURN);
        break;
    }
}

// A section starts with its length, so its content has to be complete before it is added.
void section(Bytes& module, uint8_t id, const Bytes& content) {
    module.op(id);
    module.u32(uint32_t(content.b.size()));
    module.append(content);
}

void function_type(Bytes& types, int params, bool result) {
    types.op(T_FUNC);
    types.u32(uint32_t(params));
    for (int p = 0; p < params; ++p) types.op(T_I32);
    types.u32(result ? 1 : 0);
    if (result) types.op(T_I32);
}

}  // namespace

// The module is cleared first, so a false result leaves it empty. Sections are written in
// ascending order of their ids, as the format requires.
bool exec_translate_wasm(const std::vector<ExecInsn>& insns, const ExecRowTable* row_table, bool device_segments,
                         std::vector<uint8_t>* module) {
    module->clear();
    Bytes body;
    if (!Translation(insns, row_table, device_segments).body(&body)) return false;

    Bytes m;
    m.b = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00};
    Bytes types;
    // Must equal the number of function_type calls that follow.
    types.u32(6);
    function_type(types, 3, false);  // TYPE_ENTRY
    function_type(types, 2, true);   // TYPE_ROW
    function_type(types, 2, false);  // TYPE_OUT
    function_type(types, 4, false);  // TYPE_SEG_STORE
    function_type(types, 3, true);   // TYPE_SEG_LOAD
    function_type(types, 5, false);  // TYPE_SEG_MOVS
    section(m, 1, types);

    Bytes imports;
    imports.u32(2);
    imports.name("env");
    imports.name("memory");
    imports.op(0x02);
    if (vintrel_wasm_memory_is_shared()) {
        imports.op(0x03);  // shared, with a maximum: any size up to 4 GB
        imports.u32(0);
        imports.u32(65536);
    } else {
        imports.op(0x00);
        imports.u32(0);
    }
    imports.name("env");
    imports.name("table");
    imports.op(0x01);
    imports.op(T_FUNCREF);
    imports.op(0x00);
    // A minimum of zero and no maximum lets the program's table match whatever size it has grown
    // to.
    imports.u32(0);
    section(m, 2, imports);

    Bytes functions;
    functions.u32(1);
    functions.u32(TYPE_ENTRY);
    section(m, 3, functions);

    Bytes exports;
    exports.u32(1);
    exports.name("run");
    exports.op(0x00);
    // No functions are imported, so the module's single function has index 0.
    exports.u32(0);
    section(m, 7, exports);

    Bytes code;
    code.u32(1);
    // Each function body carries its own length within the section, in addition to the section's.
    code.u32(uint32_t(body.b.size()));
    code.append(body);
    section(m, 10, code);

    *module = std::move(m.b);
    return true;
}

ExecNativeEntry exec_wasm_instantiate(const std::vector<uint8_t>& module) {
    const int slot = vintrel_wasm_add_function(module.data(), int(module.size()));
    // A table slot is a function pointer on this platform, so the entry can be called from C++
    // directly; slot 0 becomes null.
    return slot > 0 ? reinterpret_cast<ExecNativeEntry>(uintptr_t(slot)) : nullptr;
}

// Null is ignored. The entry must not be called afterwards, because its slot may already hold the
// function of a later module.
void exec_wasm_release(ExecNativeEntry entry) {
    if (entry) vintrel_wasm_remove_function(int(reinterpret_cast<uintptr_t>(entry)));
}

#endif

}  // namespace vintrel::pc
