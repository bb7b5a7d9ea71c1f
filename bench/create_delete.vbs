' Creates COUNT tasks with AddTaskEx, then deletes them with DeleteTask, and prints the
' time this took inside the script.   cscript //nologo create_delete.vbs COUNT PREFIX
Option Explicit
Const RUN_DAILY = 0
Const NON_PERIODIC = 0

Dim count, prefix, scheduler, i, started, deleted
count = CLng(WScript.Arguments(0))
prefix = WScript.Arguments(1)
Set scheduler = CreateObject("QuarnelScheduleMgr.JobScheduler")

started = Timer
For i = 1 To count
    scheduler.AddTaskEx prefix & i, "notepad.exe", "bench.txt", "SYSTEM", "", RUN_DAILY, _
                        "10:30", "6/15/2030", , NON_PERIODIC
Next
deleted = 0
For i = 1 To count
    deleted = deleted + scheduler.DeleteTask(prefix & i)
Next
WScript.Echo "in-script seconds: " & (Timer - started)
WScript.Echo "deleted: " & deleted
