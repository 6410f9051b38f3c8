// extract/installer_state.cpp - the process-wide installer state, zero at program start.
#include "extract/installer_state.h"

InstallerState g_installer;

void WipePassword() {
    // Writes through a volatile pointer: a plain memset before the process ends may be removed
    // as a dead store.
    volatile char* bytes = g_installer.password;
    for (int i = 0; i < PASSWORD_LIMIT; ++i) bytes[i] = 0;
}
