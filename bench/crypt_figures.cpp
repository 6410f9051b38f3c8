// bench/crypt_figures.cpp - prints this build's crypto speeds as "name value" lines.
//
// Built for the host and for Windows; `crypt_bench --windows crypt_figures.exe` runs the Windows
// one under Wine and sets its figures beside the same OpenSSL run as the host's.
//
// Usage: crypt_figures [--quick]
#include "crypt_speed.h"

int main(int argc, char** argv) {
    bool quick = argc > 1 && strcmp(argv[1], "--quick") == 0;
    PrintFigures(stdout, MeasureOurCrypt(quick ? 0.02 : 0.5, quick ? 1 : 4));
    return 0;
}
