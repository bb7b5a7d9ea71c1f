' Prints a line that is not a verdict: the runner must not pass it.
WScript.Echo "checked nothing"
