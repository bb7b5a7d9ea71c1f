// Reads a task's outputs from JScript. A JScript call hands a member copies of its variables,
// so the outputs other than the return value (the two numbers of GetMaxRunTime, the days of
// GetWeekInfo, ...) never reach the script. VBScript variables do receive them, and the script
// control runs VBScript inside this process: each small VBScript function below calls one
// member with VBScript variables and gives their values back as one list.
// It ends with PASS only when every step worked; a failed step ends it with the step, the code
// and its text, and exit code 1.
var RUN_WEEKLY = 1;
var KILL_JOB_AT_DURATION_END = 1;
var TASK_NAME = "QuarnelJScriptOutputsExample";

var failures = 0;

function check(what, actual, expected) {
    if (String(actual) === String(expected)) {
        WScript.Echo(what + ": " + actual);
    } else {
        WScript.Echo("FAILED " + what + ": \"" + actual + "\", expected \"" + expected + "\"");
        failures++;
    }
}

function hex(number) { return "0x" + (number >>> 0).toString(16).toUpperCase(); }

// The step being taken: a failure names it.
var step = "new ActiveXObject(\"QuarnelScheduleMgr.JobScheduler\")";
try {
    var scheduler = new ActiveXObject("QuarnelScheduleMgr.JobScheduler");

    step = "new ActiveXObject(\"MSScriptControl.ScriptControl\")";
    var vb = new ActiveXObject("MSScriptControl.ScriptControl");
    vb.Language = "VBScript";
    vb.AddCode([
        "Function MaxRunTime(job)",
        "    Dim hours, minutes",
        "    job.GetMaxRunTime hours, minutes",
        "    MaxRunTime = Array(hours, minutes)",
        "End Function",
        "Function Flags(job)",
        "    Dim enabled, disabled",
        "    job.GetFlags enabled, disabled",
        "    Flags = Array(enabled, disabled)",
        "End Function",
        "Function WeekInfo(schedule)",
        "    Dim weeks, days",
        "    schedule.GetWeekInfo weeks, days",
        "    WeekInfo = Array(weeks, days)",
        "End Function",
        "Function RepeatTask(schedule)",
        "    Dim interval, duration, kills",
        "    schedule.GetRepeatTask interval, duration, kills",
        "    RepeatTask = Array(interval, duration, kills)",
        "End Function"
    ].join("\n"));
    var outputs = vb.CodeObject;

    // A VBScript list becomes a JScript array.
    function list(vbList) { return new VBArray(vbList).toArray(); }

    try { scheduler.DeleteTask(TASK_NAME); } catch (e) { }  // left over by an interrupted run

    // Every Monday at 8:00 from January 7, 2030.
    step = "AddTaskEx";
    scheduler.AddTaskEx(TASK_NAME, "C:\\tools\\report.exe", "/week", "SYSTEM", "", RUN_WEEKLY, "8:00", "1/7/2030");
    step = "Job";
    var job = scheduler.Job(TASK_NAME);

    // Called from JScript itself, the member succeeds and the variables stay as they were.
    var hours = "not received", minutes = "not received";
    step = "GetMaxRunTime";
    job.GetMaxRunTime(hours, minutes);
    check("GetMaxRunTime called from JScript", hours + ", " + minutes, "not received, not received");

    var limit = list(outputs.MaxRunTime(job));
    check("GetMaxRunTime through VBScript", limit.join(", "), "72, 0");

    step = "GetFlags";
    var flags = list(outputs.Flags(job));
    check("GetFlags, the flags on", flags[0], "STOP_JOB_AT_MAX_TIME ");

    step = "Schedule(1) and GetWeekInfo";
    var schedule = job.Schedule(1);
    var week = list(outputs.WeekInfo(schedule));
    check("GetWeekInfo", week[0] + " week(s) on " + week[1], "1 week(s) on MONDAY ");

    step = "SetRepeatTask and GetRepeatTask";
    schedule.SetRepeatTask(120, 10, KILL_JOB_AT_DURATION_END);
    var repeat = list(outputs.RepeatTask(schedule));
    check("GetRepeatTask", repeat.join(", "), "10, 120, 1");

    // A list's count is its length.
    step = "GetSchedules";
    var schedules = list(job.GetSchedules(0));
    check("GetSchedules", schedules.length + ": " + schedules[0],
          "1: At 8:00 AM every week on MONDAY, starting 1/7/2030, repeating every 10 minutes for 120 minutes, " +
          "stopping a run still going at its end");

    // A failure inside VBScript reaches JScript with its code; the script control keeps the text.
    step = "AddSchedule, Schedule(1) and DeleteSchedule(1)";
    job.AddSchedule();
    var gone = job.Schedule(1);
    job.DeleteSchedule(1);
    try {
        outputs.WeekInfo(gone);
        check("GetWeekInfo of a removed schedule", "no failure", hex(0x80041309));
    } catch (e) {
        check("GetWeekInfo of a removed schedule", hex(e.number), hex(0x80041309));
        check("its text", vb.Error.Description.replace(/\s+$/, ""), "A task's trigger is not found.");
    }

    // GetSchedules of a task without schedules gives no list at all.
    step = "DeleteSchedule(1) and GetSchedules";
    job.DeleteSchedule(1);
    check("GetSchedules without schedules", job.GetSchedules(0) === undefined ? "no list" : "a list", "no list");

    step = "DeleteTask";
    scheduler.DeleteTask(TASK_NAME);
} catch (e) {
    WScript.Echo("FAILED: " + step + ": error " + hex(e.number) + " " + String(e.description).replace(/\s+$/, ""));
    WScript.Quit(1);
}
if (failures > 0) {
    WScript.Echo(failures + " check(s) failed");
    WScript.Quit(1);
}
WScript.Echo("PASS");
