// Schedule: one trigger of one task, for its whole life. It keeps no copy of the trigger's
// settings: every member reads the record afresh, and every setter goes through
// ApplyTriggerChange.
#pragma once
#include <windows.h>
#include <mstask.h>

#include <utility>

#include "QuarnelScheduleMgr.h"
#include "schedule/trigger_roster.h"
#include "server/com_object.h"

namespace qsm {

class Schedule final : public DualObject<Schedule, ISchedule, &IID_ISchedule> {
public:
    // Bound for life to `trigger`, which keeps to its trigger whatever becomes of the others.
    explicit Schedule(HeldTrigger trigger) : trigger_(std::move(trigger)) {}

    STDMETHODIMP get_ScheduleType(TaskRunType* runType) override;
    STDMETHODIMP put_ScheduleType(TaskRunType runType) override;
    STDMETHODIMP get_StartTime(BSTR* bstrStartTime) override;
    STDMETHODIMP put_StartTime(BSTR value) override;
    STDMETHODIMP get_StartDate(BSTR* bstrStartDate) override;
    STDMETHODIMP put_StartDate(BSTR value) override;
    STDMETHODIMP get_EndDate(BSTR* bstrEndDate) override;
    STDMETHODIMP put_EndDate(BSTR value) override;
    STDMETHODIMP GetDaysInterval(VARIANT* varInterval) override;
    STDMETHODIMP GetWeekInfo(VARIANT* varInterval, VARIANT* varWeekDays) override;
    STDMETHODIMP GetMonthlyDateInfo(VARIANT* varInterval, VARIANT* varMonths) override;
    STDMETHODIMP GetMonthlyDOWInfo(VARIANT* varRunWeek, VARIANT* varWeekDays, VARIANT* varMonths) override;
    STDMETHODIMP GetRepeatTask(VARIANT* varInterval, VARIANT* varDuration,
                               VARIANT* varRepeatFlag) override;
    STDMETHODIMP SetDaysInterval(LONG lDaysInterval) override;
    STDMETHODIMP SetWeekInfo(LONG lWeekInterval, BSTR nWeekDays) override;
    STDMETHODIMP SetMonthlyDateInfo(LONG lDayofMonth, BSTR nMonths) override;
    STDMETHODIMP SetMonthlyDOWInfo(runWeek nRunWeek, weekDays nWeekDays, BSTR nMonths) override;
    STDMETHODIMP SetRepeatTask(LONG lMinDuration, LONG lMinInterval, RepeatFlag nRepeatFlag) override;

private:
    // The trigger's current record, zeroed first (the platform fills only the part of the
    // union that belongs to the kind). A failed read, or a trigger that was deleted, is
    // reported and returned marked.
    HRESULT Read(TASK_TRIGGER& record);
    // A getter's body: the record read, then handed to `use`, which sets the outputs; a failed
    // read is returned as Read returns it, the outputs left as they are.
    template <class Use>
    HRESULT WithRecord(Use use);
    // The same for a trigger of `kind`; the outputs of any other kind are left as they are.
    template <class Use>
    HRESULT WithRecordOfKind(TASK_TRIGGER_TYPE kind, Use use);

    HeldTrigger trigger_;
};

}  // namespace qsm
