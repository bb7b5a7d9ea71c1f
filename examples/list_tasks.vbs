' Lists every stored task with GetTasks and prints each one's status, next run time and the
' access rights on its job file. To be sure there is something to list, the script stores a
' task of its own first (a one-time run in 2035) and deletes it at the end.
Option Explicit

Const RUN_ONCE = 4
Const TASK_NAME = "QuarnelListTasksExample"

Dim scheduler, names, count, i, name, job, text, rights, rightCount, r, failures, ownSeen, deleted
failures = 0
ownSeen = False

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

' A check that failed: counted, and named with the code it got.
Sub Fail(what)
    WScript.Echo "FAILED " & what & ": error " & Hex(Err.Number) & " " & Err.Description
    failures = failures + 1
    Err.Clear
End Sub

On Error Resume Next
Set scheduler = CreateObject("QuarnelScheduleMgr.JobScheduler") : Step "CreateObject(""QuarnelScheduleMgr.JobScheduler"")"

scheduler.DeleteTask TASK_NAME  ' left over by an interrupted run
Err.Clear
scheduler.AddTaskEx TASK_NAME, "C:\windows\system32\notepad.exe", "", "SYSTEM", "", RUN_ONCE, "10:00", "1/1/2035"
Step "AddTaskEx"

names = scheduler.GetTasks(count) : Step "GetTasks"
WScript.Echo count & " task(s) stored:"
If count <> UBound(names) + 1 Then
    WScript.Echo "FAILED GetTasks counted " & count & " but listed " & (UBound(names) + 1)
    failures = failures + 1
End If

For i = 0 To UBound(names)
    ' The list holds the job files' names; a task is opened by its name without ".job".
    name = names(i)
    If LCase(Right(name, 4)) = ".job" Then name = Left(name, Len(name) - 4)
    WScript.Echo names(i)
    Set job = Nothing
    Set job = scheduler.EditTask(name)
    If Err.Number <> 0 Then
        ' Another program may have deleted it meanwhile, or it is no task at all.
        WScript.Echo "    (cannot be opened: " & Hex(Err.Number) & ")"
        Err.Clear
    Else
        text = job.Status
        If Err.Number <> 0 Then text = "(unknown: " & Hex(Err.Number) & ")" : Err.Clear
        WScript.Echo "    status:        " & text
        text = job.NextRunTime
        If Err.Number <> 0 Then text = "(unknown: " & Hex(Err.Number) & ")" : Err.Clear
        WScript.Echo "    next run time: " & text
        rights = job.GetPermissions(rightCount)
        If Err.Number <> 0 Then
            WScript.Echo "    permissions:   (cannot be read: " & Hex(Err.Number) & " " & Err.Description & ")"
            Err.Clear
        Else
            WScript.Echo "    permissions:   " & rightCount
            For r = 0 To UBound(rights)
                If IsEmpty(rights(r)) Then
                    WScript.Echo "        (an entry that cannot be read)"
                Else
                    WScript.Echo "        " & rights(r)
                End If
            Next
            If name = TASK_NAME Then
                ownSeen = True
                If rightCount < 1 Then
                    WScript.Echo "FAILED no permissions on our own task"
                    failures = failures + 1
                End If
            End If
        End If
    End If
Next
Set job = Nothing

If Not ownSeen Then
    WScript.Echo "FAILED " & TASK_NAME & " was not listed"
    failures = failures + 1
End If
deleted = scheduler.DeleteTask(TASK_NAME) : Step "DeleteTask"
If deleted <> 1 Then Fail "DeleteTask answered " & deleted

If failures > 0 Then
    WScript.Echo failures & " check(s) failed"
    WScript.Quit 1
End If
WScript.Echo "PASS"
