// The LZSS coder (binary search trees over a 4096-byte ring, matches of 3 to
// 18 bytes) and its expander. Both keep their whole state between calls, so a
// stream is compressed and expanded one buffer at a time.
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/packfile_internal.h"

namespace vintrel {

namespace {

constexpr int N = LZSS_RING_SIZE;
constexpr int F = LZSS_MAX_MATCH;
// One past the last ring index. The link arrays have a spare entry there, so code may write the
// parent of a missing child without testing for it.
constexpr int NIL = N;

}  // namespace

// Everything needed to stop at any input byte and resume in the next call. Tree nodes are ring
// positions, and each node stands for the string of up to F bytes that starts there.
struct PackEncoderState {
    int state;          // 0 fresh, 1 filling the first look-ahead, 2 running
    int r, s;           // ring write and read positions
    int len;            // bytes in the look-ahead
    int match_position, match_length;
    int last_match_length;
    int shift_done;     // bytes of last_match_length already shifted in
    bool need_item;     // the next step emits an item (else it shifts bytes in)
    // One flag byte followed by eight items of at most two bytes.
    unsigned char group[17];
    int group_pos;
    unsigned char mask;
    int lson[N + 1];
    // Entries N + 1 to N + 256 are the tree roots, one for each possible first byte.
    int rson[N + 257];
    int dad[N + 1];
    // The F - 1 bytes past the ring repeat its start, so a string can be compared without
    // wrapping.
    unsigned char ring[N + F - 1];
};

struct PackDecoderState {
    int state;  // 0 fresh, 1 inside a group, 2 inside a match
    int match_position, match_length, copied;
    int r;
    // The low byte holds the flags still to be used; ones above them count the items left in the
    // group.
    unsigned flags;
    unsigned char ring[N + F - 1];
};

PackEncoderState* packfile_new_encoder() {
    // Zeroed memory means state 0, and packfile_compress_block does the remaining set-up on its
    // first call. The result is null when memory runs out.
    auto* e = static_cast<PackEncoderState*>(std::calloc(1, sizeof(PackEncoderState)));
    return e;
}

PackDecoderState* packfile_new_decoder() {
    auto* d = static_cast<PackDecoderState*>(std::calloc(1, sizeof(PackDecoderState)));
    return d;
}

void packfile_free_encoder(PackEncoderState* state) { std::free(state); }
void packfile_free_decoder(PackDecoderState* state) { std::free(state); }

// True while part of a match is still to be copied out, which needs no further input from the
// parent.
bool packfile_decoder_pending(const PackDecoderState* state) { return state && state->state == 2; }

// XORs the byte with the next password character, so the same call both scrambles and restores.
// Reader and writer must make these calls in the same order, or their positions drift apart.
unsigned char packfile_scramble(unsigned char byte, const char** pos) {
    // A password changed to a shorter one while a stream is open can leave
    // the position on the terminator: start again from the first character.
    if (**pos == '\0') *pos = packfile_password_buffer;
    if (**pos == '\0') return byte;
    byte ^= static_cast<unsigned char>(**pos);
    ++*pos;
    if (**pos == '\0') *pos = packfile_password_buffer;
    return byte;
}

namespace {

// Adds the string at r to the tree of its first byte and, on the way down, records the longest
// match met in match_position and match_length.
void insert_node(PackEncoderState* e, int r) {
    // A root has only a right child, so the walk has to begin to the right.
    int cmp = 1;
    const unsigned char* key = &e->ring[r];
    int p = N + 1 + key[0];
    e->rson[r] = e->lson[r] = NIL;
    e->match_length = 0;
    for (;;) {
        if (cmp >= 0) {
            if (e->rson[p] != NIL) {
                p = e->rson[p];
            } else {
                e->rson[p] = r;
                e->dad[r] = p;
                return;
            }
        } else {
            if (e->lson[p] != NIL) {
                p = e->lson[p];
            } else {
                e->lson[p] = r;
                e->dad[r] = p;
                return;
            }
        }
        // Byte 0 is equal already, because the tree was chosen by it.
        int i = 1;
        for (; i < F; ++i)
            if ((cmp = key[i] - e->ring[p + i]) != 0) break;
        if (i > e->match_length) {
            e->match_position = p;
            if ((e->match_length = i) >= F) break;
        }
    }
    // A full match: the new string takes the old node's place.
    e->dad[r] = e->dad[p];
    e->lson[r] = e->lson[p];
    e->rson[r] = e->rson[p];
    e->dad[e->lson[p]] = r;
    e->dad[e->rson[p]] = r;
    if (e->rson[e->dad[p]] == p)
        e->rson[e->dad[p]] = r;
    else
        e->lson[e->dad[p]] = r;
    // Marks the old node as being in no tree, so a later delete_node on it does nothing.
    e->dad[p] = NIL;
}

// Unlinks p. With two children, its place goes to the rightmost node of its left subtree, the next
// smaller string, which keeps the order intact.
void delete_node(PackEncoderState* e, int p) {
    if (e->dad[p] == NIL) return;
    int q;
    if (e->rson[p] == NIL) {
        q = e->lson[p];
    } else if (e->lson[p] == NIL) {
        q = e->rson[p];
    } else {
        q = e->lson[p];
        if (e->rson[q] != NIL) {
            do {
                q = e->rson[q];
            } while (e->rson[q] != NIL);
            // The replacement has no right child, so its left subtree can move up into its old
            // place.
            e->rson[e->dad[q]] = e->lson[q];
            e->dad[e->lson[q]] = e->dad[q];
            e->lson[q] = e->lson[p];
            e->dad[e->lson[p]] = q;
        }
        e->rson[q] = e->rson[p];
        e->dad[e->rson[p]] = q;
    }
    e->dad[q] = e->dad[p];
    if (e->rson[e->dad[p]] == p)
        e->rson[e->dad[p]] = q;
    else
        e->lson[e->dad[p]] = q;
    e->dad[p] = NIL;
}

// The flag byte is scrambled only now, because its bits are collected while the group fills.
// Returns -1 once the parent carries PF_ERROR.
int write_group(PackFile* parent, PackEncoderState* e, const char** password_pos) {
    e->group[0] = packfile_scramble(e->group[0], password_pos);
    for (int i = 0; i < e->group_pos; ++i) packfile_putc(e->group[i], parent);
    e->group[0] = 0;
    e->group_pos = 1;
    e->mask = 1;
    return (parent->flags & PF_ERROR) ? -1 : 0;
}

}  // namespace

// Takes n bytes and returns 0, or -1 on a write error. Unless last is set, it returns when the
// input runs out and continues from the saved state; last drains the look-ahead and writes the
// final partial group.
int packfile_compress_block(PackFile* parent, PackEncoderState* e, int n, const unsigned char* bytes, bool last,
                            const char** password_pos) {
    int used = 0;
    if (e->state == 0) {
        for (int i = 0; i < N + 1; ++i) e->dad[i] = NIL;
        for (int i = N + 1; i <= N + 256; ++i) e->rson[i] = NIL;
        e->r = N - F;
        e->s = 0;
        e->len = 0;
        e->group[0] = 0;
        e->group_pos = 1;
        e->mask = 1;
        e->state = 1;
    }
    if (e->state == 1) {
        while (e->len < F && used < n) e->ring[e->r + e->len++] = bytes[used++];
        if (e->len < F && !last) return 0;
        // An empty stream produces no output at all.
        if (e->len == 0) {
            e->state = 0;
            return 0;
        }
        // The positions before r go in first, so the opening bytes can match them. r must come
        // last, since insert_node leaves its match result for the string to be coded next.
        for (int i = 1; i <= F; ++i) insert_node(e, e->r - i);
        insert_node(e, e->r);
        e->need_item = true;
        e->state = 2;
    }

    while (e->len > 0) {
        if (e->need_item) {
            // Near the end of the stream a match can run into old bytes beyond the real data.
            if (e->match_length > e->len) e->match_length = e->len;
            if (e->match_length <= LZSS_THRESHOLD) {
                e->match_length = 1;
                e->group[0] |= e->mask;
                e->group[e->group_pos++] = e->ring[e->r];
            } else {
                // Position 0x123 with length 5 becomes the bytes 0x23 and 0x12: the low eight
                // bits, then the top four bits beside the length less 3.
                e->group[e->group_pos++] = static_cast<unsigned char>(e->match_position);
                e->group[e->group_pos++] = static_cast<unsigned char>(((e->match_position >> 4) & 0xF0) |
                                                                      (e->match_length - (LZSS_THRESHOLD + 1)));
            }
            e->mask = static_cast<unsigned char>(e->mask << 1);
            // The mask becomes zero after eight items, when the group is full.
            if (e->mask == 0 && write_group(parent, e, password_pos) < 0) return -1;
            // Saved because the insertions below overwrite match_length.
            e->last_match_length = e->match_length;
            e->shift_done = 0;
            e->need_item = false;
        }
        while (e->shift_done < e->last_match_length) {
            if (used < n) {
                unsigned char c = bytes[used++];
                // The old string must leave the tree before its byte is overwritten, since its
                // place there depends on those bytes.
                delete_node(e, e->s);
                e->ring[e->s] = c;
                if (e->s < F - 1) e->ring[e->s + N] = c;
                e->s = (e->s + 1) & (N - 1);
                e->r = (e->r + 1) & (N - 1);
                insert_node(e, e->r);
            } else if (!last) {
                return 0;
            } else {
                delete_node(e, e->s);
                e->s = (e->s + 1) & (N - 1);
                e->r = (e->r + 1) & (N - 1);
                // With no new input the look-ahead shrinks instead, and the outer loop ends when
                // it reaches zero.
                if (--e->len) insert_node(e, e->r);
            }
            ++e->shift_done;
        }
        e->need_item = true;
        if (!last && used == n) return 0;
    }

    if (e->group_pos > 1 && write_group(parent, e, password_pos) < 0) return -1;
    e->state = 0;
    return 0;
}

// Returns the number of bytes produced; fewer than n means that the input ended. truncated may be
// null, and is set only when the input stops inside an announced literal or between the two bytes
// of a match.
int packfile_expand_block(PackFile* parent, PackDecoderState* d, int n, unsigned char* out,
                          const char** password_pos, bool* truncated) {
    if (d->state == 0) {
        d->r = N - F;
        d->flags = 0;
        d->state = 1;
    }
    int produced = 0;
    while (produced < n) {
        if (d->state == 2) {
            while (d->copied < d->match_length && produced < n) {
                // Copied byte by byte because a match may overlap its own output: one starting a
                // single position back repeats that byte.
                unsigned char c = d->ring[(d->match_position + d->copied) & (N - 1)];
                out[produced++] = c;
                d->ring[d->r] = c;
                d->r = (d->r + 1) & (N - 1);
                ++d->copied;
            }
            // If the output filled up first, the state stays 2 and the next call resumes the
            // match.
            if (d->copied == d->match_length) d->state = 1;
            continue;
        }
        d->flags >>= 1;
        if ((d->flags & 0x100) == 0) {
            int c = packfile_getc(parent);
            if (c < 0) break;
            // The eight ones above the flags move down by one with each item. Bit 8 stays set
            // through seven shifts and clears on the eighth, which calls for a new flag byte.
            d->flags = packfile_scramble(static_cast<unsigned char>(c), password_pos) | 0xFF00u;
        }
        if (d->flags & 1) {
            int c = packfile_getc(parent);
            if (c < 0) {
                // The group announced a literal that is not there.
                if (truncated) *truncated = true;
                d->flags = 0;
                break;
            }
            out[produced++] = static_cast<unsigned char>(c);
            d->ring[d->r] = static_cast<unsigned char>(c);
            d->r = (d->r + 1) & (N - 1);
        } else {
            int b0 = packfile_getc(parent);
            if (b0 < 0) {
                // The unused items of the last group read as matches.
                d->flags = 0;
                break;
            }
            int b1 = packfile_getc(parent);
            if (b1 < 0) {
                if (truncated) *truncated = true;
                d->flags = 0;
                break;
            }
            // Reverses the encoder's packing: 0x23 and 0x12 give position 0x123 and length 5.
            d->match_position = b0 | ((b1 & 0xF0) << 4);
            d->match_length = (b1 & 0x0F) + LZSS_THRESHOLD + 1;
            d->copied = 0;
            d->state = 2;
        }
    }
    return produced;
}

}  // namespace vintrel
