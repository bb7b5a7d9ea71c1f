// Late binding through the registered type library: one cached description per interface.
#pragma once
#include <windows.h>
#include <oaidl.h>

namespace qsm {

// The type description of a dual interface of the library, loaded once from the registered
// library (LIBID, version 1.3) and kept until the module terminates. Returns the lookup's
// failure when the library cannot be loaded.
HRESULT GetInterfaceTypeInfo(REFIID iid, LCID lcid, ITypeInfo** typeInfo);

// ITypeInfo::Invoke on `object`, with every omitted optional argument (the omission marker by
// value, or through a variant reference) handed over as "not given": a null string for a
// string parameter, 0 for a number or enumeration. An [out] parameter given by value gets a
// variable of the server's own, whose result is discarded; what the caller passed stays as it
// was. A typed variable given by reference for an [out] parameter (VT_I4|VT_BYREF,
// VT_BSTR|VT_BYREF, ...) gets the member's value converted to its type after a successful
// call, or the call answers DISP_E_TYPEMISMATCH with that argument's index in `argError`. An
// [out] parameter is never optional: a variable given by reference that holds the omission
// marker is written as an empty one. A put by reference (DISPATCH_PROPERTYPUTREF) of a
// property that has a plain put and no put by reference is taken as the plain put.
HRESULT InvokeThroughTypeInfo(REFIID iid, void* object, DISPID member, LCID lcid, WORD flags,
                              DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                              UINT* argError);

}  // namespace qsm
