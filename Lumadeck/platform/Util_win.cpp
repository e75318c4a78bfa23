// The platform functions on Windows: windows through user32, pixels through
// GDI, processes through Toolhelp snapshots, the display-sharing library
// through LoadLibraryA.
#include "platform/Util.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>

#include "IMAXOutput.h"

namespace {

// The block is always this size: the desktop rectangle is stretched onto it.
constexpr int CAPTURE_W = 1920;
constexpr int CAPTURE_H = 320;
constexpr int BYTES_PER_PIXEL = 4;
constexpr WORD BITS_PER_PIXEL = 32;
constexpr size_t CAPTURE_BYTES = size_t(CAPTURE_W) * CAPTURE_H * BYTES_PER_PIXEL;

constexpr int TITLE_BYTES = 256;

constexpr wchar_t DISPLAY_PROCESS[] = L"Push2DisplayProcess.exe";
constexpr UINT TERMINATED_EXIT_CODE = 9;
// Time for the ended process to let go of the controller.
constexpr DWORD AFTER_KILL_MS = 100;
constexpr const char* KILL_FAILED = "Cannot kill Live display process: %d";

constexpr const char* CUSTOM_LIBUSB = "libusb-1.0.dll";

const std::vector<int> NOT_FOUND = {0};

struct Free_Block {
    void operator()(uint8_t* block) const { std::free(block); }
};
using Block = std::unique_ptr<uint8_t, Free_Block>;

#if defined(_WIN64)
static_assert(sizeof(PROCESSENTRY32W) == 568, "the process record of 64-bit Windows");
#endif

// What enum_window_proc is looking for, and where it puts what it found.
struct Window_Search {
    std::string title;
    RECT rect;
    bool found;
};

// The desktop window and its device context, fetched at the first capture
// (once, also when captures start on several threads) and kept for the
// whole process.
struct Desktop {
    HWND window;
    HDC dc;
};

const Desktop& desktop() {
    static const Desktop kept = [] {
        HWND window = GetDesktopWindow();
        return Desktop{window, GetDC(window)};
    }();
    return kept;
}

// A header for GetDIBits with room behind it for the three colour masks that
// a bit-field format adds, so that no query can write past it.
struct Dib_Info {
    BITMAPINFOHEADER header;
    DWORD masks[3];
};

// The bitmap's pixels as a top-down 32-bit block into `block`, which holds
// CAPTURE_BYTES; false when GDI gave fewer rows.
bool read_bitmap(HBITMAP bitmap, uint8_t* block) {
    Dib_Info info;
    std::memset(&info, 0, sizeof info);
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = CAPTURE_W;
    info.header.biHeight = -CAPTURE_H;  // rows from the top down
    info.header.biPlanes = 1;
    info.header.biBitCount = BITS_PER_PIXEL;
    info.header.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    int rows = screen ? GetDIBits(screen, bitmap, 0, CAPTURE_H, block, reinterpret_cast<BITMAPINFO*>(&info),
                                  DIB_RGB_COLORS)
                      : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return rows == CAPTURE_H;
}

void post_kill_failure(DWORD error) {
    Util::output().err(KILL_FAILED, int(error));
}

// Terminates the process; false when it could not even be opened (not
// ours to end: the next one may be). A process that was opened but would
// not end is posted, and was found all the same.
bool terminate(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    if (!process) return false;
    if (!TerminateProcess(process, TERMINATED_EXIT_CODE)) post_kill_failure(GetLastError());
    CloseHandle(process);
    return true;
}

}  // namespace

// Called by EnumWindows for each top-level window; FALSE ends the walk.
BOOL CALLBACK enum_window_proc(HWND window, LPARAM context) {
    Window_Search* search = reinterpret_cast<Window_Search*>(context);
    char text[TITLE_BYTES];
    if (GetWindowTextA(window, text, sizeof text) <= 0) return TRUE;
    if (!std::strstr(text, search->title.c_str())) return TRUE;
    if (!GetWindowRect(window, &search->rect)) return TRUE;
    search->found = true;
    return FALSE;
}

std::vector<int> Util::get_window_rect(const std::string& title) {
    Window_Search search{title, RECT{}, false};
    EnumWindows(enum_window_proc, reinterpret_cast<LPARAM>(&search));
    if (!search.found) return NOT_FOUND;
    const RECT& r = search.rect;
    return {int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)};
}

// The rectangle goes to StretchBlt as asked, not cut to the primary screen
// first: the desktop's device context spans every monitor, and a rectangle
// partly off the screens keeps its place and scale in the block. Which
// pixels GDI gives for the part off every screen is its own matter (black
// where it copies nothing).
uint8_t* Util::capture_screen(int x, int y, int* w, int* h) { return capture_screen(x, y, w, h, nullptr, 0); }

uint8_t* Util::capture_screen(int x, int y, int* w, int* h, uint8_t* block, size_t capacity) {
    Block kept(block);  // freed on every way out but a capture
    if (!w || !h) return nullptr;
    HDC screen = desktop().dc;
    if (*w == 0 || *h == 0 || !screen) return nullptr;

    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, CAPTURE_W, CAPTURE_H);
    bool read = false;
    if (memory && bitmap) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        BOOL copied = StretchBlt(memory, 0, 0, CAPTURE_W, CAPTURE_H, screen, x, y, *w, *h, SRCCOPY);
        SelectObject(memory, previous);
        if (copied && capacity < CAPTURE_BYTES) {
            kept.reset();
            kept.reset(static_cast<uint8_t*>(std::malloc(CAPTURE_BYTES)));
        }
        read = copied && kept && read_bitmap(bitmap, kept.get());
    }
    *w = CAPTURE_W;
    *h = CAPTURE_H;
    if (memory) DeleteDC(memory);
    if (bitmap) DeleteObject(bitmap);
    return read ? kept.release() : nullptr;
}

bool Util::kill_live_p2_process() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPALL, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry;
    std::memset(&entry, 0, sizeof entry);
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry)) {
        found = std::wcscmp(entry.szExeFile, DISPLAY_PROCESS) == 0 && terminate(entry.th32ProcessID);
    }
    if (found) Sleep(AFTER_KILL_MS);
    CloseHandle(snapshot);
    return found;
}

void* Util::load_custom_libusb() { return load_library(CUSTOM_LIBUSB); }

void* Util::load_library(const std::string& path) { return reinterpret_cast<void*>(LoadLibraryA(path.c_str())); }

void Util::unload_library(void* library) {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
}

// Windows gives no loader text: every failed lookup counts as a call that is
// not in the library, and is worded so.
void* Util::find_symbol(void* library, const char* name, std::string* loader_error) {
    FARPROC address = library && name ? GetProcAddress(static_cast<HMODULE>(library), name) : nullptr;
    if (!address && loader_error) {
        *loader_error = std::string(name ? name : "") + ": " + SYMBOL_NOT_FOUND + " (error " +
                        std::to_string(GetLastError()) + ")";
    }
    return reinterpret_cast<void*>(address);
}
