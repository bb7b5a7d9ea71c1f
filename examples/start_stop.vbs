' Starts a task at once and stops it again: a task that runs a waiting program (ping, sixty
' rounds on this computer's own loopback address), started with StartTask and ended with
' StopTask, then deleted.
Option Explicit

Const RUN_ONCE = 4
Const TASK_NAME = "QuarnelStartStopExample"
Const PROGRAM = "C:\windows\system32\ping.exe"
' Wine's service hands the program its parameters alone, so they begin with the program's name.
Const ARGUMENTS = "ping -n 60 127.0.0.1"
Const FOLDER = "C:\windows\system32"

Dim scheduler, job, done, failures, attempt, status
failures = 0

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

Sub Check(what, actual, expected)
    If CStr(actual) <> CStr(expected) Then
        WScript.Echo "FAILED " & what & ": """ & actual & """, expected """ & expected & """"
        failures = failures + 1
    Else
        WScript.Echo what & ": " & actual
    End If
End Sub

' Waits up to `seconds` until the task's status is or is no longer `wanted`; the last status.
Function WaitFor(wanted, isWanted, seconds)
    Dim deadline, current
    deadline = Timer + seconds
    Do
        current = scheduler.EditTask(TASK_NAME).Status
        If (current = wanted) = isWanted Then Exit Do
        If Timer > deadline Or Timer < deadline - seconds - 1 Then Exit Do  ' also ends at midnight
    Loop
    WaitFor = current
End Function

On Error Resume Next
Set scheduler = CreateObject("QuarnelScheduleMgr.JobScheduler") : Step "CreateObject(""QuarnelScheduleMgr.JobScheduler"")"

scheduler.DeleteTask TASK_NAME  ' left over by an interrupted run
Err.Clear

' A task only runs when it has a trigger; this one's lies far ahead, in 2035. The program
' only starts when its working folder is set.
scheduler.AddTaskEx TASK_NAME, PROGRAM, ARGUMENTS, "SYSTEM", "", RUN_ONCE, "10:00", "1/1/2035" : Step "AddTaskEx"
Set job = scheduler.Job(TASK_NAME) : Step "Job"
job.WorkingFolder = FOLDER : Step "WorkingFolder"
scheduler.SaveTask : Step "SaveTask"
Check "working folder", scheduler.EditTask(TASK_NAME).WorkingFolder, FOLDER : Step "EditTask"
Set job = Nothing

' Wine's service now and then misses a start request that closely follows the task's
' creation; asking again is harmless.
' A request is repeated only after a long wait, since a busy service may still honour it.
WaitFor "no status", True, 1.5 : Step "Status"
For attempt = 1 To 3
    done = scheduler.StartTask(TASK_NAME) : Step "StartTask"
    Check "StartTask", done, 1
    status = WaitFor("SCHED_S_TASK_RUNNING", True, 10) : Step "Status"
    If status = "SCHED_S_TASK_RUNNING" Then Exit For
Next
Check "status after StartTask", status, "SCHED_S_TASK_RUNNING"

' A start request that was missed and then seen late can leave a second instance running;
' each StopTask ends the one the task records.
For attempt = 1 To 4
    done = scheduler.StopTask(TASK_NAME) : Step "StopTask"
    Check "StopTask", done, 1
    status = WaitFor("SCHED_S_TASK_RUNNING", False, 5) : Step "Status"
    If status <> "SCHED_S_TASK_RUNNING" Then Exit For
Next
If status = "SCHED_S_TASK_RUNNING" Then
    Check "status after StopTask", status, "no longer running"
Else
    Check "status after StopTask", status, status
End If

' Stopping a task that does not run is no failure: there is nothing to end.
done = scheduler.StopTask(TASK_NAME) : Step "StopTask"
Check "StopTask again", done, 1

done = scheduler.DeleteTask(TASK_NAME) : Step "DeleteTask"
Check "DeleteTask", done, 1

If failures > 0 Then
    WScript.Echo failures & " check(s) failed"
    WScript.Quit 1
End If
WScript.Echo "PASS"
