// The one failure path: the system's text for a code becomes the client's error object.
#pragma once
#include <windows.h>
#include <lmerr.h>

#include <string>

namespace qsm {

// The severity bit and the interface facility (4): what every reported failure carries.
constexpr HRESULT kFailureMark = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0);
constexpr HRESULT Marked(HRESULT code) { return HRESULT(ULONG(code) | ULONG(kFailureMark)); }

// The bare network error number (not its HRESULT form) whose text is the server's own.
constexpr DWORD kInvalidComputerName = NERR_InvalidComputer;

// What a message buffer holds at most: 999 single-byte characters and the terminator.
constexpr size_t kMessageLimit = 999;

// The system's ANSI text for `code` (inserts left as they are, line end kept), or the
// server's own for a Task Scheduler code the system lacks; empty when there is neither.
std::string MessageText(DWORD code);

// The text a failure reports: MessageText cut to the message limit, and the server's own
// text for 2351.
std::string FormatSystemMessage(DWORD code);

// A step failed with `code`: report its text (an error object with it as the calling thread's
// error object) and return the code with the failure mark. Without memory for the text or the
// object, the marked code returns unreported.
HRESULT Fail(HRESULT code) noexcept;
inline HRESULT Fail(DWORD win32Code) noexcept { return Fail(HRESULT(win32Code)); }

}  // namespace qsm

// A failing step passes its failure on as it is, in one line. It stays with the failure path
// because the frame and the module use it outside any member; the reporting forms and the rest
// of a member's vocabulary are in server/barrier.h.
#define RETURN_IF_FAILED(expr)                                           \
    do {                                                                 \
        const HRESULT qsmStepResult_ = (expr);                           \
        if (FAILED(qsmStepResult_)) return qsmStepResult_;               \
    } while (0)
