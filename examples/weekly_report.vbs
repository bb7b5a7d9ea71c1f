' A weekly report: a task that runs at 8:00 on Mondays and Thursdays, starting next week.
' AddScheduleEx adds a weekly trigger (Mondays), SetWeekInfo picks the two weekdays, and
' SaveTask stores the change. Prints PASS as its last line when everything worked, and
' deletes the task it made.
Option Explicit

Const TASK_NAME = "example_weekly_report"
Const RUN_WEEKLY = 1
Const NON_PERIODIC = 0

Dim failures : failures = 0

Sub Check(ok, what)
    If ok Then
        WScript.Echo "  ok:     " & what
    Else
        WScript.Echo "  FAILED: " & what
        failures = failures + 1
    End If
End Sub

Function DateText(d)
    DateText = Month(d) & "/" & Day(d) & "/" & Year(d)
End Function

Dim scheduler, job, index, schedule, stored, interval, days, firstDay
Set scheduler = CreateObject("QuarnelScheduleMgr.JobScheduler")

' A run that was interrupted may have left the task behind.
On Error Resume Next
scheduler.DeleteTask TASK_NAME
On Error GoTo 0

scheduler.AddTask TASK_NAME
Set job = scheduler.Job(TASK_NAME)
job.ApplicationName = "C:\windows\system32\notepad.exe"
job.Comment = "Weekly report"

' Weekly from next week on, at 8:00 (times are given on the 24-hour clock).
firstDay = DateText(DateAdd("d", 7, Date))
index = job.AddScheduleEx(RUN_WEEKLY, "8:00", firstDay, "", NON_PERIODIC)
Check index = 2, "AddScheduleEx added schedule " & index & " and saved the task"

Set schedule = job.EditSchedule(index)
schedule.GetWeekInfo interval, days
Check interval = 1 And days = "MONDAY ", "a new weekly schedule runs every week on " & days

schedule.SetWeekInfo 1, "MONDAY | THURSDAY"
schedule.GetWeekInfo interval, days
Check days = "MONDAY | THURSDAY ", "after SetWeekInfo it runs on " & days

' The change is in memory only until the task is saved; a second scheduler sees the file.
Set stored = CreateObject("QuarnelScheduleMgr.JobScheduler").EditTask(TASK_NAME)
stored.Schedule(index).GetWeekInfo interval, days
Check days = "MONDAY ", "before SaveTask the stored task still runs on " & days

scheduler.SaveTask
WScript.Echo "Saved. Reading the stored task back:"

Set stored = scheduler.EditTask(TASK_NAME)
Set schedule = stored.Schedule(index)
schedule.GetWeekInfo interval, days
Check schedule.ScheduleType = RUN_WEEKLY, "kind: weekly"
Check interval = 1, "every " & interval & " week(s)"
Check days = "MONDAY | THURSDAY ", "on " & days
Check schedule.StartTime = "8:00 AM", "at " & schedule.StartTime
Check schedule.StartDate = firstDay, "from " & schedule.StartDate
Check schedule.EndDate = "", "with no end date"

Set schedule = Nothing
Set stored = Nothing
Set job = Nothing
Check scheduler.DeleteTask(TASK_NAME) = 1, "the task is deleted again"

If failures = 0 Then
    WScript.Echo "PASS"
Else
    WScript.Echo failures & " check(s) failed"
End If
