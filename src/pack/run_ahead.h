// pack/run_ahead.h - runs the producing half of a two-stage loop on a thread of its own, one step
// ahead of the consuming half, with two buffers between them (ping-pong).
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
