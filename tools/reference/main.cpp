// qsm_reference: the generated part of docs/reference.md.
//   qsm_reference print MODULE            a page with every entry's generated blocks
//   qsm_reference check MODULE PAGE       what PAGE lacks or has wrong; exit 1 when anything
// MODULE is the built QuarnelScheduleMgr.dll, whose embedded type library is read.
#include <windows.h>
#include <objbase.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "tools/reference/reference_forms.h"

namespace {

using qsm::reference::LibraryForms;

bool ReadPage(const wchar_t* path, std::string& page) {
    FILE* file = _wfopen(path, L"rb");
    if (!file) return false;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) page.append(buffer, n);
    fclose(file);
    return true;
}

int Usage() {
    fputs("usage: qsm_reference print MODULE\n"
          "       qsm_reference check MODULE PAGE\n", stderr);
    return 2;
}

int Run(int argc, wchar_t** argv) {
    if (argc < 3) return Usage();
    const std::wstring mode = argv[1];
    LibraryForms forms;
    const HRESULT hr = qsm::reference::ReadModule(argv[2], forms);
    if (FAILED(hr)) {
        fprintf(stderr, "qsm_reference: cannot read the type library of %ls (0x%08lX)\n", argv[2], ULONG(hr));
        return 2;
    }
    if (mode == L"print" && argc == 3) {
        fputs(qsm::reference::Skeleton(forms).c_str(), stdout);
        return 0;
    }
    if (mode != L"check" || argc != 4) return Usage();
    std::string page;
    if (!ReadPage(argv[3], page)) {
        fprintf(stderr, "qsm_reference: cannot read %ls\n", argv[3]);
        return 2;
    }
    const auto problems = qsm::reference::Problems(forms, page);
    for (const std::string& p : problems) printf("%s\n", p.c_str());
    if (problems.empty()) printf("the reference has an entry for every member and enumeration\n");
    return problems.empty() ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY);  // the page keeps its line ends
    CoInitialize(nullptr);
    const int status = Run(argc, argv);
    CoUninitialize();
    return status;
}
