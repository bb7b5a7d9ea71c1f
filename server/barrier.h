// A member's failure contract, stated in its first line, and the one-line steps that answer a
// failure inside it. Nothing is thrown across the interface where a contract catches it.
//
// Every member of IJobScheduler, IJob and ISchedule opens with its boundary:
//
//     STDMETHODIMP Job::GetFlags(VARIANT* varEnabledFlags, VARIANT* varDisabledFlags) {
//         return Boundary<kReported.FaultReports(E_OUTOFMEMORY)>([&]() -> HRESULT {
//             ...
//
// The contract says, in this order:
//   kReported / kQuiet     how the member's failed steps reach the client: through the failure
//                          path (an error object with the system's text, the code marked), or
//                          as the bare code without an error object.
//   .Fixed(a, b)           the codes the member answers in place of the platform's, where it
//                          has any (a rejected text, a failed save or run, a list that cannot
//                          be reached).
//   and what a fault gives, a fault being an exception that reaches the boundary:
//   .FaultReports(code)             any fault reports `code`, returned marked.
//   .FaultReportsLastResult(first)  any fault reports the last recorded result, returned marked
//                                   (`first`, S_OK unless named, while none is recorded).
//   .FaultReturns(code)             any fault returns `code`, unreported.
//   .OutOfMemoryReports()           running out of memory reports E_OUTOFMEMORY, returned
//                                   marked; no other fault is caught.
//   .OutOfMemoryReturns()           running out of memory returns E_OUTOFMEMORY, unreported;
//                                   no other fault is caught.
//   .CatchesNothing()               the body throws nothing, and nothing is caught.
// Boundary<contract>(DoneFlag{blnRetVal}, body) also keeps a member's blnRetVal: 1 from the
// start, 0 once the member has failed, out of memory included (E_POINTER without one).
// The contract is a constant of the member, so a boundary that catches nothing costs nothing.
//
// The steps inside a body, one line each, as COM code writes its result macros: the plain form
// passes a failure on as it is, a _REPORTED form reports what it returns through Fail.
//   RETURN_IF_FAILED(hr)                    a failure returns as it is (failure.h; reported
//                                           already, or answered without an error object)
//   RETURN_IF_FAILED_REPORTED(hr)           a failure is reported and returned marked
//   RETURN_HR_REPORTED(hr)                  returns hr; a failure is reported and marked
//   RETURN_HR_IF(code, condition)           returns `code` unreported when condition holds
//   RETURN_HR_IF_REPORTED(code, condition)  reports `code`, returned marked, when it holds
//   RETURN_IF_NULL_ALLOC(p)                 returns E_OUTOFMEMORY unreported for a null p
//   RETURN_IF_NULL_ALLOC_REPORTED(p)        reports E_OUTOFMEMORY, returned marked, for a null p
//   RETURN_IF_WIN32_ERROR_REPORTED(error)   reports a plain error number other than 0, marked
//
// Recording. Under FaultReportsLastResult every result that RETURN_IF_FAILED_REPORTED or
// RETURN_HR_REPORTED checks is recorded, in the member's body and in the taskservice/ steps it
// calls alike; Recorded(hr) records a result that is checked in another way (a batch of
// names). Under every other contract nothing is recorded; each boundary keeps its own record.
//
// NullOnFault(body): a text made inside it is left null (a null BSTR, an empty optional) when a
// fault escapes, which a client reads as the empty text.
//
// Outside the members: the failure path guards itself with Guarded(contract, body), whose
// contract may hold a code known only at run time, and the frame's type-library calls and the
// module's entry points with OutOfMemoryUnreported. Tests read each member's contract as it
// runs through SetContractObserver.
#pragma once
#include <windows.h>

#include <new>

#include "server/failure.h"

namespace qsm {

enum class Answer : unsigned char { Reported, Quiet };
enum class Catches : unsigned char { Nothing, OutOfMemory, Faults };

struct Contract {
    Answer steps = Answer::Reported;
    HRESULT fixed[2] = {S_OK, S_OK};  // S_OK where the member has no fixed code
    Catches catches = Catches::Nothing;
    Answer fault = Answer::Reported;
    HRESULT faultCode = S_OK;  // what a caught fault gives; the first result under lastResult
    bool lastResult = false;

    constexpr Contract Fixed(HRESULT first, HRESULT second = S_OK) const {
        Contract c = *this;
        c.fixed[0] = first;
        c.fixed[1] = second;
        return c;
    }
    constexpr bool UsesFixed(HRESULT code) const { return code != S_OK && (fixed[0] == code || fixed[1] == code); }

