// The layer's own view of Win32, private to platform/: only its sources and
// tests include it. The window layer has app/ui/win32.h.
#pragma once
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/win32_error.h"
