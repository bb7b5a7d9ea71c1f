' The lines docs/reference.md gives script authors, run as they stand there: the local system
' account through a Job, "no time" told from a date, and a StartTime read turned into the
' 24-hour text a put takes. Each line ending in the mark "' (reference)" must stand in the
' reference as it stands here, without the mark.
Option Explicit
Const NAME = "scripts_reference_lines_vbs"
Const RUN_DAILY = 0
Const MARK = "' (reference)"
Dim s, job, sc, t, noTime, failures, cases, c, fso, page, source, line, marked
failures = 0
marked = 0

Sub Check(ok, what)
    If ok Then
        WScript.Echo "ok   " & what
    Else
        WScript.Echo "FAIL " & what
        failures = failures + 1
    End If
End Sub

Function To24(t)
    Dim p, t24
    p = InStr(t, ":"): t24 = (CInt(Left(t, p - 1)) Mod 12 + 12 * Abs(Right(t, 2) = "PM")) & ":" & Mid(t, p + 1, 2) ' (reference)
    To24 = t24
End Function

Set fso = CreateObject("Scripting.FileSystemObject")
page = fso.OpenTextFile("..\..\docs\reference.md").ReadAll
Set source = fso.OpenTextFile(WScript.ScriptFullName)
Do Until source.AtEndOfStream
    line = Trim(source.ReadLine)
    If Right(line, Len(MARK)) = MARK And Left(line, 5) <> "Const" Then
        line = Trim(Left(line, Len(line) - Len(MARK)))
        Check InStr(page, vbLf & line & vbLf) > 0, "the reference has the line " & line
        marked = marked + 1
    End If
Loop
Check marked = 3, "the three marked lines were looked for (found " & marked & ")"

Set s = CreateObject("QuarnelScheduleMgr.JobScheduler")
On Error Resume Next
s.DeleteTask NAME
Err.Clear
On Error GoTo 0
s.AddTaskEx NAME, "notepad.exe", , "", "", RUN_DAILY, "14:30", "6/15/2035"
Set job = s.Job(NAME)

' The account: "SYSTEM" is a name like any other to a Job; the empty name is the system's.
job.Account = "SYSTEM"
Check job.Account = "SYSTEM", "Account put keeps ""SYSTEM"" as a name (got " & job.Account & ")"
job.Account = "" ' (reference)
Check job.Account = "", "Account put of the empty name (got " & job.Account & ")"

' No time against a date.
t = job.LastRunTime
noTime = (Left(t, 6) = "0/0/0" & vbTab) ' (reference)
Check noTime, "a task that never ran has no last run time (got " & Replace(t, vbTab, " ") & ")"
t = job.NextRunTime
noTime = (Left(t, 6) = "0/0/0" & vbTab)
Check Not noTime, "its next run time is a date (got " & Replace(t, vbTab, " ") & ")"

' A StartTime read, turned into the 24-hour text, put back and read again.
Set sc = job.Schedule(1)
t = sc.StartTime
Check t = "2:30 PM" And To24(t) = "14:30", "StartTime " & t & " is " & To24(t)
cases = Array("12:07 AM", "0:07", "8:00 AM", "8:00", "12:30 PM", "12:30", "5:30 PM", "17:30", "11:59 PM", "23:59")
For c = 0 To UBound(cases) Step 2
    sc.StartTime = To24(cases(c))
    Check To24(cases(c)) = cases(c + 1) And sc.StartTime = cases(c), _
          cases(c) & " is " & To24(cases(c)) & ", which the put takes (read back " & sc.StartTime & ")"
Next

s.DeleteTask NAME
If failures = 0 Then WScript.Echo "PASS" Else WScript.Echo failures & " failed"
