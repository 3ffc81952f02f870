// File-type registration: the context-menu verbs of ".VZI" (convert, show
// information, edit tracks) and of each track extension (convert to VZI),
// kept in the program's registry store. An extension that already has a
// type of another program keeps it: only our verbs are added to that type,
// and only they are removed again.
#pragma once

#include <string>

#include "registry.h"

class SettingsWindow;

int RegisterImageType(SettingsWindow* form);
int UnregisterImageType(SettingsWindow* form);
int RegisterTrackType(SettingsWindow* form, const std::string& extension);
int UnregisterTrackType(SettingsWindow* form, const std::string& extension);
void ReportRegistrationFailure(SettingsWindow* form, const std::string& key);

// The registry operations of the algorithms, exposed for tests.
bool ReadClassDefault(const reg::Store& store, const std::string& key, std::string* value);
// The menu caption of one of our verbs ("showinfo", ...) in either language,
// with its access key; null for a verb that is not ours.
const char* VerbCaption(const std::string& key, bool japanese);
bool CreateClassKey(const reg::Store& store, const std::string& key, const std::string& value);
bool SetClassDefault(const reg::Store& store, const std::string& key, const std::string& value);
bool AddShellVerb(const reg::Store& store, const std::string& progId, const std::string& verb, const char* sw,
                  const std::string& caption);
bool SetDefaultIcon(const reg::Store& store, const std::string& progId, int index);
bool DeleteKeyTree(const reg::Store& store, const reg::Key& parent, const std::string& name);
bool DeleteShellVerb(const reg::Store& store, const std::string& progId, const std::string& verb);
void ClearExplorerChoice(const reg::Store& store, const std::string& extension);
// The command line of a verb: "<program>" <switch> "%1".
std::string VerbCommand(const char* sw);
// The running program's full path, as the verbs name it.
std::string ProgramPathForVerbs();
