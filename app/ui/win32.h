// The window layer's one view of Win32: <windows.h> with the project's
// settings, the common controls and the shell's drop calls.
#pragma once

// The other headers need <windows.h> first.
// clang-format off
#include "platform/windows_support.h"
#include <commctrl.h>
#include <shellapi.h>
// clang-format on
