// Reading the call forms back from the type library: what a script writes and what a C++
// client declares follow from each member's kind, parameter flags, types and names.
#include "tools/reference/reference_forms.h"

#include <oleauto.h>
#include <wrl/client.h>

#include "server/owners.h"

namespace qsm::reference {
namespace {

using Microsoft::WRL::ComPtr;

// The page wraps a signature longer than this after a parameter.
constexpr size_t kSignatureWidth = 100;

// The descriptions a type description hands out, given back on every path.
class TypeAttr {
public:
    explicit TypeAttr(ITypeInfo* info) : info_(info) {
        if (FAILED(info_->GetTypeAttr(&attr_))) attr_ = nullptr;
    }
    TypeAttr(const TypeAttr&) = delete;
    TypeAttr& operator=(const TypeAttr&) = delete;
    ~TypeAttr() { if (attr_) info_->ReleaseTypeAttr(attr_); }
    const TYPEATTR* operator->() const { return attr_; }
    explicit operator bool() const { return attr_ != nullptr; }

private:
    ITypeInfo* info_;
    TYPEATTR* attr_ = nullptr;
};

class FuncDesc {
public:
    FuncDesc(ITypeInfo* info, UINT index) : info_(info) {
        if (FAILED(info_->GetFuncDesc(index, &desc_))) desc_ = nullptr;
    }
    FuncDesc(const FuncDesc&) = delete;
    FuncDesc& operator=(const FuncDesc&) = delete;
    ~FuncDesc() { if (desc_) info_->ReleaseFuncDesc(desc_); }
    const FUNCDESC* operator->() const { return desc_; }
    explicit operator bool() const { return desc_ != nullptr; }

private:
    ITypeInfo* info_;
    FUNCDESC* desc_ = nullptr;
};

class VarDesc {
public:
    VarDesc(ITypeInfo* info, UINT index) : info_(info) {
        if (FAILED(info_->GetVarDesc(index, &desc_))) desc_ = nullptr;
    }
    VarDesc(const VarDesc&) = delete;
    VarDesc& operator=(const VarDesc&) = delete;
    ~VarDesc() { if (desc_) info_->ReleaseVarDesc(desc_); }
    const VARDESC* operator->() const { return desc_; }
    explicit operator bool() const { return desc_ != nullptr; }

private:
    ITypeInfo* info_;
    VARDESC* desc_ = nullptr;
};

std::string Utf8(const wchar_t* text) {
    if (!text || !*text) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 1), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(out.size() - 1);  // the terminator
    return out;
}

std::string NameOf(ITypeInfo* info, MEMBERID member = MEMBERID_NIL) {
    Bstr name;
    info->GetDocumentation(member, name.put(), nullptr, nullptr, nullptr);
    return Utf8(name.get());
}

// The member's name and its parameters' names, as the library answers for the member id.
std::vector<std::string> NamesOf(ITypeInfo* info, MEMBERID member) {
    BSTR names[32] = {};
    UINT count = 0;
    info->GetNames(member, names, 32, &count);
    std::vector<std::string> out;
    for (UINT i = 0; i < count; ++i) {
        out.push_back(Utf8(names[i]));
        SysFreeString(names[i]);
    }
    return out;
}

TYPEKIND KindOfReferenced(ITypeInfo* info, HREFTYPE ref) {
    ComPtr<ITypeInfo> referenced;
    if (FAILED(info->GetRefTypeInfo(ref, &referenced))) return TKIND_MAX;
    TypeAttr attr(referenced.Get());
    return attr ? attr->typekind : TKIND_MAX;
}

std::string TypeText(ITypeInfo* info, const TYPEDESC& type) {
    switch (type.vt) {
        case VT_BSTR: return "BSTR";
        case VT_I4: return "LONG";
        case VT_I2: return "SHORT";
        case VT_BOOL: return "VARIANT_BOOL";
        case VT_VARIANT: return "VARIANT";
        case VT_DISPATCH: return "IDispatch*";
        case VT_UNKNOWN: return "IUnknown*";
        case VT_PTR: return TypeText(info, *type.lptdesc) + "*";
        case VT_USERDEFINED: {
            ComPtr<ITypeInfo> referenced;
            if (FAILED(info->GetRefTypeInfo(type.hreftype, &referenced))) return "?";
            return NameOf(referenced.Get());
        }
        default: return "vt" + std::to_string(type.vt);
    }
}

// A script takes an interface pointer with Set.
bool IsObject(ITypeInfo* info, const TYPEDESC& type) {
    if (type.vt != VT_PTR) return false;
    const TYPEDESC& target = *type.lptdesc;
    if (target.vt == VT_DISPATCH || target.vt == VT_UNKNOWN) return true;
    if (target.vt != VT_PTR || target.lptdesc->vt != VT_USERDEFINED) return false;
    const TYPEKIND kind = KindOfReferenced(info, target.lptdesc->hreftype);
    return kind == TKIND_DISPATCH || kind == TKIND_INTERFACE;
}

// The variable a script holds the object in: scheduler, job, schedule.
std::string ObjectVariable(const std::string& iface) {
    if (iface == "IJobScheduler") return "scheduler";
    std::string name = iface.size() > 1 && iface[0] == 'I' ? iface.substr(1) : iface;
    if (!name.empty() && name[0] >= 'A' && name[0] <= 'Z') name[0] = char(name[0] - 'A' + 'a');
    return name;
}

struct Param {
    std::string name, type;
    bool optional, retval, object;
};

// The value of a put has no name in the library; the page calls it `value`.
std::vector<Param> ParamsOf(ITypeInfo* info, const FUNCDESC& func) {
    const std::vector<std::string> names = NamesOf(info, func.memid);
    const bool put = func.invkind == INVOKE_PROPERTYPUT || func.invkind == INVOKE_PROPERTYPUTREF;
    std::vector<Param> params;
    for (SHORT p = 0; p < func.cParams; ++p) {
        const ELEMDESC& e = func.lprgelemdescParam[p];
        const USHORT flags = e.paramdesc.wParamFlags;
        Param param;
        param.name = put ? "value" : size_t(p) + 1 < names.size() ? names[size_t(p) + 1] : "arg" + std::to_string(p + 1);
        param.type = TypeText(info, e.tdesc);
        param.optional = flags & PARAMFLAG_FOPT;
        param.retval = flags & PARAMFLAG_FRETVAL;
        param.object = IsObject(info, e.tdesc);
        params.push_back(param);
    }
    return params;
}

std::string Joined(const std::vector<std::string>& items, const char* separator) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) text += (i ? separator : "") + items[i];
    return text;
}

