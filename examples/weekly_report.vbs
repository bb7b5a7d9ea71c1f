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

Dim scheduler, job, index, schedule, stored, interval, days, firstDay
On Error Resume Next
Set scheduler = CreateObject("QuarnelScheduleMgr.JobScheduler") : Step "CreateObject(""QuarnelScheduleMgr.JobScheduler"")"

' A run that was interrupted may have left the task behind.
scheduler.DeleteTask TASK_NAME
Err.Clear

scheduler.AddTask TASK_NAME : Step "AddTask"
Set job = scheduler.Job(TASK_NAME) : Step "Job"
job.ApplicationName = "C:\windows\system32\notepad.exe" : Step "ApplicationName"
job.Comment = "Weekly report" : Step "Comment"

' Weekly from next week on, at 8:00 (times are given on the 24-hour clock).
firstDay = DateText(DateAdd("d", 7, Date))
index = job.AddScheduleEx(RUN_WEEKLY, "8:00", firstDay, "", NON_PERIODIC) : Step "AddScheduleEx"
Check index = 2, "AddScheduleEx added schedule " & index & " and saved the task"

Set schedule = job.EditSchedule(index) : Step "EditSchedule"
schedule.GetWeekInfo interval, days : Step "GetWeekInfo"
Check interval = 1 And days = "MONDAY ", "a new weekly schedule runs every week on " & days

schedule.SetWeekInfo 1, "MONDAY | THURSDAY" : Step "SetWeekInfo"
schedule.GetWeekInfo interval, days : Step "GetWeekInfo"
Check days = "MONDAY | THURSDAY ", "after SetWeekInfo it runs on " & days

' The change is in memory only until the task is saved; a second scheduler sees the file.
Set stored = CreateObject("QuarnelScheduleMgr.JobScheduler").EditTask(TASK_NAME) : Step "EditTask"
stored.Schedule(index).GetWeekInfo interval, days : Step "Schedule"
Check days = "MONDAY ", "before SaveTask the stored task still runs on " & days

scheduler.SaveTask : Step "SaveTask"
WScript.Echo "Saved. Reading the stored task back:"

Set stored = scheduler.EditTask(TASK_NAME) : Step "EditTask"
Set schedule = stored.Schedule(index) : Step "Schedule"
schedule.GetWeekInfo interval, days : Step "GetWeekInfo"
Check schedule.ScheduleType = RUN_WEEKLY, "kind: weekly" : Step "ScheduleType"
Check interval = 1, "every " & interval & " week(s)"
Check days = "MONDAY | THURSDAY ", "on " & days
Check schedule.StartTime = "8:00 AM", "at " & schedule.StartTime : Step "StartTime"
Check schedule.StartDate = firstDay, "from " & schedule.StartDate : Step "StartDate"
Check schedule.EndDate = "", "with no end date" : Step "EndDate"

Set schedule = Nothing
Set stored = Nothing
Set job = Nothing
Check scheduler.DeleteTask(TASK_NAME) = 1, "the task is deleted again" : Step "DeleteTask"

If failures > 0 Then
    WScript.Echo failures & " check(s) failed"
    WScript.Quit 1
End If
WScript.Echo "PASS"
