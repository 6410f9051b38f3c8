// unpack/ppm_model.cpp - rescaling contexts and the update of the PPM model after a symbol.
#include "unpack/ppm_model.h"

using namespace ppm_detail;

// Once the found state passes MAX_FREQ, halves every count of the current context. The states stay
// sorted by count, states that fall to zero are dropped, and the escape share is folded back into
// summFreq.
void PpmModel::Rescale() {
    PpmContext* c = minContext;
    PpmState* stats = States(c->stats);
    int oldNumStats = c->numStats;
    int i = c->numStats - 1;
    PpmState* p = foundState;
    // The found state moves to the front.
    for (; p != stats; p--)
        std::swap(p[0], p[-1]);
    stats->freq = static_cast<uint8_t>(stats->freq + 4);
    c->summFreq = static_cast<uint16_t>(c->summFreq + 4);
    // After the loop, escFreq is summFreq less every old count, which is the escape share. Counts
    // 126, 10 and 4 with summFreq 150 leave 10.
    int escFreq = c->summFreq - p->freq;
    // With orderFall at zero, a count of 1 halves to 0 and its state is dropped below. Otherwise
    // (1 + 1) >> 1 keeps it at 1.
    int adder = orderFall != 0;
    p->freq = static_cast<uint8_t>((p->freq + adder) >> 1);
    c->summFreq = p->freq;
    do {
        ++p;
        escFreq -= p->freq;
        p->freq = static_cast<uint8_t>((p->freq + adder) >> 1);
        c->summFreq = static_cast<uint16_t>(c->summFreq + p->freq);
        // Halving can break the falling order, so this insertion step restores it. That order also
        // puts every zero count at the end.
        if (p[0].freq > p[-1].freq) {
            PpmState* p1 = p;
            PpmState moving = *p1;
            do {
                p1[0] = p1[-1];
            } while (--p1 != stats && moving.freq > p1[-1].freq);
            *p1 = moving;
        }
    } while (--i);
    // i is zero here, so it counts the trailing zero-count states. Each one adds 1 to the escape
    // share.
    if (p->freq == 0) {
        do {
            i++;
        } while ((--p)->freq == 0);
        escFreq += i;
        c->numStats = static_cast<uint16_t>(c->numStats - i);
        // A lone survivor becomes a binary context and moves into the context itself. Its count
        // and escFreq are halved together until escFreq is at most 1, so 40 and 6 become 10 and 1.
        if (c->numStats == 1) {
            PpmState only = *stats;
            do {
                only.freq = static_cast<uint8_t>(only.freq - (only.freq >> 1));
                escFreq >>= 1;
            } while (escFreq > 1);
            // Two 6-byte states fit in a 12-byte unit, so n states take (n + 1) / 2 units.
            alloc.FreeUnits(reinterpret_cast<uint8_t*>(stats), (oldNumStats + 1) >> 1);
            foundState = OneState(c);
            *foundState = only;
            return;
        }
    }
    escFreq -= escFreq >> 1;
    c->summFreq = static_cast<uint16_t>(c->summFreq + escFreq);
    uint32_t oldUnits = (oldNumStats + 1) >> 1;
    uint32_t newUnits = (c->numStats + 1) >> 1;
    // Only a changed unit count moves the array: going from 5 states to 3 frees a unit, but 4 to 3
    // does not.
    if (oldUnits != newUnits) {
        c->stats = Offset(alloc.ShrinkUnits(reinterpret_cast<uint8_t*>(stats), oldUnits, newUnits));
    }
    foundState = States(c->stats);
}

