/*
 * Hands creation requests to the stored creator function and ties outside references on the class
 * object to the module lock count.
 */
#include "server/class_factory.h"

namespace qsm {

STDMETHODIMP ClassFactory::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) ClassFactory::AddRef() {
    Guard guard(lock_);
    // Only the step from 1 to 2 locks the module; a third reference adds no lock, and Release
    // undoes it on the step from 2 to 1.
    if (++refs_ == 2) LockModule();
    return refs_;
}

STDMETHODIMP_(ULONG) ClassFactory::Release() {
    ULONG count;
    {
        Guard guard(lock_);
        count = --refs_;
        if (count == 1) UnlockModule();
    }
    // The guard's scope must end first, since lock_ is destroyed with the object.
    if (count == 0) delete this;
    return count;
}

STDMETHODIMP ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    return creator_(outer, riid, ppv);
}

STDMETHODIMP ClassFactory::LockServer(BOOL lock) {
    if (lock) LockModule();
    else UnlockModule();
    return S_OK;
}

}  // namespace qsm
