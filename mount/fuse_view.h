// The FUSE front end: a mounted image's files (mounted_disc.h) served
// read-only at a folder until it is unmounted.
#pragma once

#include <string>

class MessageSink;
class MountedDisc;

// Mounts `disc` on `folder` (an existing folder). In the background the
// call returns in the parent once the files are visible (status 0) and the
// child serves them; in the foreground it serves until the mount ends
// (fusermount3 -u, SIGINT, SIGTERM, SIGHUP). Faults of reads are told on
// `messages`. Result: the exit status; a mount that fails is told.
int ServeMountedDisc(MountedDisc* disc, MessageSink* messages, const std::string& imagePath,
                     const std::string& folder, bool foreground, bool japanese);
