' Editing a task step by step through a Job: program, parameters, folder, comment, account,
' limits and flags; then reading back what the Task Scheduler stored. Prints PASS as its last
' line when everything worked, and deletes the task it made.
Option Explicit

Const TASK_NAME = "example_edit_job"
Const DONT_OVERWRITE_EXISTING = 0
Const OVERWRITE_EXISTING = 1
Const SOURCE = "QuarnelScheduleMgr.JobScheduler.1"

Dim failures : failures = 0

Sub Check(ok, what)
    If ok Then
        WScript.Echo "  ok:     " & what
    Else
        WScript.Echo "  FAILED: " & what
        failures = failures + 1
    End If
End Sub

Function IsNumberOrText(v)
    IsNumberOrText = (VarType(v) = 3 Or VarType(v) = 8)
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

Dim scheduler, job, stored, hours, minutes, idle, deadline, enabled, disabled, code, desc
On Error Resume Next
Set scheduler = CreateObject("QuarnelScheduleMgr.JobScheduler") : Step "CreateObject(""QuarnelScheduleMgr.JobScheduler"")"

' A run that was interrupted may have left the task behind.
scheduler.DeleteTask TASK_NAME
Err.Clear

scheduler.AddTask TASK_NAME : Step "AddTask"
Set job = scheduler.Job(TASK_NAME) : Step "Job"
WScript.Echo "Added """ & TASK_NAME & """ and opened it as a Job."

' A password needs an account first: the member fails and says why through Err.
job.Password = "not-yet"
Check Err.Number <> 0, "Password before Account fails (Err.Number = &H" & Hex(Err.Number) & ")"
Check Err.Source = SOURCE, "the error's source is " & SOURCE
Check Len(Err.Description) > 0, "the error has a description: " & Replace(Err.Description, vbCrLf, "")
Err.Clear

job.ApplicationName = "C:\windows\system32\notepad.exe" : Step "ApplicationName"
job.Parameters = "C:\windows\win.ini" : Step "Parameters"
job.WorkingFolder = "C:\windows" : Step "WorkingFolder"
job.Comment = "Edited by examples/edit_job.vbs" : Step "Comment"
job.Creator = "edit_job" : Step "Creator"
job.Account = "edit_job_user" : Step "Account"
job.Password = "edit-job-pw" : Step "Password"
job.SetMaxRunTime 2, 30 : Step "SetMaxRunTime"
WScript.Echo "Program, parameters, folder, comment, creator, account and a 2:30 limit set."

' Start only after 10 idle minutes, waiting at most 5. Some Task Schedulers keep their own
' idle wait and refuse this; the refusal arrives through Err like any other failure.
job.SetTaskIdleTime 10, 5
If Err.Number <> 0 Then
    Check Err.Source = SOURCE And Len(Err.Description) > 0, "SetTaskIdleTime refused (&H" & Hex(Err.Number) & "), reported with source and description"
    Err.Clear
End If

job.GetMaxRunTime hours, minutes : Step "GetMaxRunTime"
Check IsNumberOrText(hours) And IsNumberOrText(minutes), "GetMaxRunTime outs are VarType " & VarType(hours) & " and " & VarType(minutes)
Check hours = 2 And minutes = 30, "maximum run time reads " & hours & " h " & minutes & " min"

job.GetTaskIdleTime idle, deadline : Step "GetTaskIdleTime"
Check IsNumberOrText(idle) And IsNumberOrText(deadline), "GetTaskIdleTime outs are VarType " & VarType(idle) & " and " & VarType(deadline)
WScript.Echo "  idle wait " & idle & " min, deadline " & deadline & " min"

WScript.Echo "  next run time: " & Replace(job.NextRunTime, Chr(9), " ") : Step "NextRunTime"

' Turn flags on by name, on top of the flags the task has.
job.SetFlags "DISABLE_JOB | DELETE_JOB_WHEN_DONE", DONT_OVERWRITE_EXISTING : Step "SetFlags"
job.GetFlags enabled, disabled : Step "GetFlags"
Check IsNumberOrText(enabled) And IsNumberOrText(disabled), "GetFlags outs are VarType " & VarType(enabled) & " and " & VarType(disabled)

scheduler.SaveTask : Step "SaveTask"
WScript.Echo "Saved. Reading the stored task back:"

Set stored = scheduler.EditTask(TASK_NAME) : Step "EditTask"
Check stored.ApplicationName = "C:\windows\system32\notepad.exe", "program:    " & stored.ApplicationName : Step "ApplicationName"
Check stored.Parameters = "C:\windows\win.ini", "parameters: " & stored.Parameters : Step "Parameters"
Check stored.WorkingFolder = "C:\windows", "folder:     " & stored.WorkingFolder : Step "WorkingFolder"
Check stored.Comment = "Edited by examples/edit_job.vbs", "comment:    " & stored.Comment : Step "Comment"
Check stored.Creator = "edit_job", "creator:    " & stored.Creator : Step "Creator"
stored.GetMaxRunTime hours, minutes : Step "GetMaxRunTime"
Check hours = 2 And minutes = 30, "limit:      " & hours & " h " & minutes & " min"
WScript.Echo "  status:     " & stored.Status : Step "Status"
WScript.Echo "  next run:   " & Replace(stored.NextRunTime, Chr(9), " ") : Step "NextRunTime"
stored.GetFlags enabled, disabled : Step "GetFlags"
WScript.Echo "  flags on:   " & enabled
WScript.Echo "  flags off:  " & disabled
Check InStr(enabled, "DISABLE_JOB") > 0 And InStr(enabled, "DELETE_JOB_WHEN_DONE") > 0, "both flags are on"
Check InStr(enabled, "STOP_JOB_AT_MAX_TIME") > 0, "the run time limit counts as a flag"

stored.GetLastRunStatus code, desc : Step "GetLastRunStatus"
Check IsNumberOrText(code) And IsNumberOrText(desc), "GetLastRunStatus outs are VarType " & VarType(code) & " and " & VarType(desc)
WScript.Echo "  last run:   status " & code & ", " & Replace(desc, vbCrLf, "")

Set stored = Nothing
Set job = Nothing
Check scheduler.DeleteTask(TASK_NAME) = 1, "the task is deleted again" : Step "DeleteTask"

If failures > 0 Then
    WScript.Echo failures & " check(s) failed"
    WScript.Quit 1
End If
WScript.Echo "PASS"
