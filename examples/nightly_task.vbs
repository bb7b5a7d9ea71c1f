' A nightly task in one call: AddTaskEx stores the program, its parameters, the account and
' a daily trigger at 22:30. The script then opens the task and reads back what was stored,
' and finally deletes it again.
Option Explicit

Const RUN_DAILY = 0
Const NON_PERIODIC = 0
Const TASK_NAME = "QuarnelNightlyBackupExample"
Const PROGRAM = "C:\Backup\nightly.cmd"
Const ARGUMENTS = "/full /quiet"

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

Dim scheduler, job, schedule, interval, count, failures, today, deleted
failures = 0

Sub Check(what, actual, expected)
    If CStr(actual) <> CStr(expected) Then
        WScript.Echo "FAILED " & what & ": """ & actual & """, expected """ & expected & """"
        failures = failures + 1
    Else
        WScript.Echo what & ": " & actual
    End If
End Sub

On Error Resume Next
Set scheduler = CreateObject("QuarnelScheduleMgr.JobScheduler") : Step "CreateObject(""QuarnelScheduleMgr.JobScheduler"")"

' A run that was interrupted may have left the task behind.
scheduler.DeleteTask TASK_NAME
Err.Clear

' Runs under the local system account (no password needed), every day at 22:30 from today on,
' without an end date and without repetition. The start date, end date and periodicity are left out.
scheduler.AddTaskEx TASK_NAME, PROGRAM, ARGUMENTS, "SYSTEM", "", RUN_DAILY, "22:30" : Step "AddTaskEx"

today = Month(Date) & "/" & Day(Date) & "/" & Year(Date)
Set job = scheduler.Job(TASK_NAME) : Step "Job"
Check "Job", TypeName(job), "IJob"
Check "program", job.ApplicationName, PROGRAM : Step "ApplicationName"
Check "parameters", job.Parameters, ARGUMENTS : Step "Parameters"
job.GetSchedules count : Step "GetSchedules"
Check "schedules", count, 1

Set schedule = job.Schedule(1) : Step "Schedule(1)"
Check "kind", schedule.ScheduleType, RUN_DAILY : Step "ScheduleType"
Check "start time", schedule.StartTime, "10:30 PM" : Step "StartTime"
Check "start date", schedule.StartDate, today : Step "StartDate"
Check "end date", schedule.EndDate, "" : Step "EndDate"
schedule.GetDaysInterval interval : Step "GetDaysInterval"
Check "every n days", interval, 1

Set schedule = Nothing
Set job = Nothing
deleted = scheduler.DeleteTask(TASK_NAME) : Step "DeleteTask"
Check "deleted", deleted, 1

If failures > 0 Then
    WScript.Echo failures & " check(s) failed"
    WScript.Quit 1
End If
WScript.Echo "PASS"
