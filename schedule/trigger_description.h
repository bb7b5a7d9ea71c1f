// The server's own one-line description of a trigger, for platforms that give none.
#pragma once
#include <windows.h>
#include <mstask.h>

#include <string>

namespace qsm {

// Tells the kind, start time, interval, days, weeks and months, start date, end date,
// repetition, random delay and a disabled trigger, with the server's time, date and
// name-list texts:
// "At 10:30 AM every 2 weeks on MONDAY | FRIDAY, starting 3/7/2011, until 12/31/2012".
std::wstring DescribeTrigger(const TASK_TRIGGER& record);

}  // namespace qsm
