// The module's entry points, class object, lock count, identities and resources.
#include <windows.h>
#include <oleauto.h>
#include <mstask.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include "QuarnelScheduleMgr.h"
#include "tests/support/com_test.h"
#include "tests/support/stored_tasks.h"
#include "tests/module/module_under_test.h"

using Microsoft::WRL::ComPtr;

namespace {

// Drives the registered module through its raw entry points, without CoGetClassObject, and checks
// reference counting, argument handling, interface identity, aggregation and embedded resources.
// Tests get the class object from Factory, create schedulers from it and read the module's state
// back through DllCanUnloadNow, where S_OK means nothing is held and S_FALSE means something is.
// Since that count covers the whole module, a test must drop its pointers before it expects S_OK.
class ModuleTest : public ComTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(dll.module) << "cannot load the registered module";
        ASSERT_TRUE(dll.getClassObject && dll.canUnloadNow && dll.registerServer && dll.unregisterServer);
    }

    // Uses EXPECT because ASSERT needs a function returning void; after a failure the caller gets
    // an empty pointer. The result owns one reference, so in Factory()->Call() the class object is
    // released at the end of that statement.
    ComPtr<IClassFactory> Factory() {
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(dll.getClassObject(CLSID_JobScheduler, IID_IClassFactory,
                                     reinterpret_cast<void**>(factory.GetAddressOf())), S_OK);
        return factory;
    }

    // Outlives the pointers local to a test body, so they are released before FreeLibrary runs.
    ModuleUnderTest dll;
};

// A minimal outer object for aggregation: it owns the inner unknown and counts its references.
class Outer final : public IUnknown {
public:
    // IUnknown is answered here, which makes this object the identity of the whole aggregate.
    // Other interfaces come from the inner unknown.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    // Does not delete at zero, because the object lives on the test's stack.
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    // Starts at 1 for the test itself, so a value of 2 means that the aggregate holds one
    // interface on it.
    ULONG refs = 1;
    // Not released by this class; the test that sets it releases it.
    IUnknown* inner = nullptr;
};

// Adds and removes the three kinds of holder, class object, server lock and created object, so
// that each S_FALSE can be put down to the holders still left.
TEST_F(ModuleTest, LockCountFollowsClassObjectLocksAndObjects) {
    EXPECT_EQ(dll.canUnloadNow(), S_OK);
    {
        ComPtr<IClassFactory> factory = Factory();
        EXPECT_EQ(dll.canUnloadNow(), S_FALSE) << "a client holds the class object";
        ComPtr<IClassFactory> second = Factory();
        EXPECT_EQ(factory.Get(), second.Get()) << "one class object";
    }
    EXPECT_EQ(dll.canUnloadNow(), S_OK);

    ComPtr<IClassFactory> factory = Factory();
    // This lock must outlast the class object pointer, which is reset below before the count is
    // read.
    factory->LockServer(TRUE);
    ComPtr<IJobScheduler> scheduler;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IJobScheduler,
                                      reinterpret_cast<void**>(scheduler.GetAddressOf())), S_OK);
    factory.Reset();
    EXPECT_EQ(dll.canUnloadNow(), S_FALSE) << "locked and one object";
    // The lock is taken off through a freshly fetched class object. That temporary is gone by the
    // next line, leaving the scheduler as the last holder.
    Factory()->LockServer(FALSE);
    EXPECT_EQ(dll.canUnloadNow(), S_FALSE) << "one object";
    scheduler.Reset();
    EXPECT_EQ(dll.canUnloadNow(), S_OK);
}

TEST_F(ModuleTest, AJobKeepsTheModuleAfterItsScheduler) {
    const wchar_t* name = L"server_module_outlive";
    ComPtr<IJobScheduler> scheduler;
    ASSERT_EQ(Factory()->CreateInstance(nullptr, IID_IJobScheduler,
                                        reinterpret_cast<void**>(scheduler.GetAddressOf())), S_OK);
    BSTR text = SysAllocString(name);
    ASSERT_EQ(scheduler->AddTask(text), S_OK);
    ComPtr<IJob> job;
    ASSERT_EQ(scheduler->get_Job(text, &job), S_OK);
    // Released before the job is used, so the job can no longer lean on a reference held by the
    // test.
    scheduler.Reset();
    EXPECT_EQ(dll.canUnloadNow(), S_FALSE) << "the Job is alive";
    BSTR comment = nullptr;
    EXPECT_EQ(job->get_Comment(&comment), S_OK) << "and still works on its task";
    SysFreeString(comment);
    job.Reset();
    EXPECT_EQ(dll.canUnloadNow(), S_OK);

    // The added task is stored on the system, so it is deleted through the platform's own
    // scheduler. The name is freed last because the deletion still needs it.
    ComPtr<ITaskScheduler> platform;
    ASSERT_EQ(CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                               reinterpret_cast<void**>(platform.GetAddressOf())), S_OK);
    DeleteStoredTask(platform.Get(), text);
    SysFreeString(text);
}