// Walks the suffixes, collecting the states whose successor is still the text position upBranch.
// It then builds one-symbol contexts for them, holding the byte at upBranch, and returns the
// longest one. If nothing needs building it returns the context it reached, and if memory runs out
// it returns nullptr.
PpmContext* PpmModel::CreateSuccessors(bool skip, PpmState* p1) {
    PpmContext* c = minContext;
    uint32_t upBranch = foundState->successor;
    uint8_t symbol = foundState->symbol;
    PpmState* chain[PPM_MAX_ORDER];
    int n = 0;
    PpmState* p = nullptr;
    // skip leaves foundState out of the chain. p1 is the suffix's state already found by
    // UpdateModel, which saves the search.
    if (!skip) {
        chain[n++] = foundState;
        if (c->suffix == 0) goto CHAIN_DONE;
    }
    if (p1) {
        p = p1;
        c = Context(c->suffix);
        goto HAVE_STATE;
    }
    do {
        c = Context(c->suffix);
        if (c->numStats != 1) {
            p = States(c->stats);
            while (p->symbol != symbol)
                p++;
        } else {
            p = OneState(c);
        }
    HAVE_STATE:
        // A successor other than upBranch is an existing context, and it becomes the suffix of the
        // new chain.
        if (p->successor != upBranch) {
            c = Context(p->successor);
            break;
        }
        // A chain longer than the longest context cannot come from a sound model.
        if (n == PPM_MAX_ORDER) return nullptr;
        chain[n++] = p;
    } while (c->suffix != 0);
CHAIN_DONE:
    if (n == 0) return c;
    PpmState up;
    // The new contexts predict the byte that followed in the text, with the next text position as
    // their successor.
    up.symbol = alloc.Base()[upBranch];
    up.successor = upBranch + 1;
    if (c->numStats != 1) {
        p = States(c->stats);
        while (p->symbol != up.symbol)
            p++;
        // cf is the symbol's count above 1 and s0 is the rest of the total. A count of 10 with
        // summFreq 19 over 3 states gives cf 9 and s0 7, then (18 + 21 - 1) / 14 = 2, so freq is
        // 3.
        uint32_t cf = p->freq - 1u;
        uint32_t s0 = c->summFreq - c->numStats - cf;
        up.freq = static_cast<uint8_t>(
            1 + (2 * cf <= s0 ? (5 * cf > s0) : (2 * cf + 3 * s0 - 1) / (2 * s0)));
    } else {
        up.freq = OneState(c)->freq;
    }
    // The chain is built from its last entry back, so each child's suffix is the context made just
    // before it.
    do {
        PpmContext* child = reinterpret_cast<PpmContext*>(alloc.AllocContext());
        if (!child) return nullptr;
        child->numStats = 1;
        *OneState(child) = up;
        child->suffix = Offset(c);
        chain[--n]->successor = Offset(child);
        c = child;
    } while (n != 0);
    return c;
}

