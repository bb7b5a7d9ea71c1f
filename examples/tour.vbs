' A short tour of QuarnelScheduleMgr: create a task, fill it in, save it, read back what the
' Task Scheduler stored, and delete it again. It ends with "Tour complete: nothing left
' behind." only when every step worked; a failed step ends it with the step, the code and its
' text, and exit code 1.
Option Explicit

Const TASK_NAME = "QuarnelTour"

Dim scheduler, job, again, count, names, i, found, schedules, done

' Ends the tour when the step just taken failed (On Error Resume Next keeps the failure in Err):
' the step, the code (the script host's own errors, such as 429, as their 0x800A.... code) and
' its text.
Sub Step(what)
    Dim code
    If Err.Number = 0 Then Exit Sub
    code = Err.Number
    If code > 0 And code < 65536 Then code = &H800A0000 + code
    WScript.Echo "FAILED: " & what & ": error 0x" & Hex(code) & " " & Trim(Replace(Err.Description, vbCrLf, " "))
    WScript.Quit 1
End Sub

' Whether the list of task names holds the tour's task.
Function Listed(names)
    Dim n
    Listed = False
    For n = 0 To UBound(names)
        If LCase(names(n)) = LCase(TASK_NAME & ".job") Then Listed = True
    Next
End Function

On Error Resume Next
Set scheduler = CreateObject("QuarnelScheduleMgr.JobScheduler") : Step "CreateObject(""QuarnelScheduleMgr.JobScheduler"")"
WScript.Echo "Created a JobScheduler for the local computer (ComputerName = """ & scheduler.ComputerName & """)."
Step "ComputerName"

' A run that was interrupted may have left the task behind.
scheduler.DeleteTask TASK_NAME
Err.Clear

scheduler.AddTask TASK_NAME : Step "AddTask"
WScript.Echo "1. AddTask """ & TASK_NAME & """: stored with one daily trigger starting now."

Set job = scheduler.Job(TASK_NAME) : Step "Job"
job.ApplicationName = "C:\windows\system32\notepad.exe" : Step "ApplicationName"
job.Parameters = "C:\windows\win.ini" : Step "Parameters"
job.Comment = "Made by the QuarnelScheduleMgr tour" : Step "Comment"
WScript.Echo "2. Job(""" & TASK_NAME & """): program, parameters and comment set in memory."

scheduler.SaveTask : Step "SaveTask"
WScript.Echo "3. SaveTask: the changes are now in the Task Scheduler's store."

Set again = scheduler.EditTask(TASK_NAME) : Step "EditTask"
WScript.Echo "4. Opened again, the stored task reads:"
WScript.Echo "     program:    " & again.ApplicationName : Step "reading ApplicationName"
WScript.Echo "     parameters: " & again.Parameters : Step "reading Parameters"
WScript.Echo "     comment:    " & again.Comment : Step "reading Comment"
WScript.Echo "     status:     " & again.Status : Step "reading Status"
schedules = again.GetSchedules(count) : Step "GetSchedules"
WScript.Echo "     schedules:  " & count
For i = 1 To count
    WScript.Echo "       " & i & ": " & schedules(i - 1)
Next

names = scheduler.GetTasks(count) : Step "GetTasks"
found = Listed(names)
WScript.Echo "5. GetTasks lists " & count & " task(s); ours among them: " & found

done = scheduler.DeleteTask(TASK_NAME) : Step "DeleteTask"
WScript.Echo "6. DeleteTask: " & done & " (1 means deleted)."

names = scheduler.GetTasks(count) : Step "GetTasks after DeleteTask"
If Listed(names) Then
    WScript.Echo "FAILED: the task is still there."
    WScript.Quit 1
End If
WScript.Echo "Tour complete: nothing left behind."
