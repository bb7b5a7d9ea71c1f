#include "server/type_info.h"

#include <oleauto.h>
#include <wrl/client.h>

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "QuarnelScheduleMgr.h"
#include "server/activation_context.h"
#include "server/barrier.h"
#include "server/failure.h"
#include "server/module.h"
#include "server/owners.h"

namespace qsm {
namespace {

using Microsoft::WRL::ComPtr;

// What an omitted optional parameter becomes.
enum class NotGiven : unsigned char { Required, NullString, Zero };

struct ParamRule {
    NotGiven notGiven;
    bool out;  // an [out] VARIANT*
};

struct MemberParams {
    MEMBERID member;
    INVOKEKIND kind;
    std::vector<ParamRule> params;  // in declaration order, without the retval
};

// A description is loaded once, under TypeInfoLock, and then read without the lock: the
// pointer is stored (release) after the members are read, so a caller that finds it set
// (acquire) sees them complete.
struct CachedInterface {
    const IID* iid;
    std::atomic<ITypeInfo*> typeInfo{nullptr};
    std::vector<MemberParams> members;
};

CachedInterface g_cache[] = {{&IID_IJobScheduler}, {&IID_IJob}, {&IID_ISchedule}};

CachedInterface* Find(REFIID iid) {
    for (auto& entry : g_cache)
        if (IsEqualIID(*entry.iid, iid)) return &entry;
    return nullptr;
}

NotGiven NotGivenFor(const ELEMDESC& param) {
    if (!(param.paramdesc.wParamFlags & PARAMFLAG_FOPT)) return NotGiven::Required;
    return param.tdesc.vt == VT_BSTR ? NotGiven::NullString : NotGiven::Zero;
}

std::vector<MemberParams> ReadMembers(ITypeInfo* typeInfo) {
    std::vector<MemberParams> members;
    TYPEATTR* attr = nullptr;
    if (FAILED(typeInfo->GetTypeAttr(&attr))) return members;
    const WORD count = attr->cFuncs;
    typeInfo->ReleaseTypeAttr(attr);
    for (WORD i = 0; i < count; ++i) {
        FUNCDESC* func = nullptr;
        if (FAILED(typeInfo->GetFuncDesc(i, &func))) continue;
        MemberParams member{func->memid, func->invkind, {}};
        for (SHORT p = 0; p < func->cParams; ++p) {
            const ELEMDESC& param = func->lprgelemdescParam[p];
            if (param.paramdesc.wParamFlags & PARAMFLAG_FRETVAL) continue;
            member.params.push_back({NotGivenFor(param), (param.paramdesc.wParamFlags & PARAMFLAG_FOUT) != 0});
        }
        typeInfo->ReleaseFuncDesc(func);
        members.push_back(std::move(member));
    }
    return members;
}

void ReleaseCached(void* data) {
    auto* entry = static_cast<CachedInterface*>(data);
    if (ITypeInfo* typeInfo = entry->typeInfo.exchange(nullptr)) typeInfo->Release();
    entry->members.clear();
}

// The library by LIBID and version, as the registry or the context the module was loaded in
// (a client's manifest) describes it.
HRESULT LoadRegisteredLibrary(LCID lcid, ITypeLib** library) {
    InLoadingContext context;
    return LoadRegTypeLib(LIBID_QUARNELSCHEDULEMGR, 1, 3, lcid, library);
}

// The entry's description, loaded from the registered library by the first caller.
HRESULT LoadCached(CachedInterface& entry, LCID lcid, ITypeInfo*& loaded) {
    Guard guard(TypeInfoLock());
    loaded = entry.typeInfo.load(std::memory_order_relaxed);  // the lock orders the writes
    if (loaded) return S_OK;
    ComPtr<ITypeLib> library;
    RETURN_IF_FAILED(LoadRegisteredLibrary(lcid, &library));
    ComPtr<ITypeInfo> typeInfo;
    RETURN_IF_FAILED(library->GetTypeInfoOfGuid(*entry.iid, &typeInfo));
    entry.members = ReadMembers(typeInfo.Get());
    loaded = typeInfo.Detach();
    entry.typeInfo.store(loaded, std::memory_order_release);
    AddTermFunc(ReleaseCached, &entry);
    return S_OK;
}

const MemberParams* FindMember(const CachedInterface& entry, DISPID member, WORD flags) {
    for (const auto& m : entry.members)
        if (m.member == member && (m.kind & flags)) return &m;
    return nullptr;
}

// Some late-binding clients send every put of a variant variable as a put by reference: for a
// property with a plain put and no put by reference, that is the plain put.
WORD PutForPutByReference(const CachedInterface& entry, DISPID member, WORD flags) {
    if (!(flags & DISPATCH_PROPERTYPUTREF) || FindMember(entry, member, DISPATCH_PROPERTYPUTREF) ||
        !FindMember(entry, member, DISPATCH_PROPERTYPUT))
        return flags;
    return WORD((flags & ~DISPATCH_PROPERTYPUTREF) | DISPATCH_PROPERTYPUT);
}

// Some script engines call a property with arguments (`Job(name)`) as a method alone: for a
// property get that takes arguments, with no method of the same DISPID, that is the get.
WORD GetForMethodCall(const CachedInterface& entry, DISPID member, WORD flags) {
    if (flags != DISPATCH_METHOD || FindMember(entry, member, DISPATCH_METHOD)) return flags;
    const MemberParams* get = FindMember(entry, member, DISPATCH_PROPERTYGET);
    return get && !get->params.empty() ? WORD(DISPATCH_PROPERTYGET) : flags;
}

VARIANT NotGivenValue(NotGiven kind) {
    VARIANT v;
    VariantInit(&v);
    if (kind == NotGiven::NullString) {
        V_VT(&v) = VT_BSTR;
        V_BSTR(&v) = nullptr;
    } else {
        V_VT(&v) = VT_I4;
        V_I4(&v) = 0;
    }
    return v;
}

bool IsOmissionMarker(const VARIANT& v) {
    return V_VT(&v) == VT_ERROR && V_ERROR(&v) == DISP_E_PARAMNOTFOUND;
}

// The omission marker, by value or through a variant reference (a library that passes every
// variant by reference leaves an argument out that way).
bool IsOmitted(const VARIANT& v) {
    if (V_VT(&v) == (VT_BYREF | VT_VARIANT)) return V_VARIANTREF(&v) && IsOmissionMarker(*V_VARIANTREF(&v));
    return IsOmissionMarker(v);
}

VARIANT Omission() {
    VARIANT v;
    V_VT(&v) = VT_ERROR;
    V_ERROR(&v) = DISP_E_PARAMNOTFOUND;
    return v;
}

// Where a value of a variant type lies behind a typed reference, and in a VARIANT: its bytes
// after `skip` (a DECIMAL's first two are the type of a variant it may sit in). A size of 0:
// no value is written back to such a type.
struct ValueLayout {
    size_t skip, size;
};

ValueLayout LayoutOf(VARTYPE type) {
    if (type & VT_ARRAY) return {0, sizeof(SAFEARRAY*)};
    switch (type) {
    case VT_I1: case VT_UI1: return {0, 1};
    case VT_I2: case VT_UI2: case VT_BOOL: return {0, 2};
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return {0, 4};
    case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE: return {0, 8};
    case VT_BSTR: case VT_DISPATCH: case VT_UNKNOWN: return {0, sizeof(void*)};
    case VT_DECIMAL: return {sizeof(USHORT), sizeof(DECIMAL) - sizeof(USHORT)};
    default: return {0, 0};
    }
}

BYTE* ValueIn(VARIANT& v, VARTYPE type) {
    return type == VT_DECIMAL ? reinterpret_cast<BYTE*>(&V_DECIMAL(&v)) : reinterpret_cast<BYTE*>(&V_BYREF(&v));
}

// Writes `value`, of the reference's type, into the caller's variable behind a typed reference;
// the variable gives up what it held, and takes `value` over.
void StoreThrough(const VARIANT& ref, Variant& value) {
    const VARTYPE type = V_VT(&ref) & ~VT_BYREF;
    const ValueLayout layout = LayoutOf(type);
    BYTE* target = static_cast<BYTE*>(V_BYREF(&ref)) + layout.skip;
    Variant held;
    V_VT(held.get()) = type;
    memcpy(ValueIn(*held.get(), type) + layout.skip, target, layout.size);
    memcpy(target, ValueIn(*value.get(), type) + layout.skip, layout.size);
    V_VT(value.get()) = VT_EMPTY;
}

// Variables of the server's own that stand in for [out] arguments of the caller during one
// call, cleared when the call is over. A call of `arguments` arguments needs one at most for
// each; they are allocated with the first.
class OutPlaces {
public:
    explicit OutPlaces(size_t arguments) : arguments_(arguments) {}

