/* Keeps the Wine prefix warm during a test run.
 *   qsm_idle --warm   starts the prefix's services, the Task Scheduler's included, and returns
 *   qsm_idle          waits until the prefix's server ends it
 * Started with its output going nowhere, so that the long-lived processes of the prefix hold no
 * pipe of a test runner open. */
#include <windows.h>
#include <objbase.h>
#include <mstask.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc > 1 && strcmp(argv[1], "--warm") == 0) {
        ITaskScheduler* scheduler = NULL;
        CoInitialize(NULL);
        if (SUCCEEDED(CoCreateInstance(&CLSID_CTaskScheduler, NULL, CLSCTX_INPROC_SERVER,
                                       &IID_ITaskScheduler, (void**)&scheduler)))
            scheduler->lpVtbl->Release(scheduler);
        CoUninitialize();
        return 0;
    }
    Sleep(INFINITE);
    return 0;
}
