// Clock, medians and interleaved comparison runs for the benchmark.
#pragma once
#include <windows.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

// A failed call ends the run: the benchmark measures only paths that work.
inline void Check(HRESULT hr, const char* what) {
    if (FAILED(hr)) {
        char text[160];
        wsprintfA(text, "%s failed with 0x%08lX", what, static_cast<unsigned long>(hr));
        throw std::runtime_error(text);
    }
}

inline double NowMicroseconds() {
    static const double perMicrosecond = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return double(f.QuadPart) / 1e6;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / perMicrosecond;
}

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One operation of a comparison; `i` is a number never used before in this run (for names).
using Operation = std::function<void(int i)>;

// Runs every operation `batch` times per sample, `samples` times, rotating which operation
// goes first so that drift of the machine falls on all alike, after one warm-up sample.
// Gives the median time of one operation, in microseconds, for each operation.
inline std::vector<double> Compare(const std::vector<Operation>& ops, int samples, int batch,
                                   int& counter) {
    std::vector<std::vector<double>> times(ops.size());
    for (int s = -1; s < samples; ++s) {
        for (size_t k = 0; k < ops.size(); ++k) {
            const size_t which = (size_t(s + 1) + k) % ops.size();
            const double start = NowMicroseconds();
            for (int b = 0; b < batch; ++b) ops[which](counter++);
            const double took = (NowMicroseconds() - start) / batch;
            if (s >= 0) times[which].push_back(took);
        }
    }
    std::vector<double> medians;
    for (auto& t : times) medians.push_back(Median(t));
    return medians;
}

}  // namespace bench
