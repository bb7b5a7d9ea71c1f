// COM for a test: the calling thread in a single-threaded apartment while the owner lives.
#pragma once
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

class ComApartment {
public:
    ComApartment() : started_(CoInitialize(nullptr)) {}
    ~ComApartment() {
        if (SUCCEEDED(started_)) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    HRESULT Started() const { return started_; }

private:
    HRESULT started_;
};

// A test that runs in COM: started before the fixture's SetUp and ended after its TearDown and
// its members, so that everything the test holds is released while COM still runs.
class ComTest : public testing::Test {
protected:
    HRESULT ComStarted() const { return com_.Started(); }

private:
    ComApartment com_;
};
