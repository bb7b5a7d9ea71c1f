// The fault barriers: nothing is thrown across the interface, and every catch in the module is
// one of these guards, one for each policy.
#pragma once
#include <windows.h>

#include <new>

#include "server/failure.h"

namespace qsm {

// A member body that records the result of each service call it makes (`step(call)`).
class Barrier {
public:
    explicit Barrier(HRESULT start = S_OK) : last_(start) {}

    // Records the result of a service call and passes it on.
    HRESULT operator()(HRESULT hr) { return last_ = hr; }

    // A body that throws reports the last recorded result.
    template <class Body>
    HRESULT Run(Body body) {
        try {
            return body();
        } catch (...) {
            return Fail(last_);
        }
    }

    // A body that throws stays quiet: it returns the last recorded result, unreported.
    template <class Body>
    HRESULT RunQuietly(Body body) noexcept {
        try {
            return body();
        } catch (...) {
            return last_;
        }
    }

private:
    HRESULT last_;
};

// A body that runs out of memory answers E_OUTOFMEMORY, unreported; what else it may throw
// is not caught.
template <class Body>
HRESULT OutOfMemoryUnreported(Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// A body that throws while making a text leaves the text null (a null BSTR, an empty optional).
template <class Body>
auto TextOrNull(Body body) noexcept -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        return {};
    }
}

}  // namespace qsm
