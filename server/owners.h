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

// The one shape of the owners of the platform's allocations and handles: an owner releases
// what it holds through `Release` when it goes or is filled anew, hands it over by move (the
// moved-from owner then holds nothing), and cannot be copied, so that nothing is released
// twice or left behind.
template <class T, void (*Release)(void*)>
class Owned {
public:
    Owned() = default;
    // Takes over `value`.
    explicit Owned(T value) : p_(value) {}
    Owned(Owned&& other) noexcept : p_(other.release()) {}
    Owned& operator=(Owned&& other) noexcept {
        reset(other.release());
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }

    T get() const { return p_; }
    // Releases what is held and gives the place for the platform to fill.
    T* put() {
        reset();
        return &p_;
    }
    // Hands what is held over to the caller; the owner holds nothing.
    T release() { return std::exchange(p_, nullptr); }
    void reset(T value = nullptr) {
        if (p_ && p_ != value) Release(p_);
        p_ = value;
    }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T p_ = nullptr;
};

inline void FreeString(void* s) { SysFreeString(static_cast<BSTR>(s)); }
inline void DestroySafeArray(void* a) { SafeArrayDestroy(static_cast<SAFEARRAY*>(a)); }
inline void FreeCoTaskMem(void* p) { CoTaskMemFree(p); }
inline void FreeLocalMem(void* p) { LocalFree(HLOCAL(p)); }

// An automation string, made from a text through the runtime's allocation.
class Bstr : public Owned<BSTR, FreeString> {
public:
    Bstr() = default;
    explicit Bstr(const wchar_t* text) : Owned(text ? Alloc(text, UINT(wcslen(text))) : nullptr) {}
    explicit Bstr(const std::wstring& text) : Owned(Alloc(text.data(), UINT(text.size()))) {}

private:
    static BSTR Alloc(const wchar_t* text, UINT length) { return automation::Runtime().allocString(text, length); }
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
using SafeArray = Owned<SAFEARRAY*, DestroySafeArray>;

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

    // Keeps the first `length` elements and drops the rest, which were never filled; the
    // elements must have been given up (a list being reached keeps its size). The runtime's
    // result; a list that cannot be made shorter stays as it was.
    HRESULT Shorten(ULONG length) {
        SAFEARRAYBOUND bound{length, 0};
        return automation::Runtime().redimArray(array_.get(), &bound);
    }

    // Gives up the elements; the result is the runtime's (S_OK when they were not reached).
    HRESULT GiveUpElements() {
        if (!reached_) return S_OK;
        reached_ = false;
        return SafeArrayUnaccessData(array_.get());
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
    SafeArray array_;
    VARIANT* elements_ = nullptr;
    bool reached_ = false;
};

// Memory from CoTaskMemAlloc, such as the strings the Task Scheduler hands out.
template <class T>
using CoTaskMem = Owned<T, FreeCoTaskMem>;

// Memory from LocalAlloc, such as security descriptors and FormatMessage texts.
template <class T>
using LocalMem = Owned<T, FreeLocalMem>;

// The text of a BSTR up to its first NUL; an absent string reads as empty.
inline std::wstring TextOf(const wchar_t* s) { return s ? std::wstring(s) : std::wstring(); }

}  // namespace qsm
