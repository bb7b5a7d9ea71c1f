// The COM runtime's calls whose failure members must answer: making a string or a list,
// reaching a list's elements, making an error object and naming its source, and making a list
// shorter. Tests put their own in to fail them.
#pragma once
#include <windows.h>
#include <oleauto.h>

namespace qsm::automation {

struct Calls {
    BSTR(WINAPI* allocString)(const OLECHAR* text, UINT length);
    SAFEARRAY*(WINAPI* createArray)(VARTYPE type, UINT dimensions, SAFEARRAYBOUND* bounds);
    HRESULT(WINAPI* accessData)(SAFEARRAY* array, void** data);
    HRESULT(WINAPI* createErrorInfo)(ICreateErrorInfo** info);
    HRESULT(WINAPI* progIdFromClsid)(REFCLSID clsid, LPOLESTR* progId);
    HRESULT(WINAPI* redimArray)(SAFEARRAY* array, SAFEARRAYBOUND* bound);
};

// The runtime's own calls.
const Calls& Own();
// The calls in force: the runtime's own unless a test set others.
const Calls& Runtime();
// A null pointer restores the runtime's own; so does a null call among `calls`, which are
// copied.
void SetRuntimeCalls(const Calls* calls);

// A new list of `count` empty variants, numbered from 0; null when it cannot be made.
SAFEARRAY* NewVariantList(ULONG count);

}  // namespace qsm::automation
