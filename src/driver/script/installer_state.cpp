// driver/script/installer_state.cpp - the process-wide installer state, zero at program start.
#include "driver/script/installer_state.h"

InstallerState g_installer;
