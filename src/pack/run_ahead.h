// pack/run_ahead.h - runs the producing half of a two-stage loop on a thread of its own, one step
// ahead of the consuming half, with two buffers between them (ping-pong); and the lender of the
// threads that such producers borrow.
//
// The stages share nothing but the buffers: while the consumer works on one, the producer fills
// the other, and each waits only for the other to hand a buffer over. Steps reach the consumer in
// the order they were made, so the result is the same as running the stages in turn.
#pragma once

#include <functional>

// Buffers between the stages: the one the consumer works on and the one being filled.
constexpr int AHEAD_SLOTS = 2;

// Calls produce(slot) on a new thread until it returns false, and consume(slot) on this thread
// for each slot filled, in order; returns when both are done. A slot is produced again only
// after it has been consumed.
void RunAhead(const std::function<bool(int slot)>& produce,
              const std::function<void(int slot)>& consume);

// Lends threads beyond the caller's own, for as long as nothing else needs them: whoever owns the
// run's thread count decides. A borrower asks between its steps, so it can take a thread when one
// falls free and give it back when it is wanted.
class ThreadLender {
public:
    // True: one more thread may run until Return.
    virtual bool Borrow() = 0;
    // The borrowed thread is needed elsewhere: Return it at the next step.
    virtual bool Wanted() = 0;
    virtual void Return() = 0;

protected:
    ~ThreadLender() = default;
};
