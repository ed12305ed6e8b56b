#pragma once

#include "app/SingleInstance.h"

// The program's seven windows: created once, in a fixed order (the main window first), and
// kept until the end; destroyed in the reverse order, the main window last, whose destructor
// runs the exit save a second time. Which dialog the main window opens for which command is
// wired here, so that the main window needs none of them.
void CreateForms();
void DestroyForms();

// What the running copy does for the requests of other starts: the main window (or the dialog
// open over it) brought forward, a new note as Ctrl+Insert makes it, find across notes.
InstanceActions ActionsOfTheWindows();
