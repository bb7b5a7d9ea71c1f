// Running out of memory on purpose: while set, every allocation of the program through
// operator new fails with std::bad_alloc. Linking this file replaces the program's operator
// new and delete.
#pragma once

namespace qsm::support {

void SetNoMemory(bool on);

// No memory for the life of the scope.
class NoMemory {
public:
    NoMemory() { SetNoMemory(true); }
    NoMemory(const NoMemory&) = delete;
    NoMemory& operator=(const NoMemory&) = delete;
    ~NoMemory() { SetNoMemory(false); }
};

}  // namespace qsm::support
