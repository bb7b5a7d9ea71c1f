' A nightly task in one call: AddTaskEx stores the program, its parameters, the account and
' a daily trigger at 22:30. The script then opens the task and reads back what was stored,
' and finally deletes it again.
Option Explicit

Const RUN_DAILY = 0
Const NON_PERIODIC = 0
Const TASK_NAME = "QuarnelNightlyBackupExample"
Const PROGRAM = "C:\Backup\nightly.cmd"
Const ARGUMENTS = "/full /quiet"

Dim scheduler, job, schedule, interval, count, failures, today, deleted
failures = 0

Sub Check(what, actual, expected)
    If Err.Number <> 0 Then
        WScript.Echo "FAILED " & what & ": error " & Hex(Err.Number) & " " & Err.Description
        failures = failures + 1
        Err.Clear
    ElseIf CStr(actual) <> CStr(expected) Then
        WScript.Echo "FAILED " & what & ": """ & actual & """, expected """ & expected & """"
        failures = failures + 1
    Else
        WScript.Echo what & ": " & actual
    End If
End Sub

Set scheduler = CreateObject("QuarnelScheduleMgr.JobScheduler")

On Error Resume Next
' A run that was interrupted may have left the task behind.
scheduler.DeleteTask TASK_NAME
Err.Clear

' Runs under the local system account (no password needed), every day at 22:30 from today on,
' without an end date and without repetition. The start date, end date and periodicity are left out.
scheduler.AddTaskEx TASK_NAME, PROGRAM, ARGUMENTS, "SYSTEM", "", RUN_DAILY, "22:30"
Check "AddTaskEx", "stored", "stored"

today = Month(Date) & "/" & Day(Date) & "/" & Year(Date)
Set job = scheduler.Job(TASK_NAME)
Check "Job", TypeName(job), "IJob"
Check "program", job.ApplicationName, PROGRAM
Check "parameters", job.Parameters, ARGUMENTS
job.GetSchedules count
Check "schedules", count, 1

Set schedule = job.Schedule(1)
Check "kind", schedule.ScheduleType, RUN_DAILY
Check "start time", schedule.StartTime, "10:30 PM"
Check "start date", schedule.StartDate, today
Check "end date", schedule.EndDate, ""
schedule.GetDaysInterval interval
Check "every n days", interval, 1

Set schedule = Nothing
Set job = Nothing
deleted = scheduler.DeleteTask(TASK_NAME)
Check "deleted", deleted, 1

If failures = 0 Then
    WScript.Echo "PASS"
Else
    WScript.Echo failures & " check(s) failed"
End If
