// A client in a multithreaded apartment, built in either width. The server's class lives in
// single-threaded apartments, so COM creates it in an apartment of its own and hands this
// client a proxy, which it builds from the interface's keys and type library as registered
// for this width. Prints what creating a JobScheduler and calling it answered, and exits 0
// only when both succeeded.
#include <windows.h>

#include <cstdio>

#include "QuarnelScheduleMgr.h"

int main() {
    HRESULT created = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HRESULT called = E_UNEXPECTED;
    if (SUCCEEDED(created)) {
        IJobScheduler* scheduler = nullptr;
        created = CoCreateInstance(CLSID_JobScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_IJobScheduler,
                                   reinterpret_cast<void**>(&scheduler));
        if (SUCCEEDED(created)) {
            BSTR computer = nullptr;
            called = scheduler->get_ComputerName(&computer);
            SysFreeString(computer);
            scheduler->Release();
        }
        CoUninitialize();
    }
    std::printf("created 0x%08lX called 0x%08lX\n", static_cast<unsigned long>(created),
                static_cast<unsigned long>(called));
    return SUCCEEDED(created) && SUCCEEDED(called) ? 0 : 1;
}
