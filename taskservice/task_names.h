// Task names and the Tasks folder: which names a task may be opened or created under, and
// where its job file lies. A task name names one job file directly in the Tasks folder of the
// Windows directory: "<Windows directory>\Tasks\<name>.job".
#pragma once
#include <windows.h>

#include <string>
#include <string_view>

namespace qsm::taskservice {

// The Tasks folder inside the Windows directory, and the ending of a job file.
inline constexpr wchar_t kTasksFolder[] = L"\\Tasks\\";
inline constexpr wchar_t kJobEnding[] = L".job";
inline constexpr size_t kTasksFolderLength = std::wstring_view(kTasksFolder).size();
inline constexpr size_t kJobEndingLength = std::wstring_view(kJobEnding).size();

// The longest path of a job file, MAX_PATH without the terminator.
inline constexpr size_t kPathLimit = MAX_PATH - 1;

// Where the Windows directory cannot be read, the length of its usual place (C:\windows)
// stands in for it.
inline constexpr size_t kUsualWindowsDirectoryLength = std::wstring_view(L"C:\\windows").size();

// Names compare this way: the letters a to z without regard to case, all else exactly.
bool EqualsAsciiNoCase(std::wstring_view a, std::wstring_view b);

// True for the names of devices (CON, NUL, AUX, PRN, COM1..9, LPT1..9, CONIN$, ...; not
// COM0 or LPT0), which reach the device in any folder and with anything after a '.' or ':'
// ("con.job", "NUL .txt", "COM1:", "aux:x").
bool IsDeviceName(const std::wstring& name);

// A task name names one job file directly in the Tasks folder: a name with a path separator
// or a device name gives ERROR_INVALID_NAME, since the platform would open a file elsewhere
// or the device itself, and so does the empty or absent name, which would name the nameless
// file ".job". The job file's path must also fit kPathLimit: Windows directory, Tasks folder,
// name, ending; longer names give ERROR_FILENAME_EXCED_RANGE. Both before the platform sees
// the name.
HRESULT CheckTaskName(const wchar_t* name);

// A task is created only under a name without ':', which on Windows names a stream of another
// file, though some platforms store it as a plain file. Such a name gives ERROR_INVALID_NAME
// before the platform sees it; stored tasks of such names still open, run and go.
HRESULT CheckNewTaskName(const wchar_t* name);

// True when `taskName` names a file directly inside the Tasks folder: no "\", "/" or ":",
// not "..", and not a device name with or without an extension.
bool StaysInTasksFolder(const std::wstring& taskName);

// True when the name ends in the job file's ending, in any letter case.
bool EndsInJob(const std::wstring& taskName);

// The Windows directory that JobFilePath takes holds at most this many characters.
inline constexpr size_t kWindowsDirectoryLimit = 254;

// The path of the job file that the server reads itself (its access list):
// "<windowsDirectory>\Tasks\<taskName>[.job]" into `path`, the directory being the system's
// single-byte text. E_INVALIDARG when the name would leave the Tasks folder, the directory is
// empty or too long, or the path would be longer than kPathLimit; the path is never cut.
HRESULT JobFilePath(const std::string& windowsDirectory, const std::wstring& taskName,
                    std::wstring& path);

}  // namespace qsm::taskservice
