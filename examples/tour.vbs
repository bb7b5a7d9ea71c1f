' A short tour of QuarnelScheduleMgr: create a task, fill it in, save it, read back what the
' Task Scheduler stored, and delete it again.
Option Explicit

Const TASK_NAME = "QuarnelTour"

Dim scheduler, job, again, count, names, i, found, schedules, done
Set scheduler = CreateObject("QuarnelScheduleMgr.JobScheduler")
WScript.Echo "Created a JobScheduler for the local computer (ComputerName = """ & scheduler.ComputerName & """)."

' A run that was interrupted may have left the task behind.
On Error Resume Next
scheduler.DeleteTask TASK_NAME
On Error GoTo 0

scheduler.AddTask TASK_NAME
WScript.Echo "1. AddTask """ & TASK_NAME & """: stored with one daily trigger starting now."

Set job = scheduler.Job(TASK_NAME)
job.ApplicationName = "C:\windows\system32\notepad.exe"
job.Parameters = "C:\windows\win.ini"
job.Comment = "Made by the QuarnelScheduleMgr tour"
WScript.Echo "2. Job(""" & TASK_NAME & """): program, parameters and comment set in memory."

scheduler.SaveTask
WScript.Echo "3. SaveTask: the changes are now in the Task Scheduler's store."

Set again = scheduler.EditTask(TASK_NAME)
WScript.Echo "4. Opened again, the stored task reads:"
WScript.Echo "     program:    " & again.ApplicationName
WScript.Echo "     parameters: " & again.Parameters
WScript.Echo "     comment:    " & again.Comment
WScript.Echo "     status:     " & again.Status
schedules = again.GetSchedules(count)
WScript.Echo "     schedules:  " & count
For i = 0 To UBound(schedules)
    WScript.Echo "       " & (i + 1) & ": " & schedules(i)
Next

names = scheduler.GetTasks(count)
found = False
For i = 0 To UBound(names)
    If LCase(names(i)) = LCase(TASK_NAME & ".job") Then found = True
Next
WScript.Echo "5. GetTasks lists " & count & " task(s); ours among them: " & found

done = scheduler.DeleteTask(TASK_NAME)
WScript.Echo "6. DeleteTask: " & done & " (1 means deleted)."

names = scheduler.GetTasks(count)
found = False
For i = 0 To UBound(names)
    If LCase(names(i)) = LCase(TASK_NAME & ".job") Then found = True
Next
If found Then
    WScript.Echo "The task is still there."
Else
    WScript.Echo "Tour complete: nothing left behind."
End If
