// A borderless top-level window of one colour with a given title, put up by
// the test and pumped until the desktop shows it.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

class Test_Window {
public:
    Test_Window(const std::wstring& title, RECT at, COLORREF colour);
    ~Test_Window();
    Test_Window(const Test_Window&) = delete;
    Test_Window& operator=(const Test_Window&) = delete;

    HWND handle() const { return window; }
    // Runs the window's messages for a while so that what it drew reaches
    // the screen.
    static void pump(DWORD ms);

private:
    HWND window = nullptr;
    HBRUSH brush = nullptr;
    std::wstring class_name;
};
