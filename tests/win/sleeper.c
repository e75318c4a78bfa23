/* A program that only waits, to be copied under the display process's name.
   Built as a GUI program, so it needs no console. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command, int show) {
    Sleep(60000);
    return 0;
}
