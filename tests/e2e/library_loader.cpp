// tests/e2e/library_loader.cpp - loads each library named on its command line the plain way
// (LoadLibraryA with a bare name): the control of the planted-library test, which shows that a
// program without the module's hardening does pick up a library planted beside it.
#include <windows.h>

int main(int argc, char** argv) {
    for (int k = 1; k < argc; k++)
        LoadLibraryA(argv[k]);
    return 0;
}