void PpmModel::UpdateModel() {
    PpmState fs = *foundState;
    PpmState* p = nullptr;
    // A still rare symbol is also raised one order down. It gains 2 there while under 115, or 1
    // while under 32 in a binary context.
    if (fs.freq < MAX_FREQ / 4 && minContext->suffix != 0) {
        PpmContext* c = Context(minContext->suffix);
        if (c->numStats != 1) {
            p = States(c->stats);
            if (p->symbol != fs.symbol) {
                do {
                    p++;
                } while (p->symbol != fs.symbol);
                // The swap keeps the counts roughly falling.
                if (p[0].freq >= p[-1].freq) {
                    std::swap(p[0], p[-1]);
                    p--;
                }
            }
            if (p->freq < MAX_FREQ - 9) {
                p->freq = static_cast<uint8_t>(p->freq + 2);
                c->summFreq = static_cast<uint16_t>(c->summFreq + 2);
            }
        } else {
            p = OneState(c);
            p->freq = static_cast<uint8_t>(p->freq + (p->freq < 32));
        }
    }
    uint32_t successor;
    if (orderFall == 0) {
        minContext = maxContext = CreateSuccessors(true, p);
        if (!minContext) goto RESTART;
        foundState->successor = Offset(minContext);
        return;
    }
    *alloc.text++ = fs.symbol;
    successor = Offset(alloc.text);
    if (alloc.text >= alloc.UnitsStart()) goto RESTART;
    if (fs.successor != 0) {
        // Offsets at or below text are text positions, not contexts, so real contexts are built
        // first.
        if (fs.successor <= Offset(alloc.text)) {
            PpmContext* created = CreateSuccessors(false, p);
            if (!created) goto RESTART;
            fs.successor = Offset(created);
        }
        if (--orderFall == 0) {
            successor = fs.successor;
            alloc.text -= (maxContext != minContext);
        }
    } else {
        // With no successor yet, the found state points at the text and the next context stays
        // minContext.
        foundState->successor = successor;
        fs.successor = Offset(minContext);
    }
    {
        uint32_t ns = minContext->numStats;
        // s0 is the total of minContext without the found symbol's count above 1.
        uint32_t s0 = minContext->summFreq - ns - (fs.freq - 1u);
        // Each context from maxContext down to, but not including, minContext escaped, so each
        // gets a new state for the symbol.
        for (PpmContext* c = maxContext; c != minContext; c = Context(c->suffix)) {
            uint32_t ns1 = c->numStats;
            if (ns1 != 1) {
                // An even count fills its units, so the array grows by one unit: 4 states go from
                // 2 units to 3.
                if ((ns1 & 1) == 0) {
                    uint8_t* grown = alloc.ExpandUnits(alloc.Base() + c->stats, ns1 >> 1);
                    if (!grown) goto RESTART;
                    c->stats = Offset(grown);
                }
                c->summFreq =
                    static_cast<uint16_t>(c->summFreq + (2 * ns1 < ns) +
                                          2 * ((4 * ns1 <= ns) & (c->summFreq <= 8 * ns1)));
            } else {
                // A binary context moves its inline state into a new unit, which has room for the
                // second state.
                PpmState* moved = reinterpret_cast<PpmState*>(alloc.AllocUnits(1));
                if (!moved) goto RESTART;
                *moved = *OneState(c);
                c->stats = Offset(moved);
                // Counts below 30 double; larger ones become 120.
                if (moved->freq < MAX_FREQ / 4 - 1) {
                    moved->freq = static_cast<uint8_t>(moved->freq * 2);
                } else {
                    moved->freq = MAX_FREQ - 4;
                }
                c->summFreq = static_cast<uint16_t>(moved->freq + initEsc + (ns > 3));
            }
            // The new state's count is 1 to 3 when cf is below 6 * sf, otherwise 4 to 7. With
            // fs.freq 4, summFreq 20 and s0 10, cf is 208 and sf is 30, so the count is 4.
            uint32_t cf = 2u * fs.freq * (c->summFreq + 6);
            uint32_t sf = s0 + c->summFreq;
            if (cf < 6 * sf) {
                cf = 1 + (cf > sf) + (cf >= 4 * sf);
                c->summFreq = static_cast<uint16_t>(c->summFreq + 3);
            } else {
                cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
                c->summFreq = static_cast<uint16_t>(c->summFreq + cf);
            }
            PpmState* added = States(c->stats) + ns1;
            added->successor = successor;
            added->symbol = fs.symbol;
            added->freq = static_cast<uint8_t>(cf);
            c->numStats = static_cast<uint16_t>(ns1 + 1);
        }
    }
    maxContext = minContext = Context(fs.successor);
    return;
// Setting escCount to 0 makes NextContext clear the mask after the restart.
RESTART:
    restarts++;
    RestartModel();
    escCount = 0;
}

// Rescale is checked only after a swap.
void PpmModel::Update1(PpmState* p) {
    foundState = p;
    p->freq = static_cast<uint8_t>(p->freq + 4);
    minContext->summFreq = static_cast<uint16_t>(minContext->summFreq + 4);
    if (p[0].freq > p[-1].freq) {
        std::swap(p[0], p[-1]);
        foundState = --p;
        if (p->freq > MAX_FREQ) Rescale();
    }
}

void PpmModel::Update2(PpmState* p) {
    foundState = p;
    p->freq = static_cast<uint8_t>(p->freq + 4);
    minContext->summFreq = static_cast<uint16_t>(minContext->summFreq + 4);
    if (p->freq > MAX_FREQ) Rescale();
    // escCount is the mask stamp, so marks made with an older value count as unmasked.
    escCount++;
    runLength = initRL;
}

void PpmModel::NextContext() {
    // A real successor reached without escapes is entered directly, with no update.
    if (orderFall == 0 && foundState->successor > Offset(alloc.text)) {
        minContext = maxContext = Context(foundState->successor);
        // The next symbol starts with the context's states, or for a binary context with its
        // suffix; the context itself is read only where the decoder's checks would let it.
        if (ContextInRange(foundState->successor)) {
            Prefetch(minContext->numStats != 1 ? minContext->stats : minContext->suffix);
        }
    } else {
        UpdateModel();
        // ClearMask zeroes the marks and restarts the stamp at 1, so no stale mark equals it.
        if (escCount == 0) ClearMask();
    }
}
