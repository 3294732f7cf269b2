// The window layer's one view of Win32: <windows.h> with the project's
// settings, the common controls, the common dialogs and the shell's drop calls.
#pragma once

// The other headers need <windows.h> first; the build defines
// WIN32_LEAN_AND_MEAN and NOMINMAX for every Windows source.
// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
// clang-format on

#include "platform/win32_error.h"