// `x = obj.Name(a, [b])`, `Set x = obj.Name(a)`, `obj.Name a, b`, `obj.Name = value`.
std::string VbscriptForm(const std::string& object, const std::string& name, INVOKEKIND kind,
                         const std::vector<Param>& params) {
    const std::string target = object + "." + name;
    if (kind == INVOKE_PROPERTYPUT) return target + " = value";
    if (kind == INVOKE_PROPERTYPUTREF) return "Set " + target + " = value";
    std::vector<std::string> args;
    const Param* retval = nullptr;
    for (const Param& p : params) {
        if (p.retval) retval = &p;
        else args.push_back(p.optional ? "[" + p.name + "]" : p.name);
    }
    if (!retval) return args.empty() ? target : target + " " + Joined(args, ", ");
    const std::string call = args.empty() ? target : target + "(" + Joined(args, ", ") + ")";
    return (retval->object ? "Set " : "") + retval->name + " = " + call;
}

// `HRESULT IJob::get_Account(BSTR* bstrRetAccount)`, wrapped after a parameter when long.
std::string CppForm(const std::string& iface, const std::string& name, INVOKEKIND kind,
                    const std::vector<Param>& params) {
    const char* prefix = kind == INVOKE_PROPERTYGET      ? "get_"
                         : kind == INVOKE_PROPERTYPUT    ? "put_"
                         : kind == INVOKE_PROPERTYPUTREF ? "putref_"
                                                         : "";
    const std::string head = std::string("HRESULT ") + iface + "::" + prefix + name + "(";
    const std::string indent(head.size(), ' ');
    std::string text = head;
    size_t column = head.size();
    for (size_t i = 0; i < params.size(); ++i) {
        const std::string piece = params[i].type + " " + params[i].name + (i + 1 < params.size() ? "," : "");
        if (i > 0 && column + 1 + piece.size() + 1 > kSignatureWidth) {
            text += '\n';
            text += indent;
            column = indent.size();
        } else if (i > 0) {
            text += ' ';
            ++column;
        }
        text += piece;
        column += piece.size();
    }
    return text + ")";
}

