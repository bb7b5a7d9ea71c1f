// The class object of a creatable class: IClassFactory over a creator function.
#pragma once
#include <windows.h>
#include <unknwn.h>

#include "server/module.h"

namespace qsm {

class ClassFactory final : public IClassFactory {
public:
    using Creator = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);
    explicit ClassFactory(Creator creator) : creator_(creator) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    // A reference beyond the class table's own (1 to 2) counts in the module lock count.
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL lock) override;

private:
    ~ClassFactory() = default;
    Creator creator_;
    Lock lock_;
    ULONG refs_ = 1;  // the class table's reference
};

}  // namespace qsm
