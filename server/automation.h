// The automation runtime's calls whose failure members must answer: making a list, reaching
// its elements, and making an error object. Tests put their own in to fail them.
#pragma once
#include <windows.h>
#include <oleauto.h>

namespace qsm::automation {

struct Calls {
    SAFEARRAY*(WINAPI* createVector)(VARTYPE type, LONG lowerBound, ULONG count);
    HRESULT(WINAPI* accessData)(SAFEARRAY* array, void** data);
    HRESULT(WINAPI* createErrorInfo)(ICreateErrorInfo** info);
};

// The calls in force: the runtime's own unless a test set others.
const Calls& Runtime();
// A null pointer restores the runtime's own.
void SetRuntimeCalls(const Calls* calls);

}  // namespace qsm::automation
