// The task-name rules as pure functions: which names reach the platform, and the path of a
// task's job file in the Tasks folder (the ending, the names refused because they leave the
// Tasks folder, and the length limit).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "taskservice/task_names.h"

namespace taskservice = qsm::taskservice;

namespace {

constexpr HRESULT kInvalidName = HRESULT_FROM_WIN32(ERROR_INVALID_NAME);

// The platform cuts a job file's name at the first '.' or ':' and drops trailing spaces before
// it looks for a device, so "COM1:.job" and "con:x.job" open the device. Every such name is
// refused before the platform sees it, and so is the empty name; a ':' that names no device
// goes on, except where a task is created.
TEST(CheckTaskName, RefusesEveryNameThePlatformReadsAsADeviceAndTheEmptyName) {
    struct Case { const wchar_t* name; HRESULT open, create; } cases[] = {
        {L"CON", kInvalidName, kInvalidName},
        {L"nul .job", kInvalidName, kInvalidName},
        {L"CON:", kInvalidName, kInvalidName},
        {L"NUL:", kInvalidName, kInvalidName},
        {L"COM1:", kInvalidName, kInvalidName},
        {L"AUX:x", kInvalidName, kInvalidName},
        {L"con:x", kInvalidName, kInvalidName},
        {L"NUL :", kInvalidName, kInvalidName},
        {L"NUL::", kInvalidName, kInvalidName},
        {L"NUL:.x", kInvalidName, kInvalidName},
        {L"lpt9:stream:$DATA", kInvalidName, kInvalidName},
        {L"CONIN$:", kInvalidName, kInvalidName},
        {L"COM\u00b2:", kInvalidName, kInvalidName},
        {L"x:CON", S_OK, kInvalidName},  // the platform reads the device name only before ':'
        {L"a:b", S_OK, kInvalidName},
        {L"CONSOLE:x", S_OK, kInvalidName},
        {L"COM10:", S_OK, kInvalidName},
        {L" CON:", S_OK, kInvalidName},
        {L"Backup", S_OK, S_OK},
        // The empty name, and an absent one, would name the nameless file ".job".
        {L"", kInvalidName, kInvalidName},
        {nullptr, kInvalidName, kInvalidName},
        // The platform stores tasks of these names: COM and LPT devices are numbered from 1.
        {L"COM0", S_OK, S_OK},
        {L"lpt0", S_OK, S_OK},
        {L"COM0:", S_OK, kInvalidName},
        {L"LPT0:x", S_OK, kInvalidName},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ULONG(taskservice::CheckTaskName(c.name)), ULONG(c.open)) << c.name;
        EXPECT_EQ(ULONG(taskservice::CheckNewTaskName(c.name)), ULONG(c.create)) << c.name;
    }
}

TEST(JobFilePath, AddsTheEndingUnlessTheNameHasItInAnyCase) {
    struct Case { const wchar_t* name; const wchar_t* path; } cases[] = {
        {L"Backup", L"C:\\windows\\Tasks\\Backup.job"},
        {L"Backup.JOB", L"C:\\windows\\Tasks\\Backup.JOB"},
        {L"backup.Job", L"C:\\windows\\Tasks\\backup.Job"},
        {L"abc", L"C:\\windows\\Tasks\\abc.job"},
        {L"job", L"C:\\windows\\Tasks\\job.job"},  // three characters never match
        {L".job", L"C:\\windows\\Tasks\\.job"},
        {L"x.jobs", L"C:\\windows\\Tasks\\x.jobs.job"},
        {L"", L"C:\\windows\\Tasks\\.job"},
        {L"a..b", L"C:\\windows\\Tasks\\a..b.job"},
        {L"CONSOLE", L"C:\\windows\\Tasks\\CONSOLE.job"},  // names that only begin like devices
        {L"COM10", L"C:\\windows\\Tasks\\COM10.job"},
        {L"COM0", L"C:\\windows\\Tasks\\COM0.job"},
        {L"NULL", L"C:\\windows\\Tasks\\NULL.job"},
        {L" leading and trailing ", L"C:\\windows\\Tasks\\ leading and trailing .job"},
        {L"\u00e9\u4e2d", L"C:\\windows\\Tasks\\\u00e9\u4e2d.job"},
    };
    for (const auto& c : cases) {
        std::wstring path = L"untouched";
        EXPECT_EQ(taskservice::JobFilePath("C:\\windows", c.name, path), S_OK) << c.name;
        EXPECT_EQ(path, c.path);
    }
}

TEST(JobFilePath, RefusesNamesThatLeaveTheTasksFolder) {
    const wchar_t* refused[] = {
        L"..\\..\\win.ini", L"a\\b", L"a/b", L"/abs", L"C:evil", L"x:stream", L"..",
        L"CON", L"con", L"CON.job", L"nul.txt", L"NUL .txt", L"Aux", L"PRN.x.y", L"COM1",
        L"com9.job", L"LPT1", L"lpt5.log", L"CONIN$", L"CONOUT$", L"COM\u00b9",
    };
    for (const wchar_t* name : refused) {
        std::wstring path = L"untouched";
        EXPECT_EQ(taskservice::JobFilePath("C:\\windows", name, path), E_INVALIDARG) << name;
        EXPECT_EQ(path, L"untouched") << name;
    }
}

TEST(JobFilePath, RefusesAPathOverTheLimitRatherThanCutIt) {
    // "C:\windows" (10) + "\Tasks\" (7) + name + ".job" (4): 238 characters still fit, as
    // they do for the task service.
    std::wstring path;
    EXPECT_EQ(taskservice::JobFilePath("C:\\windows", std::wstring(238, L'a'), path), S_OK);
    EXPECT_EQ(path.size(), 259u);
    EXPECT_EQ(taskservice::JobFilePath("C:\\windows", std::wstring(239, L'a'), path), E_INVALIDARG);
    // A name with the ending gets nothing added, so it may be four characters longer.
    EXPECT_EQ(taskservice::JobFilePath("C:\\windows", std::wstring(238, L'a') + L".job", path), S_OK);
    EXPECT_EQ(taskservice::JobFilePath("C:\\windows", std::wstring(239, L'a') + L".job", path),
              E_INVALIDARG);
    EXPECT_EQ(taskservice::JobFilePath(std::string(255, 'D'), L"x", path), E_INVALIDARG);
    EXPECT_EQ(taskservice::JobFilePath(std::string(10000, 'D'), L"x", path), E_INVALIDARG);
}

}  // namespace
