// Calling the members of the three interfaces the way a script does: the member's name
// through GetIDsOfNames, then IDispatch::Invoke with the flags a script uses, arguments given
// as variants, [out] arguments as references to the caller's variables.
#pragma once
#include <windows.h>
#include <oleauto.h>

#include <wrl/client.h>

#include <deque>
#include <string>
#include <vector>

namespace sweep {

using Microsoft::WRL::ComPtr;

enum class ParamKind { Text, Number, Out };

struct Param {
    std::wstring name;  // empty for the value of a property put
    ParamKind kind;
    bool optional;
};

struct Member {
    std::wstring iface, name;
    MEMBERID id;
    INVOKEKIND kind;
    std::vector<Param> params;  // in declaration order, without the retval
    bool hasRetval;
    std::wstring Label() const {
        std::wstring label = iface + L"." + name;
        if (kind == INVOKE_PROPERTYGET) label += L" get";
        if (kind == INVOKE_PROPERTYPUT) label += L" put";
        return label;
    }
};

// The members of an object's dual interface as its own type description lists them.
inline std::vector<Member> MembersOf(IDispatch* object, const std::wstring& iface) {
    std::vector<Member> members;
    ComPtr<ITypeInfo> info;
    if (FAILED(object->GetTypeInfo(0, 0, &info))) return members;
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr))) return members;
    for (UINT i = 0; i < attr->cFuncs; ++i) {
        FUNCDESC* func = nullptr;
        if (FAILED(info->GetFuncDesc(i, &func))) continue;
        if (!(func->wFuncFlags & FUNCFLAG_FRESTRICTED)) {
            BSTR names[16] = {};
            UINT count = 0;
            info->GetNames(func->memid, names, 16, &count);
            Member member{iface, names[0] ? names[0] : L"", func->memid, func->invkind, {}, false};
            for (SHORT p = 0; p < func->cParams; ++p) {
                const ELEMDESC& e = func->lprgelemdescParam[p];
                const USHORT flags = e.paramdesc.wParamFlags;
                if (flags & PARAMFLAG_FRETVAL) {
                    member.hasRetval = true;
                    continue;
                }
                Param param;
                param.name = UINT(p + 1) < count && names[p + 1] ? names[p + 1] : L"";
                param.optional = flags & PARAMFLAG_FOPT;
                if (flags & PARAMFLAG_FOUT) param.kind = ParamKind::Out;
                else if (e.tdesc.vt == VT_BSTR) param.kind = ParamKind::Text;
                else param.kind = ParamKind::Number;  // long and the enumerations
                member.params.push_back(param);
            }
            for (UINT n = 0; n < count; ++n) SysFreeString(names[n]);
            members.push_back(std::move(member));
        }
        info->ReleaseFuncDesc(func);
    }
    info->ReleaseTypeAttr(attr);
    return members;
}

// One late-bound call: its arguments in call order, each owned by the call.
class Call {
public:
    Call() = default;
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    ~Call() {
        for (auto& v : args_) VariantClear(&v);
        for (auto& v : targets_) VariantClear(&v);
        VariantClear(&result);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
    }

    // Takes ownership of `value`.
    void Add(VARIANT value) { args_.push_back(value); }
    // A reference to a variable of the caller's, holding `initial` (owned by the call).
    VARIANT* AddReference(VARIANT initial) {
        targets_.push_back(initial);
        VARIANT ref;
        VariantInit(&ref);
        V_VT(&ref) = VT_BYREF | VT_VARIANT;
        V_VARIANTREF(&ref) = &targets_.back();
        args_.push_back(ref);
        return &targets_.back();
    }
    // A reference typed as `initial` (VT_I4|VT_BYREF, VT_BSTR|VT_BYREF, ...) to a variable of
    // the caller's holding it, as binding libraries of other languages pass a typed variable.
    VARIANT* AddTypedReference(VARIANT initial) {
        targets_.push_back(initial);
        VARIANT ref;
        VariantInit(&ref);
        V_VT(&ref) = V_VT(&initial) | VT_BYREF;
        V_BYREF(&ref) = &V_I4(&targets_.back());  // where every value but a DECIMAL starts
        args_.push_back(ref);
        return &targets_.back();
    }
    size_t Count() const { return args_.size(); }
    // Argument `i` in call order, as the caller holds it.
    const VARIANT& Argument(size_t i) const { return args_[i]; }

