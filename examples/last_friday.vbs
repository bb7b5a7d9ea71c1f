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

' Ends the script when the step just taken failed (On Error Resume Next keeps the failure in
' Err): the step, the code (the script host's own errors, such as 429, as their 0x800A.... code)
' and its text, with exit code 1.
Sub Step(what)
    Dim code
    If Err.Number = 0 Then Exit Sub
    code = Err.Number
    If code > 0 And code < 65536 Then code = &H800A0000 + code
    WScript.Echo "FAILED: " & what & ": error 0x" & Hex(code) & " " & Trim(Replace(Err.Description, vbCrLf, " "))
    WScript.Quit 1
End Sub

Dim scheduler, job, schedule, stored, week, weekday, months, days, count, list
On Error Resume Next
Set scheduler = CreateObject("QuarnelScheduleMgr.JobScheduler") : Step "CreateObject(""QuarnelScheduleMgr.JobScheduler"")"

' A run that was interrupted may have left the task behind.
scheduler.DeleteTask TASK_NAME
Err.Clear

' AddTask gives the task one daily schedule; it becomes the month-end schedule.
scheduler.AddTask TASK_NAME : Step "AddTask"
Set job = scheduler.Job(TASK_NAME) : Step "Job"
job.ApplicationName = "C:\windows\system32\notepad.exe" : Step "ApplicationName"
Set schedule = job.Schedule(1) : Step "Schedule"
schedule.SetMonthlyDOWInfo LAST_WEEK, FRIDAY, ALL_MONTHS : Step "SetMonthlyDOWInfo"
schedule.StartTime = "17:30" : Step "StartTime"
scheduler.SaveTask : Step "SaveTask"
WScript.Echo "Saved. Reading the stored task back:"

Set stored = scheduler.EditTask(TASK_NAME) : Step "EditTask"
Set schedule = stored.Schedule(1) : Step "Schedule"
schedule.GetMonthlyDOWInfo week, weekday, months : Step "GetMonthlyDOWInfo"
Check schedule.ScheduleType = RUN_MONTHLYDOW, "kind: monthly by weekday" : Step "ScheduleType"
Check week = LAST_WEEK, "week " & week & " (LAST_WEEK)"
Check weekday = FRIDAY, "day " & weekday & " (FRIDAY)"
Check months = ALL_MONTHS, "months: " & months
Check schedule.StartTime = "5:30 PM", "at " & schedule.StartTime : Step "StartTime"

' The daily interval belongs to another kind of schedule: the variable is left as it was.
days = 5
schedule.GetDaysInterval days : Step "GetDaysInterval"
Check days = 5, "GetDaysInterval leaves its out alone for this kind (got " & days & ")"

list = stored.GetSchedules(count) : Step "GetSchedules"
Check count = 1, count & " schedule: " & list(0)

Set schedule = Nothing
Set stored = Nothing
Set job = Nothing
Check scheduler.DeleteTask(TASK_NAME) = 1, "the task is deleted again" : Step "DeleteTask"

If failures > 0 Then
    WScript.Echo failures & " check(s) failed"
    WScript.Quit 1
End If
WScript.Echo "PASS"