const char* KindText(INVOKEKIND kind) {
    switch (kind) {
        case INVOKE_PROPERTYGET: return "get";
        case INVOKE_PROPERTYPUT: return "put";
        case INVOKE_PROPERTYPUTREF: return "putref";
        default: return "";
    }
}

// The members a client calls: a dual interface's own slots, a dispinterface's members.
ComPtr<ITypeInfo> CallableSide(ITypeInfo* info) {
    ComPtr<ITypeInfo> vtable;
    HREFTYPE ref = 0;
    TypeAttr attr(info);
    if (attr && (attr->wTypeFlags & TYPEFLAG_FDUAL) && SUCCEEDED(info->GetRefTypeOfImplType(-1, &ref)) &&
        SUCCEEDED(info->GetRefTypeInfo(ref, &vtable)))
        return vtable;
    return info;
}

InterfaceForms InterfaceOf(ITypeInfo* dispatch) {
    ComPtr<ITypeInfo> info = CallableSide(dispatch);
    InterfaceForms forms{NameOf(info.Get()), {}};
    const std::string object = ObjectVariable(forms.name);
    TypeAttr attr(info.Get());
    for (UINT i = 0; attr && i < attr->cFuncs; ++i) {
        FuncDesc func(info.Get(), i);
        if (!func || (func->wFuncFlags & FUNCFLAG_FRESTRICTED)) continue;
        MemberForm member;
        member.name = NameOf(info.Get(), func->memid);
        member.kind = KindText(func->invkind);
        const std::vector<Param> params = ParamsOf(info.Get(), *func.operator->());
        member.vbscript = VbscriptForm(object, member.name, func->invkind, params);
        member.cpp = CppForm(forms.name, member.name, func->invkind, params);
        forms.members.push_back(std::move(member));
    }
    return forms;
}

std::string ConstantValue(const VARIANT& value) {
    VARIANT number;
    VariantInit(&number);
    if (FAILED(VariantChangeType(&number, const_cast<VARIANT*>(&value), 0, VT_I4))) return "?";
    return std::to_string(V_I4(&number));
}

EnumerationForms EnumerationOf(ITypeInfo* info) {
    EnumerationForms forms{NameOf(info), {}};
    TypeAttr attr(info);
    for (UINT i = 0; attr && i < attr->cVars; ++i) {
        VarDesc var(info, i);
        if (!var || var->varkind != VAR_CONST) continue;
        forms.constants += "Const " + NameOf(info, var->memid) + " = " + ConstantValue(*var->lpvarValue) + "\n";
    }
    if (!forms.constants.empty()) forms.constants.pop_back();
    return forms;
}

}  // namespace

std::string MemberForm::Heading() const { return kind.empty() ? name : name + " (" + kind + ")"; }

LibraryForms FormsOf(ITypeLib* library) {
    LibraryForms forms;
    for (UINT i = 0; i < library->GetTypeInfoCount(); ++i) {
        TYPEKIND kind;
        ComPtr<ITypeInfo> info;
        if (FAILED(library->GetTypeInfoType(i, &kind)) || FAILED(library->GetTypeInfo(i, &info))) continue;
        if (kind == TKIND_DISPATCH || kind == TKIND_INTERFACE) forms.interfaces.push_back(InterfaceOf(info.Get()));
        else if (kind == TKIND_ENUM) forms.enumerations.push_back(EnumerationOf(info.Get()));
    }
    return forms;
}

HRESULT ReadModule(const std::wstring& path, LibraryForms& forms) {
    ComPtr<ITypeLib> library;
    const HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library);
    if (FAILED(hr)) return hr;
    forms = FormsOf(library.Get());
    return S_OK;
}

}  // namespace qsm::reference
