// Owners for the automation runtime's allocations: each frees what it holds on every path.
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <wchar.h>
#include <string>
#include <utility>

#include "server/automation.h"
#include "server/out_values.h"

namespace qsm {

// An automation string owned by one holder.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(const wchar_t* text) : s_(text ? Alloc(text, UINT(wcslen(text))) : nullptr) {}
    explicit Bstr(const std::wstring& text) : s_(Alloc(text.data(), UINT(text.size()))) {}
    Bstr(Bstr&& other) noexcept : s_(other.release()) {}
    Bstr& operator=(Bstr&& other) noexcept { reset(other.release()); return *this; }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { reset(); }

    BSTR get() const { return s_; }
    BSTR* put() { reset(); return &s_; }
    BSTR release() { return std::exchange(s_, nullptr); }
    void reset(BSTR s = nullptr) { if (s_) SysFreeString(s_); s_ = s; }
    explicit operator bool() const { return s_ != nullptr; }

private:
    static BSTR Alloc(const wchar_t* text, UINT length) { return automation::Runtime().allocString(text, length); }
    BSTR s_ = nullptr;
};

// A VARIANT that is cleared when its owner goes.
class Variant {
public:
    Variant() { VariantInit(&v_); }
    Variant(Variant&& other) noexcept : v_(other.v_) { VariantInit(&other.v_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { VariantClear(&v_); }

    VARIANT* get() { return &v_; }
    const VARIANT* get() const { return &v_; }
    VARIANT* put() { VariantClear(&v_); return &v_; }
    // Hands the value over to a caller-owned VARIANT.
    void release(VARIANT* out) { *out = v_; VariantInit(&v_); }

private:
    VARIANT v_;
};

// A safe array that is destroyed unless it is released.
class SafeArray {
public:
    SafeArray() = default;
    explicit SafeArray(SAFEARRAY* a) : a_(a) {}
    SafeArray(SafeArray&& other) noexcept : a_(other.release()) {}
    SafeArray(const SafeArray&) = delete;
    SafeArray& operator=(const SafeArray&) = delete;
    ~SafeArray() { if (a_) SafeArrayDestroy(a_); }

    SAFEARRAY* get() const { return a_; }
    SAFEARRAY* release() { return std::exchange(a_, nullptr); }
    explicit operator bool() const { return a_ != nullptr; }

private:
    SAFEARRAY* a_ = nullptr;
};

// A list handed to a script: made with `count` empty variants numbered from 0, its elements
// reached for filling, and handed over as the script's VARIANT. Until it is handed over, the
// elements are given up and the list destroyed on every path, a fault midway included.
class VariantList {
public:
    explicit VariantList(ULONG count) : array_(automation::NewVariantList(count)) {}
    VariantList(const VariantList&) = delete;
    VariantList& operator=(const VariantList&) = delete;
    ~VariantList() { GiveUpElements(); }

    // False when the list could not be made.
    explicit operator bool() const { return bool(array_); }

    // Reaches the elements for filling; the result is the runtime's own.
    HRESULT Access() {
        void* elements = nullptr;
        const HRESULT hr = automation::Runtime().accessData(array_.get(), &elements);
        reached_ = SUCCEEDED(hr);
        elements_ = reached_ ? static_cast<VARIANT*>(elements) : nullptr;
        return hr;
    }

    // Element `index` takes over `text`; a null one reads as the empty text.
    void Put(ULONG index, BSTR text) {
        V_VT(&elements_[index]) = VT_BSTR;
        V_BSTR(&elements_[index]) = text;
    }

    // Hands no list to `out`, which becomes a list without an array, and passes `code` on.
    static HRESULT NoneTo(VARIANT* out, HRESULT code) {
        SetArray(out, nullptr);
        return code;
    }

    // Gives up the elements and hands the list over to `out`; the result is that of giving
    // up the elements.
    HRESULT HandOver(VARIANT* out) {
        const HRESULT hr = GiveUpElements();
        SetArray(out, array_.release());
        return hr;
    }

private:
    HRESULT GiveUpElements() {
        if (!reached_) return S_OK;
        reached_ = false;
        return SafeArrayUnaccessData(array_.get());
    }

    SafeArray array_;
    VARIANT* elements_ = nullptr;
    bool reached_ = false;
};

// Memory or a handle that the platform hands out, given back through `Release` when its
// owner goes or is filled anew.
template <class T, void (*Release)(void*)>
class Owned {
public:
    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { Release(p_); }

    T get() const { return p_; }
    T* put() { Release(p_); p_ = nullptr; return &p_; }

private:
    T p_ = nullptr;
};

inline void FreeCoTaskMem(void* p) { CoTaskMemFree(p); }
inline void FreeLocalMem(void* p) { if (p) LocalFree(HLOCAL(p)); }

// Memory from CoTaskMemAlloc, such as the strings the Task Scheduler hands out.
template <class T>
using CoTaskMem = Owned<T, FreeCoTaskMem>;

// Memory from LocalAlloc, such as security descriptors and FormatMessage texts.
template <class T>
using LocalMem = Owned<T, FreeLocalMem>;

// The text of a BSTR up to its first NUL; an absent string reads as empty.
inline std::wstring TextOf(const wchar_t* s) { return s ? std::wstring(s) : std::wstring(); }

}  // namespace qsm
