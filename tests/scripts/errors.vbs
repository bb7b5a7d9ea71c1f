' Failures reach a script as error objects with the system's text; names in use are refused.
Option Explicit
Const NAME = "scripts_errors_vbs"
Dim s, j, failures, fso, jobFile
failures = 0
Set fso = CreateObject("Scripting.FileSystemObject")
jobFile = fso.GetSpecialFolder(0) & "\Tasks\" & NAME & ".job"

Sub Check(ok, what)
    If ok Then
        WScript.Echo "ok   " & what
    Else
        WScript.Echo "FAIL " & what
        failures = failures + 1
    End If
End Sub


Set s = CreateObject("QuarnelScheduleMgr.JobScheduler")
Check s.ComputerName = "", "a new scheduler aims at the local computer"

On Error Resume Next
s.DeleteTask NAME
Err.Clear
s.AddTask NAME
Check Err.Number = 0, "AddTask stores a new task"
Check fso.FileExists(jobFile), "the job file exists"
' Marks the stored task: a task made anew in its place would not carry the comment.
Set j = s.Job(NAME)
j.Comment = "the first one"
s.SaveTask

Err.Clear
s.AddTask NAME
Check Err.Number = &H80070050, "a name in use raises 0x80070050 (got " & Hex(Err.Number) & ")"
Check Err.Source = "QuarnelScheduleMgr.JobScheduler.1", "the source is the ProgID (got " & Err.Source & ")"
Check Len(Err.Description) > 0, "the description is the system's text: " & Err.Description
Check s.EditTask(NAME).Comment = "the first one", "the stored task is unchanged"

Err.Clear
Set j = s.Job(NAME)
Check Err.Number = 0 And IsObject(j), "Job(name) opens the task"
Dim sched, interval, today
Set sched = j.Schedule(1)
today = Now
Check sched.ScheduleType = 0, "its one trigger is daily (got " & sched.ScheduleType & ")"
sched.GetDaysInterval interval
Check interval = 1, "every day (got " & interval & ")"
Check sched.StartDate = Month(today) & "/" & Day(today) & "/" & Year(today), "starting today (got " & sched.StartDate & ")"
Check InStr(sched.StartTime, ":" & Right("0" & Minute(today), 2) & " ") > 0 Or _
      InStr(sched.StartTime, ":" & Right("0" & Minute(DateAdd("n", -1, today)), 2) & " ") > 0, _
      "at the current minute (got " & sched.StartTime & ")"
Err.Clear
s.SaveTask
Check Err.Number = 0, "SaveTask saves it"

Err.Clear
Set j = s.EditTask("scripts_errors_missing")
Check Err.Number = &H80070002, "opening a missing task raises 0x80070002 (got " & Hex(Err.Number) & ")"

Err.Clear
s.ComputerName = "nosuchhost"
s.AddTask NAME & "_remote"
Check Err.Number = &H80070035, "an unknown computer raises 0x80070035 (got " & Hex(Err.Number) & ")"
Check Len(Err.Description) > 0, "with the system's text: " & Err.Description
s.ComputerName = String(148, "h")
Err.Clear
s.AddTask NAME & "_remote"
Check Err.Number = &H8004092F, "a computer name too long raises 0x8004092F (got " & Hex(Err.Number) & ")"
Check Err.Description = "This Computer Name is Invalid", "with its own text: " & Err.Description

' A script cannot pass a null string; a new object aims at the local computer again.
Set s = CreateObject("QuarnelScheduleMgr.JobScheduler")
Err.Clear
s.DeleteTask NAME
Check Err.Number = 0 And Not fso.FileExists(jobFile), "DeleteTask removes the task"
On Error GoTo 0

If failures = 0 Then WScript.Echo "PASS" Else WScript.Echo failures & " failed"
