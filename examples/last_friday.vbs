' Month-end closing: a task that runs at 17:30 on the last Friday of every month.
' The task's first schedule becomes a monthly-by-weekday schedule through SetMonthlyDOWInfo.
' Prints PASS as its last line when everything worked, and deletes the task it made.
Option Explicit

Const TASK_NAME = "example_last_friday"
Const RUN_MONTHLYDOW = 3
Const LAST_WEEK = 4
Const FRIDAY = 4
Const ALL_MONTHS = "JANUARY | FEBRUARY | MARCH | APRIL | MAY | JUNE | JULY | AUGUST | SEPTEMBER | OCTOBER | NOVEMBER | DECEMBER "

Dim failures : failures = 0

Sub Check(ok, what)
    If ok Then
        WScript.Echo "  ok:     " & what
    Else
        WScript.Echo "  FAILED: " & what
        failures = failures + 1
    End If
End Sub

Dim scheduler, job, schedule, stored, week, weekday, months, days, count, list
Set scheduler = CreateObject("QuarnelScheduleMgr.JobScheduler")

' A run that was interrupted may have left the task behind.
On Error Resume Next
scheduler.DeleteTask TASK_NAME
On Error GoTo 0

' AddTask gives the task one daily schedule; it becomes the month-end schedule.
scheduler.AddTask TASK_NAME
Set job = scheduler.Job(TASK_NAME)
job.ApplicationName = "C:\windows\system32\notepad.exe"
Set schedule = job.Schedule(1)
schedule.SetMonthlyDOWInfo LAST_WEEK, FRIDAY, ALL_MONTHS
schedule.StartTime = "17:30"
scheduler.SaveTask
WScript.Echo "Saved. Reading the stored task back:"

Set stored = scheduler.EditTask(TASK_NAME)
Set schedule = stored.Schedule(1)
schedule.GetMonthlyDOWInfo week, weekday, months
Check schedule.ScheduleType = RUN_MONTHLYDOW, "kind: monthly by weekday"
Check week = LAST_WEEK, "week " & week & " (LAST_WEEK)"
Check weekday = FRIDAY, "day " & weekday & " (FRIDAY)"
Check months = ALL_MONTHS, "months: " & months
Check schedule.StartTime = "5:30 PM", "at " & schedule.StartTime

' The daily interval belongs to another kind of schedule: the variable is left as it was.
days = 5
schedule.GetDaysInterval days
Check days = 5, "GetDaysInterval leaves its out alone for this kind (got " & days & ")"

list = stored.GetSchedules(count)
Check count = 1, count & " schedule: " & list(0)

Set schedule = Nothing
Set stored = Nothing
Set job = Nothing
Check scheduler.DeleteTask(TASK_NAME) = 1, "the task is deleted again"

If failures = 0 Then
    WScript.Echo "PASS"
Else
    WScript.Echo failures & " check(s) failed"
End If