TEST_F(ModuleTest, EntryPointArguments) {
    // Seeded with a non-null value, so that finding nullptr later proves the failing call cleared
    // it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(dll.getClassObject(CLSID_JobScheduler, IID_IClassFactory, nullptr), E_POINTER);
    // The class object is served for the scheduler's class alone; jobs and schedules are refused
    // even though they have CLSIDs.
    EXPECT_EQ(dll.getClassObject(CLSID_Job, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(dll.getClassObject(CLSID_Schedule, IID_IUnknown, &out), CLASS_E_CLASSNOTAVAILABLE);
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(dll.getClassObject(CLSID_JobScheduler, IID_IDispatch, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);

    ComPtr<IClassFactory> factory = Factory();
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IJobScheduler, nullptr), E_POINTER);
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // With the class object released, just a leaked instance could still make the count non-zero.
    factory.Reset();
    EXPECT_EQ(dll.canUnloadNow(), S_OK) << "a refused creation leaves no object";
}

// Through the registry only the scheduler is created; a Job and a Schedule come from objects.
TEST_F(ModuleTest, OnlyTheSchedulerIsCreatedByItsClsid) {
    ComPtr<IUnknown> scheduler;
    EXPECT_EQ(CoCreateInstance(CLSID_JobScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(scheduler.GetAddressOf())), S_OK);
    EXPECT_TRUE(scheduler);
    for (const CLSID* clsid : {&CLSID_Job, &CLSID_Schedule}) {
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(ULONG(CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out)),
                  ULONG(REGDB_E_CLASSNOTREG)) << (clsid == &CLSID_Job ? "CLSID_Job" : "CLSID_Schedule");
        EXPECT_EQ(out, nullptr);
    }
}

// Checks the COM identity rule: whichever interface one starts from, asking for IUnknown must give
// the same pointer.
TEST_F(ModuleTest, IdentitiesOfAnObject) {
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(Factory()->CreateInstance(nullptr, IID_IUnknown,
                                        reinterpret_cast<void**>(unknown.GetAddressOf())), S_OK);
    ComPtr<IDispatch> dispatch;
    ComPtr<IJobScheduler> dual;
    ComPtr<ISupportErrorInfo> errors;
    ComPtr<IUnknown> again;
    ASSERT_EQ(unknown.As(&dispatch), S_OK);
    ASSERT_EQ(unknown.As(&dual), S_OK);
    ASSERT_EQ(unknown.As(&errors), S_OK);
    ASSERT_EQ(errors.As(&again), S_OK);
    // IJobScheduler is a dual interface derived from IDispatch, so one pointer serves both.
    // ISupportErrorInfo is a separate base of the object and therefore has another address, as
    // checked below.
    EXPECT_EQ(static_cast<void*>(dispatch.Get()), static_cast<void*>(dual.Get()));
    EXPECT_EQ(unknown.Get(), static_cast<IUnknown*>(dual.Get()));
    EXPECT_EQ(again.Get(), unknown.Get()) << "ISupportErrorInfo leads back to the same identity";
    EXPECT_NE(static_cast<void*>(errors.Get()), static_cast<void*>(dual.Get()));

    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(unknown->QueryInterface(IID_IClassFactory, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(unknown->QueryInterface(IID_IJob, &out), E_NOINTERFACE);
    EXPECT_EQ(unknown->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IJobScheduler), S_OK);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IJob), S_FALSE);

    UINT count = 0;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(dispatch->GetTypeInfo(0, 0, nullptr), E_POINTER);
    ComPtr<ITypeInfo> info;
    // Index 7 is out of range for a count of 1, yet the call has to succeed.
    ASSERT_EQ(dispatch->GetTypeInfo(7, 0, &info), S_OK) << "the index is ignored";
    TYPEATTR* attr = nullptr;
    info->GetTypeAttr(&attr);
    EXPECT_TRUE(IsEqualGUID(attr->guid, IID_IJobScheduler));
    // The attributes belong to the type info and must go back to the same one that handed them
    // out.
    info->ReleaseTypeAttr(attr);
}

