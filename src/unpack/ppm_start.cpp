// unpack/ppm_start.cpp - starting, restarting and freeing the PPM model.
//
// Runs once per PPM block that resets the model, or when its memory runs out: built for size in
// the Windows module, beside the model's update and decoding (ppm_model.cpp), built for speed.
#include "unpack/ppm_model.h"

using namespace ppm_detail;

bool PpmModel::Start(uint32_t memoryBytes, int order) {
    KVO_ASSERT(order >= PPM_MIN_ORDER && order <= PPM_MAX_ORDER);
    if (!alloc.Allocate(memoryBytes)) {
        minContext = maxContext = nullptr;
        foundState = nullptr;
        return false;
    }
    escCount = 1;
    maxOrder = order;
    restarts = 0;
    RestartModel();
    dummySee = {};
    dummySee.shift = PERIOD_BITS;
    return true;
}

void PpmModel::Free() {
    alloc.Free();
    minContext = maxContext = nullptr;
    foundState = nullptr;
}

void PpmModel::RestartModel() {
    memset(charMask, 0, sizeof charMask);
    alloc.Reset();
    initRL = -(maxOrder < 12 ? maxOrder : 12) - 1;
    // A block of at least 1 MiB always has room for the order-0 context and its 256 states.
    PpmContext* root = reinterpret_cast<PpmContext*>(alloc.AllocContext());
    uint8_t* states = alloc.AllocUnits(256 / 2);
    KVO_ASSERT(root != nullptr && states != nullptr);
    minContext = maxContext = root;
    root->suffix = 0;
    orderFall = maxOrder;
    root->numStats = 256;
    root->summFreq = 256 + 1;
    root->stats = Offset(states);
    foundState = States(root->stats);
    for (int i = 0; i < 256; i++) {
        foundState[i].symbol = static_cast<uint8_t>(i);
        foundState[i].freq = 1;
        foundState[i].successor = 0;
    }
    runLength = initRL;
    prevSuccess = 0;
    for (int i = 0; i < 128; i++)
        for (int k = 0; k < 8; k++)
            for (int m = 0; m < 64; m += 8)
                binSumm[i][k + m] = static_cast<uint16_t>(BIN_SCALE - INIT_BIN_ESC[k] / (i + 2));
    for (int i = 0; i < SEE_ROWS; i++)
        for (int k = 0; k < SEE_COLUMNS; k++)
            see[i][k].Init(5 * i + 10);
}