    // A reference to a new empty variable, whose result is discarded.
    VARIANT NewReference() {
        if (places_.empty()) places_.reserve(arguments_);  // the places never move
        places_.emplace_back();
        VARIANT ref;
        V_VT(&ref) = VT_BYREF | VT_VARIANT;
        V_VARIANTREF(&ref) = places_.back().get();
        return ref;
    }

    // A reference to a new variable holding what the caller's typed variable holds;
    // WriteBack gives that variable the result. `index` is the argument's place in rgvarg.
    VARIANT StandInFor(const VARIANT& typedRef, UINT index) {
        VARIANT ref = NewReference();
        if (FAILED(VariantCopyInd(V_VARIANTREF(&ref), const_cast<VARIANT*>(&typedRef))))
            VariantInit(V_VARIANTREF(&ref));
        typed_.push_back({V_VARIANTREF(&ref), &typedRef, index});
        return ref;
    }

    // After a successful call: every typed variable gets what the member wrote in its stand-in,
    // converted to the variable's type; when one cannot take it, none is written.
    HRESULT WriteBack(UINT* argError) {
        std::vector<Variant> values(typed_.size());
        for (size_t k = 0; k < typed_.size(); ++k) {
            const VARTYPE type = V_VT(typed_[k].callers) & ~VT_BYREF;
            const HRESULT hr = LayoutOf(type).size ? VariantChangeType(values[k].get(), typed_[k].place, 0, type)
                                                   : DISP_E_TYPEMISMATCH;
            if (hr == E_OUTOFMEMORY) return hr;
            if (FAILED(hr)) {
                if (argError) *argError = typed_[k].index;
                return DISP_E_TYPEMISMATCH;
            }
        }
        for (size_t k = 0; k < typed_.size(); ++k) StoreThrough(*typed_[k].callers, values[k]);
        return S_OK;
    }

private:
    struct Typed {
        VARIANT* place;
        const VARIANT* callers;
        UINT index;
    };
    size_t arguments_;
    std::vector<Variant> places_;
    std::vector<Typed> typed_;
};

// What the type description is handed for the caller's argument of a parameter, `index` its
// place in rgvarg. An [out] parameter given by value gets a place of the server's own, and
// what the member writes there is discarded: the type description would otherwise write the
// result back into the variant it was handed, releasing first what the caller passed and
// still owns. A typed variable by reference gets a stand-in, since the member writes a
// variant (the type description would drop what it wrote); a typed reference to nothing is
// handed over as a variant reference to nothing. An [out] parameter is never optional: a
// variable of the caller's that holds the omission marker is emptied and handed over as any
// other. For the other parameters, an omission passed by reference is handed over as the
// omission by value.
VARIANT HandOver(const ParamRule& rule, const VARIANT& arg, UINT index, OutPlaces& places) {
    if (rule.out && !(V_VT(&arg) & VT_BYREF)) return places.NewReference();
    if (rule.out && V_VT(&arg) != (VT_BYREF | VT_VARIANT)) {
        if (V_BYREF(&arg)) return places.StandInFor(arg, index);
        VARIANT none;
        V_VT(&none) = VT_BYREF | VT_VARIANT;
        V_VARIANTREF(&none) = nullptr;
        return none;
    }
    if (rule.out) {
        if (IsOmitted(arg)) VariantInit(V_VARIANTREF(&arg));
        return arg;
    }
    if (IsOmitted(arg)) return rule.notGiven == NotGiven::Required ? Omission() : NotGivenValue(rule.notGiven);
    return arg;
}

// Calls the member with the arguments as handed over, and completes the typed variables.
HRESULT InvokeHandedOver(ITypeInfo* typeInfo, void* object, DISPID member, WORD flags, std::vector<VARIANT>& args,
                         OutPlaces& places, VARIANT* result, EXCEPINFO* exception, UINT* argError) {
    DISPPARAMS filled{args.data(), nullptr, UINT(args.size()), 0};
    RETURN_IF_FAILED(typeInfo->Invoke(object, member, flags, &filled, result, exception, argError));
    const HRESULT written = places.WriteBack(argError);
    if (FAILED(written) && result) VariantClear(result);  // a failed call hands out no result
    return written;
}

// Named arguments (a parameter's DISPID is its place in the declaration) are put in their
// places and the call is made positionally, so that an optional argument left out arrives as
// "not given" here too; the type description would hand the member the omission marker as a
// string pointer.
HRESULT InvokeWithNamedArguments(ITypeInfo* typeInfo, void* object, DISPID member, WORD flags,
                                 const MemberParams& found, const DISPPARAMS& params,
                                 VARIANT* result, EXCEPINFO* exception, UINT* argError) {
    if (!params.rgdispidNamedArgs || (params.cArgs && !params.rgvarg) ||
        params.cNamedArgs > params.cArgs)
        return DISP_E_BADPARAMCOUNT;
    const UINT declared = UINT(found.params.size());
    const UINT positional = params.cArgs - params.cNamedArgs;
    if (positional > declared) return DISP_E_BADPARAMCOUNT;

    std::vector<const VARIANT*> byPosition(declared, nullptr);
    for (UINT k = 0; k < positional; ++k) byPosition[k] = &params.rgvarg[params.cArgs - 1 - k];
    for (UINT i = 0; i < params.cNamedArgs; ++i) {
        const DISPID id = params.rgdispidNamedArgs[i];
        if (id < 0 || UINT(id) >= declared || byPosition[id]) {
            if (argError) *argError = i;
            return DISP_E_PARAMNOTFOUND;
        }
        byPosition[id] = &params.rgvarg[i];
    }

    std::vector<VARIANT> args(declared);  // last-first, as DISPPARAMS holds them
    OutPlaces places(args.size());
    for (UINT position = 0; position < declared; ++position) {
        const ParamRule& rule = found.params[position];
        const VARIANT* arg = byPosition[position];
        if (!arg && rule.notGiven == NotGiven::Required) return DISP_E_PARAMNOTOPTIONAL;
        args[declared - 1 - position] =
            arg ? HandOver(rule, *arg, UINT(arg - params.rgvarg), places) : NotGivenValue(rule.notGiven);
    }
    return InvokeHandedOver(typeInfo, object, member, flags, args, places, result, exception, argError);
}

// A call of `member` through the type description: the arguments as the member takes them,
// and the typed variables completed after it.
HRESULT InvokeMember(REFIID iid, void* object, DISPID member, LCID lcid, WORD flags,
                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argError) {
    ComPtr<ITypeInfo> typeInfo;
    RETURN_IF_FAILED(GetInterfaceTypeInfo(iid, lcid, &typeInfo));
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (!params) params = &none;
    flags = GetForMethodCall(*Find(iid), member, PutForPutByReference(*Find(iid), member, flags));
    const MemberParams* found = FindMember(*Find(iid), member, flags);
    // The value of a property put is its one named argument; a put has nothing optional.
    const bool putValue = params->cNamedArgs == 1 && params->rgdispidNamedArgs &&
                          params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
    if (!found || putValue)
        return typeInfo->Invoke(object, member, flags, params, result, exception, argError);
    if (params->cNamedArgs > 0)
        return InvokeWithNamedArguments(typeInfo.Get(), object, member, flags, *found, *params, result,
                                        exception, argError);

    // Positional arguments arrive last-first; omitted trailing ones are added in front, unless
    // one of them is required: that call is left for the type description to refuse.
    const UINT given = params->cArgs;
    const UINT declared = UINT(found->params.size());
    UINT total = given < declared ? declared : given;
    for (UINT position = given; position < declared; ++position)
        if (found->params[position].notGiven == NotGiven::Required) total = given;
    std::vector<VARIANT> args(total);
    OutPlaces places(args.size());
    for (UINT i = 0; i < total; ++i) {
        const UINT position = total - 1 - i;  // declaration index of args[i]
        const ParamRule rule = position < declared ? found->params[position] : ParamRule{NotGiven::Required, false};
        if (position >= given) {
            args[i] = NotGivenValue(rule.notGiven);
            continue;
        }
        const UINT index = given - 1 - position;  // its place in rgvarg
        args[i] = HandOver(rule, params->rgvarg[index], index, places);
    }
    return InvokeHandedOver(typeInfo.Get(), object, member, flags, args, places, result, exception, argError);
}

}  // namespace

// Both run what a script calls; running out of memory there answers E_OUTOFMEMORY rather than
// throwing into the caller.
HRESULT GetInterfaceTypeInfo(REFIID iid, LCID lcid, ITypeInfo** typeInfo) {
    return OutOfMemoryUnreported([&]() -> HRESULT {
        if (!typeInfo) return E_POINTER;
        *typeInfo = nullptr;
        CachedInterface* entry = Find(iid);
        if (!entry) return E_NOINTERFACE;
        ITypeInfo* cached = entry->typeInfo.load(std::memory_order_acquire);
        if (!cached) RETURN_IF_FAILED(LoadCached(*entry, lcid, cached));
        cached->AddRef();
        *typeInfo = cached;
        return S_OK;
    });
}

HRESULT InvokeThroughTypeInfo(REFIID iid, void* object, DISPID member, LCID lcid, WORD flags,
                              DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                              UINT* argError) {
    return OutOfMemoryUnreported([&] {
        return InvokeMember(iid, object, member, lcid, flags, params, result, exception, argError);
    });
}

}  // namespace qsm