// Follows the two counts of an aggregate: the inner unknown keeps its own, while the interfaces
// obtained from it count on the outer object.
TEST_F(ModuleTest, Aggregation) {
    ComPtr<IClassFactory> factory = Factory();
    Outer outer;
    void* out = reinterpret_cast<void*>(1);
    // COM lets an aggregate be created with IUnknown only, since the outer object needs the inner
    // unknown itself.
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IJobScheduler, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);

    IUnknown* inner = nullptr;
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
    outer.inner = inner;
    EXPECT_EQ(outer.refs, 1u) << "creating the aggregate holds no reference on the outer object";

    IUnknown* innerAgain = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&innerAgain)), S_OK);
    EXPECT_EQ(innerAgain, inner) << "the inner unknown answers IUnknown with itself";
    innerAgain->Release();

    IJobScheduler* scheduler = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_IJobScheduler, reinterpret_cast<void**>(&scheduler)), S_OK);
    EXPECT_EQ(outer.refs, 2u) << "the aggregated interface counts on the outer object";
    IUnknown* identity = nullptr;
    // This call takes the outer count from 2 to 3 and the release below brings it back to 2;
    // releasing the scheduler then gives 1.
    scheduler->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer)) << "QueryInterface goes to the outer object";
    identity->Release();
    BSTR name = nullptr;
    EXPECT_EQ(scheduler->get_ComputerName(&name), S_OK);
    SysFreeString(name);
    scheduler->Release();
    EXPECT_EQ(outer.refs, 1u);

    EXPECT_EQ(dll.canUnloadNow(), S_FALSE);
    // Drops the inner unknown's last reference, the one from CreateInstance, which destroys the
    // aggregate.
    inner->Release();
    factory.Reset();
    EXPECT_EQ(dll.canUnloadNow(), S_OK) << "the aggregate counted once and is gone";
}

TEST_F(ModuleTest, Resources) {
    HRSRC typelib = FindResourceExW(dll.module, L"TYPELIB", MAKEINTRESOURCEW(1), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    EXPECT_TRUE(typelib) << "TYPELIB 1, language 1033";
    EXPECT_TRUE(FindResourceW(dll.module, MAKEINTRESOURCEW(102), L"REGISTRY"));

    // The version resource carries the project's version, written "1, 0, 0, 0" and as numbers.
    const std::wstring kVersionText = std::to_wstring(QSM_VERSION_MAJOR) + L", " + std::to_wstring(QSM_VERSION_MINOR) +
                                      L", " + std::to_wstring(QSM_VERSION_PATCH) + L", 0";
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(dll.path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::string data(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(dll.path.c_str(), 0, size, data.data()));
    const std::pair<const wchar_t*, const wchar_t*> strings[] = {
        {L"FileDescription", L"QuarnelScheduleMgr Module"}, {L"ProductName", L"QuarnelScheduleMgr Module"},
        {L"InternalName", L"QuarnelScheduleMgr"}, {L"OriginalFilename", L"QuarnelScheduleMgr.DLL"},
        {L"FileVersion", kVersionText.c_str()}, {L"ProductVersion", kVersionText.c_str()}, {L"OLESelfRegister", L""},
        {L"CompanyName", L"The QuarnelScheduleMgr authors"},
        {L"LegalCopyright", L"Copyright (c) 2026-2027 The QuarnelScheduleMgr authors"},
    };
    for (const auto& [key, expected] : strings) {
        wchar_t* value = nullptr;
        UINT length = 0;
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
        ASSERT_TRUE(VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void**>(&value), &length))
            << "missing " << std::string(path.begin(), path.end());
        EXPECT_EQ(std::wstring(value), expected);
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, DWORD(QSM_VERSION_MAJOR << 16 | QSM_VERSION_MINOR));
    EXPECT_EQ(fixed->dwFileVersionLS, DWORD(QSM_VERSION_PATCH << 16));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
}

}  // namespace
