' Creates a JobScheduler and prints the host's width with the outcome, for example
' "x86 created" or "AMD64 error 429" (429: no module of this width is registered).
Option Explicit
Dim arch, scheduler
' Wine's ExpandEnvironmentStrings keeps the terminating null character in the string.
arch = Replace(CreateObject("WScript.Shell").ExpandEnvironmentStrings("%PROCESSOR_ARCHITECTURE%"), Chr(0), "")
On Error Resume Next
Set scheduler = CreateObject("QuarnelScheduleMgr.JobScheduler")
If Err.Number = 0 Then
    If scheduler.ComputerName = "" Then WScript.Echo arch & " created"
Else
    WScript.Echo arch & " error " & Err.Number
End If