    // GetIDsOfNames, then Invoke with the flags a script uses for the member's kind.
    HRESULT Invoke(IDispatch* object, const Member& member) {
        LPOLESTR name = const_cast<LPOLESTR>(member.name.c_str());
        DISPID id = DISPID_UNKNOWN;
        HRESULT hr = object->GetIDsOfNames(IID_NULL, &name, 1, 0, &id);
        if (FAILED(hr)) return hr;
        if (id != member.id) return E_UNEXPECTED;
        std::vector<VARIANT> reversed(args_.rbegin(), args_.rend());
        DISPID putId = DISPID_PROPERTYPUT;
        DISPPARAMS params{reversed.data(), nullptr, UINT(reversed.size()), 0};
        WORD flags = DISPATCH_METHOD;
        if (member.kind == INVOKE_PROPERTYPUT || putByReference) {
            flags = putByReference ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT;
            if (!reversed.empty()) {  // the value of a put is the named argument
                params.rgdispidNamedArgs = &putId;
                params.cNamedArgs = 1;
            }
        } else if (member.kind == INVOKE_PROPERTYGET || member.hasRetval) {
            flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;  // x = o.Member(...)
        }
        if (methodAlone) flags = DISPATCH_METHOD;
        return object->Invoke(id, IID_NULL, 0, flags, &params, noResult ? nullptr : &result, &exception,
                              &argError);
    }

    VARIANT result{};
    EXCEPINFO exception{};
    UINT argError = UINT(-1);
    bool noResult = false;  // a statement call (o.Member args) asks for no result
    // A put as some late-binding clients send every put of a variant: DISPATCH_PROPERTYPUTREF,
    // whatever the member is.
    bool putByReference = false;
    // A call as JScript makes every o.Member(...): DISPATCH_METHOD alone, properties with
    // arguments included.
    bool methodAlone = false;

private:
    std::vector<VARIANT> args_;
    std::deque<VARIANT> targets_;  // stable addresses for the references
};

inline VARIANT Text(const std::wstring& text) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocStringLen(text.data(), UINT(text.size()));
    return v;
}

inline VARIANT NullText() {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = nullptr;
    return v;
}

inline VARIANT Number(LONG n) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = n;
    return v;
}

inline VARIANT Real(double d) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_R8;
    V_R8(&v) = d;
    return v;
}

inline VARIANT OfType(VARTYPE vt) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = vt;
    return v;
}

inline VARIANT Omitted() {
    VARIANT v = OfType(VT_ERROR);
    V_ERROR(&v) = DISP_E_PARAMNOTFOUND;
    return v;
}

inline VARIANT Object(IDispatch* object) {
    VARIANT v = OfType(VT_DISPATCH);
    object->AddRef();
    V_DISPATCH(&v) = object;
    return v;
}

// An array of two strings, as a script's Array("a", "b").
inline VARIANT List() {
    VARIANT v = OfType(VT_ARRAY | VT_VARIANT);
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    for (LONG i = 0; i < 2; ++i) {
        VARIANT item = Text(i ? L"b" : L"a");
        SafeArrayPutElement(array, &i, &item);
        VariantClear(&item);
    }
    V_ARRAY(&v) = array;
    return v;
}

// The clear answers a late-bound caller may get for bad input: the dispatch layer's own
// refusals, and the member's failure (DISP_E_EXCEPTION carrying its code).
inline bool IsClearDispatchAnswer(HRESULT hr) {
    switch (hr) {
        case DISP_E_TYPEMISMATCH:
        case DISP_E_BADPARAMCOUNT:
        case DISP_E_PARAMNOTOPTIONAL:
        case DISP_E_OVERFLOW:
        case DISP_E_BADVARTYPE:
        case DISP_E_PARAMNOTFOUND:
        case DISP_E_NOTACOLLECTION:  // arguments given to a property that takes none
        case DISP_E_EXCEPTION: return true;
        default: return SUCCEEDED(hr);
    }
}

}  // namespace sweep
