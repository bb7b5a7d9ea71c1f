/* Waits until the prefix's server ends it: keeps the Wine prefix warm during a test run. */
#include <windows.h>

int main(void) {
    Sleep(INFINITE);
    return 0;
}
