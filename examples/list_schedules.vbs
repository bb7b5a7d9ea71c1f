' Listing a task's schedules: GetSchedules gives one line per schedule, and each Schedule
' object tells its kind, times, dates and the settings of its kind. Prints PASS as its last
' line when everything worked, and deletes the task it made.
Option Explicit

Const TASK_NAME = "example_list_schedules"
Const RUN_DAILY = 0
Const RUN_WEEKLY = 1
Const RUN_MONTHLYDATE = 2
Const RUN_MONTHLYDOW = 3
Const RUN_ONCE = 4
Const RUN_AT_SYSTEMSTART = 5
Const RUN_AT_LOGON = 6
Const RUN_ON_IDLE = 7
Const NON_PERIODIC = 0
Const PERIODIC = 1
Const KILL_JOB_AT_DURATION_END = 1

Dim failures : failures = 0

Sub Check(ok, what)
    If ok Then
        WScript.Echo "  ok:     " & what
    Else
        WScript.Echo "  FAILED: " & what
        failures = failures + 1
    End If
End Sub

Function KindName(kind)
    Select Case kind
        Case RUN_DAILY: KindName = "daily"
        Case RUN_WEEKLY: KindName = "weekly"
        Case RUN_MONTHLYDATE: KindName = "monthly by date"
        Case RUN_MONTHLYDOW: KindName = "monthly by weekday"
        Case RUN_ONCE: KindName = "once"
        Case RUN_AT_SYSTEMSTART: KindName = "at system start"
        Case RUN_AT_LOGON: KindName = "at logon"
        Case RUN_ON_IDLE: KindName = "when idle"
        Case Else: KindName = "of kind " & kind
    End Select
End Function

' The settings that belong to the schedule's kind; the other getters leave their outs empty.
Function KindSettings(schedule)
    Dim a, b, c, text
    schedule.GetDaysInterval a
    If Not IsEmpty(a) Then text = text & " every " & a & " day(s)"
    a = Empty
    schedule.GetWeekInfo a, b
    If Not IsEmpty(a) Then text = text & " every " & a & " week(s) on " & b
    a = Empty : b = Empty
    schedule.GetMonthlyDateInfo a, b
    If Not IsEmpty(b) Then text = text & " on day " & a & " of " & b
    a = Empty : b = Empty
    schedule.GetMonthlyDOWInfo a, b, c
    If Not IsEmpty(c) Then text = text & " in week " & a & " on weekday " & b & " of " & c
    KindSettings = text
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

Dim scheduler, job, list, count, i, schedule, interval, duration, kill, settings
On Error Resume Next
Set scheduler = CreateObject("QuarnelScheduleMgr.JobScheduler") : Step "CreateObject(""QuarnelScheduleMgr.JobScheduler"")"

' A run that was interrupted may have left the task behind.
scheduler.DeleteTask TASK_NAME
Err.Clear

scheduler.AddTask TASK_NAME : Step "AddTask"
Set job = scheduler.Job(TASK_NAME) : Step "Job"
' Each AddScheduleEx saves the task; texts that are left out default to now.
job.AddScheduleEx RUN_ONCE, "23:15", "12/24/2030" : Step "AddScheduleEx"
job.AddScheduleEx RUN_MONTHLYDATE, "6:00", "", "12/31/2031", PERIODIC : Step "AddScheduleEx"
job.AddScheduleEx RUN_AT_LOGON : Step "AddScheduleEx"
Set schedule = job.Schedule(4) : Step "Schedule"
schedule.SetRepeatTask 30, 10, KILL_JOB_AT_DURATION_END : Step "SetRepeatTask"
scheduler.SaveTask : Step "SaveTask"

list = job.GetSchedules(count) : Step "GetSchedules"
Check count = 4, "the task has " & count & " schedules"
Check UBound(list) = count - 1, "the list holds one line for each"
For i = 0 To UBound(list)
    WScript.Echo "  " & (i + 1) & ": " & list(i)
    Check Len(list(i)) > 0, "schedule " & (i + 1) & " is described"
Next

For i = 1 To count
    Set schedule = job.Schedule(i) : Step "Schedule"
    schedule.GetRepeatTask interval, duration, kill : Step "GetRepeatTask"
    settings = KindSettings(schedule)
    WScript.Echo "  schedule " & i & ": " & KindName(schedule.ScheduleType) & " at " & _
        schedule.StartTime & " from " & schedule.StartDate & settings : Step "ScheduleType"
    If schedule.EndDate <> "" Then WScript.Echo "      until " & schedule.EndDate
    If interval > 0 Then
        settings = "      repeating every " & interval & " minutes for " & duration & " minutes"
        If kill = KILL_JOB_AT_DURATION_END Then settings = settings & ", then stopped"
        WScript.Echo settings
    End If
Next

Set schedule = job.Schedule(1) : Step "Schedule"
Check schedule.ScheduleType = RUN_DAILY, "schedule 1 is the daily one AddTask made" : Step "ScheduleType"
Set schedule = job.Schedule(2) : Step "Schedule"
Check schedule.ScheduleType = RUN_ONCE And schedule.StartTime = "11:15 PM" And _
    schedule.StartDate = "12/24/2030", "schedule 2 runs once at 11:15 PM on 12/24/2030" : Step "ScheduleType"
Set schedule = job.Schedule(3) : Step "Schedule"
schedule.GetRepeatTask interval, duration, kill : Step "GetRepeatTask"
Check schedule.ScheduleType = RUN_MONTHLYDATE And schedule.EndDate = "12/31/2031", _
    "schedule 3 is monthly until 12/31/2031"
Check interval = 60 And duration = 120 And kill = 0, "schedule 3 repeats hourly for two hours"
Check InStr(KindSettings(schedule), "on day 1 of JANUARY | FEBRUARY") > 0, "on day 1 of every month"
Set schedule = job.Schedule(4) : Step "Schedule"
schedule.GetRepeatTask interval, duration, kill : Step "GetRepeatTask"
Check schedule.ScheduleType = RUN_AT_LOGON, "schedule 4 runs at logon" : Step "ScheduleType"
Check interval = 10 And duration = 30 And kill = 1, "schedule 4 repeats every 10 minutes for 30, then stops"
Check KindSettings(schedule) = "", "an at-logon schedule has no kind settings"

' Schedules are numbered from 1; there is no schedule 0 or 5.
Set schedule = job.Schedule(5)
Check Err.Number <> 0, "Schedule(5) fails (&H" & Hex(Err.Number) & ")"
Err.Clear

Set schedule = Nothing
Set job = Nothing
Check scheduler.DeleteTask(TASK_NAME) = 1, "the task is deleted again" : Step "DeleteTask"

If failures > 0 Then
    WScript.Echo failures & " check(s) failed"
    WScript.Quit 1
End If
WScript.Echo "PASS"
