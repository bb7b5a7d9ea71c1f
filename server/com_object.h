// The frame shared by JobScheduler, Job and Schedule: IUnknown with aggregation, IDispatch
// through the type library, ISupportErrorInfo and the module lock count. A class derives
// from DualObject and writes only its members.
#pragma once
#include <windows.h>
#include <oaidl.h>

#include <new>
#include <utility>

#include "server/failure.h"
#include "server/module.h"
#include "server/type_info.h"

namespace qsm {

template <class Derived, class Interface, const IID* Iid>
class DualObject : public Interface, public ISupportErrorInfo {
public:
    // Makes an object with reference count 0 and gives the caller `riid` with the first
    // reference. With an outer object only IUnknown may be asked for (aggregation).
    template <class... Args>
    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv, Args&&... args) {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
        Derived* object = new (std::nothrow) Derived(std::forward<Args>(args)...);
        if (!object) return E_OUTOFMEMORY;
        object->outer_ = outer;
        object->refs_ = 1;  // keeps the object alive while it is asked for riid
        const HRESULT hr = outer ? object->inner_.QueryInterface(riid, ppv)
                                 : object->QueryOwnInterface(riid, ppv);
        object->ReleaseOwn();
        return hr;
    }

    // Typed form for the members that hand out objects.
    template <class... Args>
    static HRESULT New(Interface** out, Args&&... args) {
        return Create(nullptr, *Iid, reinterpret_cast<void**>(out), std::forward<Args>(args)...);
    }

    // IUnknown: an aggregated object delegates to its outer object.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        return outer_ ? outer_->QueryInterface(riid, ppv) : QueryOwnInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return outer_ ? outer_->AddRef() : ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        return outer_ ? outer_->Release() : ReleaseOwn();
    }

    // IDispatch, driven by the registered type library.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID lcid, ITypeInfo** typeInfo) override {
        return GetInterfaceTypeInfo(*Iid, lcid, typeInfo);
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID lcid,
                               DISPID* ids) override {
        if (!ids || (count && !names)) return E_POINTER;
        ITypeInfo* typeInfo = nullptr;
        RETURN_IF_FAILED(GetInterfaceTypeInfo(*Iid, lcid, &typeInfo));
        const HRESULT result = DispGetIDsOfNames(typeInfo, names, count, ids);
        typeInfo->Release();
        return result;
    }
    STDMETHODIMP Invoke(DISPID member, REFIID, LCID lcid, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO* exception, UINT* argError) override {
        return InvokeThroughTypeInfo(*Iid, static_cast<Interface*>(this), member, lcid, flags,
                                     params, result, exception, argError);
    }

    // ISupportErrorInfo: only the class's own dual interface reports errors.
    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override {
        return IsEqualIID(riid, *Iid) ? S_OK : S_FALSE;
    }

protected:
    DualObject() { LockModule(); }
    virtual ~DualObject() { UnlockModule(); }

private:
    HRESULT QueryOwnInterface(REFIID riid, void** ppv) {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, *Iid)) {
            *ppv = static_cast<Interface*>(this);
        } else if (IsEqualIID(riid, IID_ISupportErrorInfo)) {
            *ppv = static_cast<ISupportErrorInfo*>(this);
        } else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

    ULONG ReleaseOwn() {
        const ULONG count = --refs_;
        if (count == 0) delete this;
        return count;
    }

    // The aggregate's own IUnknown: the identity the outer object holds.
    struct Inner final : IUnknown {
        explicit Inner(DualObject* self) : self(self) {}
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
            if (!ppv) return E_POINTER;
            if (!IsEqualIID(riid, IID_IUnknown)) return self->QueryOwnInterface(riid, ppv);
            *ppv = this;
            AddRef();
            return S_OK;
        }
        STDMETHODIMP_(ULONG) AddRef() override { return ++self->refs_; }
        STDMETHODIMP_(ULONG) Release() override { return self->ReleaseOwn(); }
        DualObject* self;
    };

    Inner inner_{this};
    IUnknown* outer_ = nullptr;
    ULONG refs_ = 0;
};

}  // namespace qsm
