// The same failure path seen from JScript.
var NAME = "scripts_errors_js";
var s = new ActiveXObject("QuarnelScheduleMgr.JobScheduler");
var failures = 0;
function check(ok, what) {
    WScript.Echo((ok ? "ok   " : "FAIL ") + what);
    if (!ok) failures++;
}
try { s.DeleteTask(NAME); } catch (e) {}
s.AddTask(NAME);
try {
    s.AddTask(NAME);
    check(false, "a name in use raises an error");
} catch (e) {
    check((e.number >>> 0) == 0x80070050, "a name in use raises 0x80070050 (got " + (e.number >>> 0).toString(16) + ")");
    check(e.description.length > 0, "with the system's text: " + e.description);
}
var job = s.Job(NAME);
check(typeof job == "object", "Job(name) gives an object");
// JScript calls a property with an argument as a method: it gets the member's own failure.
try {
    s.Job(NAME + "_missing");
    check(false, "Job of a missing task raises an error");
} catch (e) {
    check((e.number >>> 0) == 0x80070002, "Job of a missing task raises 0x80070002 (got " + (e.number >>> 0).toString(16) + ")");
    check(e.description.length > 0, "with the system's text: " + e.description);
}
try {
    job.Schedule(99);
    check(false, "Schedule(99) raises an error");
} catch (e) {
    check((e.number >>> 0) == 0x80070057, "Schedule(99) raises 0x80070057 (got " + (e.number >>> 0).toString(16) + ")");
}
s.SaveTask();
s.DeleteTask(NAME);
WScript.Echo(failures == 0 ? "PASS" : failures + " failed");
