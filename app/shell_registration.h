// File-type registration with the desktop (the context-menu verbs of ".VZI"
// and of the track extensions). Each returns 1 on success.
#pragma once

#include <string>

class TForm1;

int RegisterImageType(TForm1* form);
int UnregisterImageType(TForm1* form);
int RegisterTrackType(TForm1* form, const std::string& extension);
int UnregisterTrackType(TForm1* form, const std::string& extension);
