#include "shell_registration.h"

// Not wired to the desktop yet: the registry layer and the file manager
// verbs come with the desktop-integration work. Until then OK saves the
// settings and these calls change nothing, reporting success.
int RegisterImageType(TForm1*) { return 1; }
int UnregisterImageType(TForm1*) { return 1; }
int RegisterTrackType(TForm1*, const std::string&) { return 1; }
int UnregisterTrackType(TForm1*, const std::string&) { return 1; }