    constexpr Contract FaultReports(HRESULT code) const { return Catching(Catches::Faults, Answer::Reported, code); }
    constexpr Contract FaultReportsLastResult(HRESULT first = S_OK) const {
        Contract c = Catching(Catches::Faults, Answer::Reported, first);
        c.lastResult = true;
        return c;
    }
    constexpr Contract FaultReturns(HRESULT code) const { return Catching(Catches::Faults, Answer::Quiet, code); }
    constexpr Contract OutOfMemoryReports() const {
        return Catching(Catches::OutOfMemory, Answer::Reported, E_OUTOFMEMORY);
    }
    constexpr Contract OutOfMemoryReturns() const {
        return Catching(Catches::OutOfMemory, Answer::Quiet, E_OUTOFMEMORY);
    }
    constexpr Contract CatchesNothing() const { return Catching(Catches::Nothing, Answer::Reported, S_OK); }

private:
    constexpr Contract Catching(Catches what, Answer answer, HRESULT code) const {
        Contract c = *this;
        c.catches = what;
        c.fault = answer;
        c.faultCode = code;
        c.lastResult = false;
        return c;
    }
};

inline constexpr Contract kReported{};
inline constexpr Contract kQuiet{Answer::Quiet};

// The record of the boundary that runs on this thread; null while it records nothing.
struct ResultRecord {
    HRESULT last;
};
inline ResultRecord*& CurrentRecord() noexcept {
    thread_local ResultRecord* current = nullptr;
    return current;
}

// Records `hr` as the last result of the running boundary, when it records; passes it on.
inline HRESULT Recorded(HRESULT hr) noexcept {
    if (ResultRecord* record = CurrentRecord()) record->last = hr;
    return hr;
}

// Tests read the contract of each member as it runs; null in use.
using ContractObserver = void (*)(const Contract& contract);
inline ContractObserver& CurrentContractObserver() noexcept {
    static ContractObserver observer = nullptr;
    return observer;
}
inline void SetContractObserver(ContractObserver observer) noexcept { CurrentContractObserver() = observer; }

namespace detail {

// Gives a boundary its own record (or none) and restores the one before it.
class RecordScope {
public:
    explicit RecordScope(const Contract& contract) noexcept
        : own_{contract.faultCode}, before_(CurrentRecord()) {
        CurrentRecord() = contract.lastResult ? &own_ : nullptr;
    }
    RecordScope(const RecordScope&) = delete;
    RecordScope& operator=(const RecordScope&) = delete;
    ~RecordScope() { CurrentRecord() = before_; }

    // The last recorded result; the contract's fault code where nothing is recorded.
    HRESULT Last() const { return own_.last; }

private:
    ResultRecord own_;
    ResultRecord* before_;
};

inline HRESULT Answered(const Contract& contract, HRESULT code) noexcept {
    return contract.fault == Answer::Reported ? Fail(code) : code;
}

}  // namespace detail

// The contract's guard around `body`, for the failure path and the frame as for members. A
// fault the contract does not catch passes on as it came.
template <class Body>
HRESULT Guarded(const Contract& contract, Body body) {
    detail::RecordScope record(contract);
    try {
        return body();
    } catch (const std::bad_alloc&) {
        if (contract.catches == Catches::Nothing) throw;
        return detail::Answered(contract, record.Last());
    } catch (...) {
        if (contract.catches != Catches::Faults) throw;
        return detail::Answered(contract, record.Last());
    }
}

// A member's boundary: its contract, then its body.
template <Contract contract, class Body>
HRESULT Boundary(Body body) {
    if (const ContractObserver observe = CurrentContractObserver()) observe(contract);
    if constexpr (contract.catches == Catches::Nothing) {
        detail::RecordScope record(contract);
        return body();
    } else {
        return Guarded(contract, body);
    }
}

// A member's blnRetVal: 1 from the start, 0 once the member has failed.
struct DoneFlag {
    LONG* flag;
};

template <Contract contract, class Body>
HRESULT Boundary(DoneFlag done, Body body) {
    if (!done.flag) return E_POINTER;
    *done.flag = 1;
    const HRESULT hr = Boundary<contract>(body);
    if (FAILED(hr)) *done.flag = 0;
    return hr;
}

// The frame's type-library calls and the module's entry points: running out of memory returns
// E_OUTOFMEMORY, unreported; no other fault is caught.
template <class Body>
HRESULT OutOfMemoryUnreported(Body body) {
    return Guarded(kQuiet.OutOfMemoryReturns(), body);
}

// `hr`, reported and marked when it is a failure.
inline HRESULT ReportedIfFailed(HRESULT hr) noexcept { return FAILED(hr) ? Fail(hr) : hr; }

// A text made by `body`; null (a null BSTR, an empty optional) when a fault escapes.
template <class Body>
auto NullOnFault(Body body) noexcept -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        return {};
    }
}

}  // namespace qsm

#define RETURN_IF_FAILED_REPORTED(expr)                                         \
    do {                                                                        \
        const HRESULT qsmStepResult_ = ::qsm::Recorded(expr);                   \
        if (FAILED(qsmStepResult_)) return ::qsm::Fail(qsmStepResult_);         \
    } while (0)

#define RETURN_HR_REPORTED(expr) return ::qsm::ReportedIfFailed(::qsm::Recorded(expr))

#define RETURN_HR_IF(code, condition)   \
    do {                                \
        if (condition) return (code);   \
    } while (0)

#define RETURN_HR_IF_REPORTED(code, condition)        \
    do {                                              \
        if (condition) return ::qsm::Fail(HRESULT(code)); \
    } while (0)

#define RETURN_IF_NULL_ALLOC(p) RETURN_HR_IF(E_OUTOFMEMORY, !(p))

#define RETURN_IF_NULL_ALLOC_REPORTED(p) RETURN_HR_IF_REPORTED(E_OUTOFMEMORY, !(p))

#define RETURN_IF_WIN32_ERROR_REPORTED(error)                                   \
    do {                                                                        \
        const DWORD qsmStepError_ = (error);                                    \
        if (qsmStepError_ != ERROR_SUCCESS) return ::qsm::Fail(qsmStepError_);  \
    } while (0)
