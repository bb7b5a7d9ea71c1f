// A program for tasks that tests start and stop: it waits, and ends by itself after a minute
// so that nothing is left behind if a test cannot stop it.
#include <windows.h>

int main() {
    Sleep(60000);
    return 0;
}
