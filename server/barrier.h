// The fault barrier: a member body that throws reports the last service result it recorded.
#pragma once
#include <windows.h>

#include "server/failure.h"

namespace qsm {

class Barrier {
public:
    explicit Barrier(HRESULT start = S_OK) : last_(start) {}

    // Records the result of a service call and passes it on.
    HRESULT operator()(HRESULT hr) { return last_ = hr; }

    template <class Body>
    HRESULT Run(Body body) {
        try {
            return body();
        } catch (...) {
            return Fail(last_);
        }
    }

private:
    HRESULT last_;
};

}  // namespace qsm
