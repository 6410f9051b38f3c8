// interaction/run_state.h - the state of the run that the engine, the front ends and the
// programs share: whether a stop was requested, how many errors were shown, and where the run is.
//
// One process-wide record, zero at program start.
#pragma once

#include <cstdint>

// stopState values. Every non-zero value means "stop".
constexpr int32_t STOP_NONE = 0;
constexpr int32_t STOP_REQUESTED =
    1;                              // Cancel, declined license, refused TempMode, cancelled prompt
constexpr int32_t STOP_CLOSED = 2;  // the start dialog has closed, or the run has ended

struct RunState {
    int32_t stopState;   // STOP_NONE, STOP_REQUESTED or STOP_CLOSED
    int32_t errorCount;  // error lines written, plus failed uses of the destination
    bool extracting;     // the installation steps are running
    bool finished;       // the run's work is over (the Install button has turned into "Close")
    bool fatalStop;      // a fatal error has ended the extraction
};

extern RunState g_run;
