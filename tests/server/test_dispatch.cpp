// Late binding through the frame: names, omitted optional arguments, failures as exceptions.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "QuarnelScheduleMgr.h"
#include "job/job.h"
#include "server/com_object.h"
#include "server/failure.h"
#include "server/out_values.h"
#include "tests/support/com_test.h"

using Microsoft::WRL::ComPtr;

namespace {

// An IJobScheduler that records what its members receive.
class Recorder final : public qsm::DualObject<Recorder, IJobScheduler, &IID_IJobScheduler> {
public:
    struct Call {
        std::wstring member;
        std::vector<const wchar_t*> strings;
        std::vector<std::wstring> texts;
        LONG runType = -1, periodicity = -1;
    };
    static std::vector<Call>& Calls() {
        static std::vector<Call> calls;
        return calls;
    }

    STDMETHODIMP get_ComputerName(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP put_ComputerName(BSTR name) override {
        Record(L"put_ComputerName", {name});
        return S_OK;
    }
    STDMETHODIMP get_Job(BSTR name, IJob** job) override {
        *job = nullptr;
        Record(L"Job", {name});
        return S_OK;
    }
    STDMETHODIMP AddTask(BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP AddTaskEx(BSTR name, BSTR appl, BSTR params, BSTR user, BSTR password, TaskRunType runType,
                           BSTR startTime, BSTR startDate, BSTR endDate, TaskPeriodicity periodicity) override {
        Call& call = Record(L"AddTaskEx", {name, appl, params, user, password, startTime, startDate, endDate});
        call.runType = runType;
        call.periodicity = periodicity;
        return S_OK;
    }
    STDMETHODIMP EditTask(BSTR, IJob**) override { return E_NOTIMPL; }
    STDMETHODIMP DeleteTask(BSTR, LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTasks(VARIANT* count, VARIANT* tasks) override {
        if (!count || !tasks) return E_POINTER;
        Call& call = Record(L"GetTasks", {});
        call.runType = V_VT(count);  // what the member finds in its [out] variable
        qsm::SetInteger(count, 7);
        VariantClear(tasks);
        return S_OK;
    }
    STDMETHODIMP StartTask(BSTR, LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP StopTask(BSTR, LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP SaveTask() override {
        Record(L"SaveTask", {});
        return qsm::Fail(E_FAIL);
    }

private:
    Call& Record(const wchar_t* member, std::vector<const wchar_t*> strings) {
        Call call{member, strings, {}};
        for (const wchar_t* s : strings) call.texts.push_back(s ? s : L"<null>");
        Calls().push_back(call);
        return Calls().back();
    }
};

VARIANT Text(const wchar_t* s) {
    VARIANT v;
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocString(s);
    return v;
}
VARIANT Number(LONG n) {
    VARIANT v;
    V_VT(&v) = VT_I4;
    V_I4(&v) = n;
    return v;
}
VARIANT Omitted() {
    VARIANT v;
    V_VT(&v) = VT_ERROR;
    V_ERROR(&v) = DISP_E_PARAMNOTFOUND;
    return v;
}

class DispatchTest : public ComTest {
protected:
    void SetUp() override {
        Recorder::Calls().clear();
        ASSERT_EQ(Recorder::Create(nullptr, IID_IDispatch, reinterpret_cast<void**>(dispatch.GetAddressOf())), S_OK);
    }

    // Invokes with arguments in call order (the frame receives them last-first).
    HRESULT Call(DISPID id, WORD flags, std::vector<VARIANT> args, EXCEPINFO* exception = nullptr) {
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params{reversed.data(), nullptr, UINT(reversed.size()), 0};
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO ignored{};
        const HRESULT hr = dispatch->Invoke(id, IID_NULL, 0, flags, &params, &result, exception ? exception : &ignored,
                                            nullptr);
        for (auto& v : reversed) VariantClear(&v);
        VariantClear(&result);
        if (!exception) {
            SysFreeString(ignored.bstrSource);
            SysFreeString(ignored.bstrDescription);
            SysFreeString(ignored.bstrHelpFile);
        }
        return hr;
    }

    ComPtr<IDispatch> dispatch;
};

TEST_F(DispatchTest, NamesResolveWithoutRegardToCase) {
    const wchar_t* names[] = {L"AddTaskEx", L"addtaskex", L"SaveTask", L"Job", L"ComputerName"};
    const DISPID expected[] = {4, 4, 10, 2, 1};
    for (size_t i = 0; i < std::size(names); ++i) {
        LPOLESTR name = const_cast<LPOLESTR>(names[i]);
        DISPID id = 0;
        ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
        EXPECT_EQ(id, expected[i]);
    }
    LPOLESTR unknown = const_cast<LPOLESTR>(L"NoSuchMember");
    DISPID id = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
}

TEST_F(DispatchTest, OmittedOptionalArgumentsArriveAsNotGiven) {
    // Trailing four optional arguments left out.
    ASSERT_EQ(Call(4, DISPATCH_METHOD, {Text(L"t"), Text(L"a"), Text(L"p"), Text(L"u"), Text(L"w"), Number(3)}), S_OK);
    // The parameters left out in the middle, the rest given.
    ASSERT_EQ(Call(4, DISPATCH_METHOD, {Text(L"t"), Text(L"a"), Omitted(), Text(L"u"), Text(L"w"), Number(1),
                                        Omitted(), Text(L"1/2/2030"), Omitted(), Number(1)}), S_OK);
    ASSERT_EQ(Recorder::Calls().size(), 2u);
    const auto& trailing = Recorder::Calls()[0];
    EXPECT_EQ(trailing.texts, (std::vector<std::wstring>{L"t", L"a", L"p", L"u", L"w", L"<null>", L"<null>", L"<null>"}));
    EXPECT_EQ(trailing.runType, 3);
    EXPECT_EQ(trailing.periodicity, 0);
    const auto& middle = Recorder::Calls()[1];
    EXPECT_EQ(middle.texts,
              (std::vector<std::wstring>{L"t", L"a", L"<null>", L"u", L"w", L"<null>", L"1/2/2030", L"<null>"}));
    EXPECT_EQ(middle.periodicity, 1);
}

// A library that passes every variant by reference leaves an optional argument out as a
// reference to the omission marker: that is an omission too.
TEST_F(DispatchTest, AnOmissionPassedByReferenceArrivesAsNotGiven) {
    VARIANT omitted = Omitted();
    VARIANT ref;
    V_VT(&ref) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&ref) = &omitted;
    ASSERT_EQ(Call(4, DISPATCH_METHOD, {Text(L"t"), Text(L"a"), ref, Text(L"u"), Text(L"w"), Number(1), ref,
                                        Text(L"1/2/2030"), ref, ref}), S_OK);
    ASSERT_EQ(Recorder::Calls().size(), 1u);
    EXPECT_EQ(Recorder::Calls()[0].texts,
              (std::vector<std::wstring>{L"t", L"a", L"<null>", L"u", L"w", L"<null>", L"1/2/2030", L"<null>"}));
    EXPECT_EQ(Recorder::Calls()[0].periodicity, 0);
}

TEST_F(DispatchTest, RequiredArgumentsCannotBeLeftOut) {
    EXPECT_EQ(Call(4, DISPATCH_METHOD, {Text(L"t"), Text(L"a"), Text(L"p"), Text(L"u"), Text(L"w")}),
              DISP_E_BADPARAMCOUNT);
    EXPECT_TRUE(Recorder::Calls().empty());
}

TEST_F(DispatchTest, NullArgumentsAreRefusedOrReadAsNone) {
    LPOLESTR name = const_cast<LPOLESTR>(L"SaveTask");
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, nullptr), E_POINTER);
    DISPID id = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, nullptr, 1, 0, &id), E_POINTER);
    EXCEPINFO exception{};
    EXPECT_EQ(dispatch->Invoke(10, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, &exception, nullptr),
              DISP_E_EXCEPTION) << "no arguments at all reach SaveTask";
    EXPECT_EQ(Recorder::Calls().size(), 1u);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
}

TEST_F(DispatchTest, PropertyWithArgumentAndMethodWithout) {
    ASSERT_EQ(Call(2, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {Text(L"Nightly")}), S_OK);
    ASSERT_EQ(Recorder::Calls().size(), 1u);
    EXPECT_EQ(Recorder::Calls()[0].member, L"Job");
    EXPECT_EQ(Recorder::Calls()[0].texts[0], L"Nightly");
}

// Some script engines call a property with arguments as a method alone: a property get that
// takes arguments and has no method of its DISPID takes such a call as the get. A get without
// arguments, or a member with neither, stays unknown to a method call.
TEST_F(DispatchTest, AMethodCallOfAPropertyWithArgumentsIsTheGet) {
    struct Case {
        const char* label;
        DISPID member;
        std::vector<const wchar_t*> args;
        HRESULT answer;
        const wchar_t* called;  // the member called (null: none)
    } cases[] = {
        {"a get with an argument", 2, {L"Nightly"}, S_OK, L"Job"},
        {"a get without arguments", 1, {}, DISP_E_MEMBERNOTFOUND, nullptr},
        {"no member of that DISPID", 99, {L"x"}, DISP_E_MEMBERNOTFOUND, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Recorder::Calls().clear();
        std::vector<VARIANT> args;
        for (const wchar_t* a : c.args) args.push_back(Text(a));
        EXPECT_EQ(ULONG(Call(c.member, DISPATCH_METHOD, args)), ULONG(c.answer));
        if (!c.called) {
            EXPECT_TRUE(Recorder::Calls().empty()) << "a member was called";
        } else if (Recorder::Calls().size() == 1) {
            EXPECT_EQ(Recorder::Calls()[0].member, c.called);
            EXPECT_EQ(Recorder::Calls()[0].texts, std::vector<std::wstring>(c.args.begin(), c.args.end()));
        } else {
            ADD_FAILURE() << "the member was called " << Recorder::Calls().size() << " times";
        }
    }
}

TEST_F(DispatchTest, AReportedFailureBecomesAnException) {
    EXCEPINFO exception{};
    EXPECT_EQ(Call(10, DISPATCH_METHOD, {}, &exception), DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, HRESULT(0x80044005));
    EXPECT_EQ(std::wstring(exception.bstrSource ? exception.bstrSource : L""), L"QuarnelScheduleMgr.JobScheduler.1");
    const std::string text = qsm::FormatSystemMessage(0x80004005);
    EXPECT_EQ(std::wstring(exception.bstrDescription ? exception.bstrDescription : L""),
              std::wstring(text.begin(), text.end()));
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
}

// A member that writes an [out] variable gives up what it held; one that does not write it
// leaves it as the script passed it, as an early-bound caller's variant is left.
TEST_F(DispatchTest, AnOutVariableReachesTheMemberAsTheScriptHoldsIt) {
    // A script's variable still holding a string from earlier, passed by reference.
    VARIANT variable;
    V_VT(&variable) = VT_BSTR;
    V_BSTR(&variable) = SysAllocString(L"an earlier value");
    VARIANT ref;
    V_VT(&ref) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&ref) = &variable;
    DISPPARAMS params{&ref, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(dispatch->Invoke(7, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
    ASSERT_EQ(Recorder::Calls().size(), 1u);
    EXPECT_EQ(Recorder::Calls()[0].runType, VT_BSTR) << "the member sees the script's value";
    EXPECT_EQ(V_VT(&variable), VT_I4);
    EXPECT_EQ(V_I4(&variable), 7);
    VariantClear(&result);
}

// An [out] argument passed by reference to a variable holding the omission marker (a
// procedure handing on one of its own omitted optional variants) is a variable like any other:
// the member finds it empty and writes it, by position or by name.
TEST_F(DispatchTest, AnOutVariableHoldingTheOmissionIsWritten) {
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "by name" : "by position");
        VARIANT count = Omitted();
        VARIANT ref;
        V_VT(&ref) = VT_BYREF | VT_VARIANT;
        V_VARIANTREF(&ref) = &count;
        DISPID name = 0;
        DISPPARAMS params{&ref, named ? &name : nullptr, 1, named ? 1u : 0u};
        VARIANT result;
        VariantInit(&result);
        Recorder::Calls().clear();
        EXPECT_EQ(ULONG(dispatch->Invoke(7, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr)),
                  ULONG(S_OK));
        if (Recorder::Calls().size() == 1) {
            EXPECT_EQ(Recorder::Calls()[0].runType, VT_EMPTY) << "what the member found";
        } else {
            ADD_FAILURE() << "the member was called " << Recorder::Calls().size() << " times";
        }
        EXPECT_TRUE(V_VT(&count) == VT_I4 && V_I4(&count) == 7) << "the variable's type " << V_VT(&count);
        VariantClear(&result);
    }
}

// An [out] argument given by value stays the caller's: the member writes into a variable of
// the server's own, and the caller's string or object is neither released nor replaced.
TEST_F(DispatchTest, AnOutArgumentGivenByValueStaysTheCallers) {
    ComPtr<IDispatch> object;
    ASSERT_EQ(Recorder::Create(nullptr, IID_IDispatch, reinterpret_cast<void**>(object.GetAddressOf())), S_OK);
    VARIANT held;
    V_VT(&held) = VT_DISPATCH;
    V_DISPATCH(&held) = object.Get();
    object->AddRef();
    for (VARIANT arg : {Text(L"xyz"), held}) {
        SCOPED_TRACE(V_VT(&arg) == VT_BSTR ? "a string" : "an object");
        const VARIANT before = arg;
        object->AddRef();
        const ULONG references = object->Release();
        DISPPARAMS params{&arg, nullptr, 1, 0};
        VARIANT result;
        VariantInit(&result);
        EXPECT_EQ(dispatch->Invoke(7, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
        EXPECT_EQ(memcmp(&arg, &before, sizeof arg), 0) << "the caller's argument was replaced";
        if (V_VT(&arg) == VT_BSTR) {
            EXPECT_EQ(std::wstring(V_BSTR(&arg)), L"xyz");
        }
        object->AddRef();
        EXPECT_EQ(object->Release(), references) << "the caller's object was released";
        VariantClear(&result);
        VariantClear(&arg);
    }
    ASSERT_EQ(Recorder::Calls().size(), 2u);
    for (const auto& call : Recorder::Calls()) EXPECT_EQ(call.runType, VT_EMPTY) << "the member's own variable";
}

// A typed variable of the caller's passed by reference for an [out] parameter: the member sees
// its value, and after the call it holds the member's value converted to its type; a value
// that cannot be converted is a type mismatch at that argument, and the variable keeps its value.
TEST_F(DispatchTest, ATypedOutVariableGetsTheValueConvertedToItsType) {
    struct Case {
        const char* label;
        VARIANT variable;
        HRESULT answer;
        std::wstring after;  // the variable's value as text
    };
    ComPtr<IDispatch> object;
    ASSERT_EQ(Recorder::Create(nullptr, IID_IDispatch, reinterpret_cast<void**>(object.GetAddressOf())), S_OK);
    VARIANT held;
    V_VT(&held) = VT_DISPATCH;
    V_DISPATCH(&held) = object.Get();
    object->AddRef();
    VARIANT real;
    V_VT(&real) = VT_R8;
    V_R8(&real) = -1.5;
    Case cases[] = {{"long", Number(-1), S_OK, L"7"},
                    {"string", Text(L"an earlier value"), S_OK, L"7"},
                    {"double", real, S_OK, L"7"},
                    {"object", held, DISP_E_TYPEMISMATCH, L""}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        const VARTYPE type = V_VT(&c.variable);
        VARIANT ref;
        V_VT(&ref) = type | VT_BYREF;
        V_BYREF(&ref) = &V_I4(&c.variable);  // every value but a DECIMAL starts there
        DISPPARAMS params{&ref, nullptr, 1, 0};
        VARIANT result;
        VariantInit(&result);
        UINT argError = 99;
        const HRESULT hr = dispatch->Invoke(7, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, &argError);
        EXPECT_EQ(ULONG(hr), ULONG(c.answer));
        EXPECT_EQ(Recorder::Calls().back().runType, type) << "the member sees the caller's value";
        EXPECT_EQ(V_VT(&c.variable), type);
        if (SUCCEEDED(hr)) {
            VARIANT text;
            VariantInit(&text);
            ASSERT_EQ(VariantChangeType(&text, &c.variable, 0, VT_BSTR), S_OK);
            EXPECT_EQ(std::wstring(V_BSTR(&text)), c.after);
            VariantClear(&text);
        } else {
            EXPECT_EQ(argError, 0u) << "the argument that could not take the value";
            EXPECT_EQ(V_DISPATCH(&c.variable), object.Get()) << "the variable keeps its value";
        }
        VariantClear(&result);
        VariantClear(&c.variable);
    }
    // A typed reference to no variable is refused as a variant reference to none is.
    for (VARTYPE type : {VARTYPE(VT_VARIANT), VARTYPE(VT_I4)}) {
        VARIANT ref;
        V_VT(&ref) = type | VT_BYREF;
        V_BYREF(&ref) = nullptr;
        DISPPARAMS params{&ref, nullptr, 1, 0};
        EXCEPINFO exception{};
        EXPECT_EQ(dispatch->Invoke(7, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &exception, nullptr),
                  DISP_E_EXCEPTION) << "type " << type;
        EXPECT_EQ(ULONG(exception.scode), ULONG(E_POINTER));
    }
}

// Some late-binding clients send every put of a variant variable as a put by reference. A
// property with a plain put and no put by reference takes it as the plain put, the value
// converted as for a put; a member with neither stays unknown to such a put.
TEST_F(DispatchTest, APutByReferenceIsThePlainPutWhereThereIsNoOther) {
    VARIANT held = Text(L"from a variable");
    VARIANT byReference;
    V_VT(&byReference) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&byReference) = &held;
    struct Case {
        const char* label;
        DISPID member;
        WORD flags;
        VARIANT value;
        HRESULT answer;
        const wchar_t* put;  // what the property's put received (null: not called)
    } cases[] = {
        {"a string", 1, DISPATCH_PROPERTYPUTREF, Text(L"host"), S_OK, L"host"},
        {"a number, converted", 1, DISPATCH_PROPERTYPUTREF, Number(42), S_OK, L"42"},
        {"a variable by reference", 1, DISPATCH_PROPERTYPUTREF, byReference, S_OK, L"from a variable"},
        {"put or put by reference", 1, DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF, Text(L"h"), S_OK, L"h"},
        {"a method", 10, DISPATCH_PROPERTYPUTREF, Text(L"x"), DISP_E_MEMBERNOTFOUND, nullptr},
        {"a property without a put", 2, DISPATCH_PROPERTYPUTREF, Text(L"x"), DISP_E_MEMBERNOTFOUND, nullptr},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        Recorder::Calls().clear();
        DISPID put = DISPID_PROPERTYPUT;
        DISPPARAMS params{&c.value, &put, 1, 1};
        EXPECT_EQ(ULONG(dispatch->Invoke(c.member, IID_NULL, 0, c.flags, &params, nullptr, nullptr, nullptr)),
                  ULONG(c.answer));
        if (!c.put) {
            EXPECT_TRUE(Recorder::Calls().empty()) << "a member was called";
        } else if (Recorder::Calls().size() == 1) {
            EXPECT_EQ(Recorder::Calls()[0].member, L"put_ComputerName");
            EXPECT_EQ(Recorder::Calls()[0].texts[0], c.put);
        } else {
            ADD_FAILURE() << "the put was called " << Recorder::Calls().size() << " times";
        }
        if (V_VT(&c.value) != (VT_BYREF | VT_VARIANT)) VariantClear(&c.value);
    }
    VariantClear(&held);
}

TEST_F(DispatchTest, PasswordHasNoGetAccessor) {
    ComPtr<IJob> job;
    ASSERT_EQ(qsm::Job::New(job.GetAddressOf(), nullptr, L"x"), S_OK);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(job->Invoke(3, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
}

}  // namespace
