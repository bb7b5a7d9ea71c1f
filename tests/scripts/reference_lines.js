// The lines docs/reference.md gives JScript authors, run as they stand there: the local
// system account through a Job, "no time" told from a date, and a StartTime read turned into
// the 24-hour text a put takes. Each line ending in the mark "// (reference)" must stand in
// the reference as it stands here, without the mark.
var NAME = "scripts_reference_lines_js";
var RUN_DAILY = 0;
var MARK = "// (reference)";
var failures = 0, marked = 0;
function check(ok, what) {
    WScript.Echo((ok ? "ok   " : "FAIL ") + what);
    if (!ok) failures++;
}
function to24(t) {
    var t24 = t.replace(/^(\d+):(\d\d) ([AP])M$/, function (all, h, m, half) { return (h % 12 + (half == "P" ? 12 : 0)) + ":" + m; }); // (reference)
    return t24;
}

var fso = new ActiveXObject("Scripting.FileSystemObject");
var page = fso.OpenTextFile("..\\..\\docs\\reference.md").ReadAll();
var source = fso.OpenTextFile(WScript.ScriptFullName);
while (!source.AtEndOfStream) {
    var line = source.ReadLine().replace(/^\s+|\s+$/g, "");
    if (line.length > MARK.length && line.substr(line.length - MARK.length) == MARK && line.indexOf("var MARK") != 0) {
        line = line.substr(0, line.length - MARK.length).replace(/\s+$/, "");
        check(page.indexOf("\n" + line + "\n") >= 0, "the reference has the line " + line);
        marked++;
    }
}
check(marked == 3, "the three marked lines were looked for (found " + marked + ")");

var s = new ActiveXObject("QuarnelScheduleMgr.JobScheduler");
try { s.DeleteTask(NAME); } catch (e) {}
s.AddTaskEx(NAME, "notepad.exe", "", "", "", RUN_DAILY, "14:30", "6/15/2035");
var job = s.Job(NAME);

job.Account = "SYSTEM";
check(job.Account == "SYSTEM", "Account put keeps \"SYSTEM\" as a name (got " + job.Account + ")");
job.Account = ""; // (reference)
check(job.Account == "", "Account put of the empty name (got " + job.Account + ")");

var t = job.LastRunTime;
var noTime = t.split("\t")[0] == "0/0/0"; // (reference)
check(noTime, "a task that never ran has no last run time (got " + t.replace("\t", " ") + ")");
t = job.NextRunTime;
noTime = t.split("\t")[0] == "0/0/0";
check(!noTime, "its next run time is a date (got " + t.replace("\t", " ") + ")");

var sc = job.Schedule(1);
t = sc.StartTime;
check(t == "2:30 PM" && to24(t) == "14:30", "StartTime " + t + " is " + to24(t));
var cases = [["12:07 AM", "0:07"], ["8:00 AM", "8:00"], ["12:30 PM", "12:30"], ["5:30 PM", "17:30"], ["11:59 PM", "23:59"]];
for (var c = 0; c < cases.length; c++) {
    sc.StartTime = to24(cases[c][0]);
    check(to24(cases[c][0]) == cases[c][1] && sc.StartTime == cases[c][0],
          cases[c][0] + " is " + to24(cases[c][0]) + ", which the put takes (read back " + sc.StartTime + ")");
}

s.DeleteTask(NAME);
WScript.Echo(failures == 0 ? "PASS" : failures + " failed");
