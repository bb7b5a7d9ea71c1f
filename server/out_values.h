// Filling a member's [out] VARIANT: what it held is given up first, so that a script's
// variable or a caller's reused variant loses no string or list.
#pragma once
#include <windows.h>
#include <oleauto.h>

namespace qsm {

inline void SetInteger(VARIANT* out, LONG value) {
    VariantClear(out);
    V_VT(out) = VT_I4;
    V_I4(out) = value;
}

// A string the variant takes over; a null one reads as the empty text.
inline void SetString(VARIANT* out, BSTR text) {
    VariantClear(out);
    V_VT(out) = VT_BSTR;
    V_BSTR(out) = text;
}

// A list of variants; a null array leaves the variant typed as a list with no array.
inline void SetArray(VARIANT* out, SAFEARRAY* array) {
    VariantClear(out);
    V_VT(out) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(out) = array;
}

}  // namespace qsm
