// interaction/run_state.cpp - the run state of the process.
#include "interaction/run_state.h"

RunState g_run;
