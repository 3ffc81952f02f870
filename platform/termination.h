// SIGTERM and SIGHUP (the terminal closed) while a job runs end the run as
// a confirmed stop does: the job notices at its next poll, unwinds and
// removes its temporary files, and the files after it are not processed.
// Outside a job the signals keep their default action.
#pragma once

void InstallTerminationHandlers();
// A job begins (true) or ends (false); jobs may run beside each other. The
// handlers only defer a signal while any runs.
void SetJobRunning(bool running);
// True once a termination signal arrived during a job.
bool TerminationRequested();
// At the end of the run: when a termination signal arrived, ends the
// process by it (its default action), so the parent sees how it ended.
void EndByTerminationSignal();
