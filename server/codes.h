// The server's own result codes: answered in place of what the platform or the runtime said.
#pragma once
#include <windows.h>

namespace qsm {

// A failed StartTask reports this code whatever the service said.
constexpr HRESULT kRunFailed = OLE_E_NOTRUNNING;

// A list was made but its elements could not be reached.
constexpr HRESULT kArrayNotReachable = HRESULT(0x80040204);

}  // namespace qsm
