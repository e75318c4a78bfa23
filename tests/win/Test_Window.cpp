/*
 * Puts up a visible, topmost, borderless popup of one colour under a window class of its own and
 * pumps messages until it is drawn; the destructor removes the window, then its class, then its
 * brush.
 */
#include "Test_Window.h"

namespace {

int window_count = 0;

}  // namespace

Test_Window::Test_Window(const std::wstring& title, RECT at, COLORREF colour) {
    brush = CreateSolidBrush(colour);
    // The counter gives every window a class name of its own, so each class keeps the brush it was
    // registered with.
    class_name = L"ZemTestWindow" + std::to_wstring(++window_count);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = brush;
    wc.lpszClassName = class_name.c_str();
    RegisterClassW(&wc);
    window = CreateWindowExW(WS_EX_TOPMOST, class_name.c_str(), title.c_str(), WS_POPUP | WS_VISIBLE, at.left, at.top,
                             at.right - at.left, at.bottom - at.top, nullptr, nullptr, wc.hInstance, nullptr);
    if (window) {
        UpdateWindow(window);
        pump(200);
    }
}

Test_Window::~Test_Window() {
    if (window) DestroyWindow(window);
    pump(50);
    UnregisterClassW(class_name.c_str(), GetModuleHandleW(nullptr));
    if (brush) DeleteObject(brush);
}

void Test_Window::pump(DWORD ms) {
    const DWORD start = GetTickCount();
    // A do-while, so even pump(0) drains the queue once; the unsigned difference of tick counts
    // stays right across a wrap of GetTickCount.
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    } while (GetTickCount() - start < ms);
}
