// The window layer's one view of Win32: <windows.h> with the project's
// settings, the common controls and the shell's drop calls.
#pragma once

#include "platform/windows_support.h"

#include <commctrl.h>
#include <shellapi.h>
